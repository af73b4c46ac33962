/*
 * Checks how titles from the film database are matched to library entries and how the results are
 * turned into rows, chips and texts. Names are first normalised, then looked up in a TitleIndex,
 * and the hits are filtered by locked groups. The later tests cover search, the details page,
 * episodes and people, mostly as tables of input and expected output. Image addresses depend on
 * the process-wide Config, so the tests that need one set it and put a default Config back at the
 * end.
 */
#include "core/platform/config.h"
#include "core/rules/discovery_rules.h"

#include <gtest/gtest.h>

using namespace discovery;

namespace {

Entry film(const QString& name, const QString& group = {}, const QString& logo = {}) {
    EntryFields fields;
    fields.group = group;
    fields.url = QStringLiteral("http://h/movie/") + name + QStringLiteral(".mp4");
    return Entry(Kind::movie, name, logo, fields);
}

// Every credit gets the same id, so a row with several different films shows that repeats are not
// detected by credit id.
TmdbCredit title(const QString& name, const QString& poster = {}) {
    TmdbCredit credit;
    credit.id = 1;
    credit.title = name;
    credit.posterPath = poster;
    return credit;
}

QStringList matchedNames(const QList<Discovered>& row) {
    QStringList out;
    for (const Discovered& item : row)
        out.append(item.entry.name());
    return out;
}

// Season and number stay text, as in Episode itself, so that the tests can pass "01", an empty
// string or "x".
Episode episode(const QString& season, const QString& number, const QString& name = QStringLiteral("Ep")) {
    return Episode{name, QStringLiteral("http://h/series/") + season + number, season, number};
}

} // namespace

TEST(DiscoveryTitles, NormalisationAndCleaningTable) {
    struct Case {
        const char* in;
        const char* norm;
        const char* clean;
    };
    // A prefix is two to four ASCII letters and a separator: "A" is too short, "ABCDE" too long,
    // "4K" has a digit and "Über" a non-ASCII letter. norm() ignores the prefix's case and so also
    // cuts "Dune:", which is fine for a lookup key. cleanTitle() makes text for display and cuts
    // upper-case prefixes only, so "Dune: Part Two" stays whole while "DUNE: Part Two" loses its
    // first word.
    const Case cases[] = {
        {"EN - Dune", "dune", "Dune"},
        {"en: Dune", "dune", "en: Dune"},
        {"  Dune  ", "dune", "Dune"},
        {"UK| Sherlock", "sherlock", "Sherlock"},
        {"ES|La Casa", "la casa", "La Casa"},
        {"Dune: Part Two", "part two", "Dune: Part Two"},
        {"DUNE: Part Two", "part two", "Part Two"},
        {"Alien", "alien", "Alien"},
        {"ABCDE - X", "abcde - x", "ABCDE - X"},
        {"A - X", "a - x", "A - X"},
        {"4K - Film", "4k - film", "4K - Film"},
        {"Über: Film", "über: film", "Über: Film"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(norm(QString::fromUtf8(c.in)), QString::fromUtf8(c.norm));
        EXPECT_EQ(cleanTitle(QString::fromUtf8(c.in)), QString::fromUtf8(c.clean));
    }
}

TEST(DiscoveryTitles, OnlyALeadingFourDigitYearIsSentAndIdsAreWholeNumbersFromOne) {
    // The four digits must come first and must not be followed by a fifth: "2021-05-03" gives
    // 2021, but "20215" gives nothing. Outer spaces are ignored.
    const std::pair<const char*, std::optional<QString>> years[] = {
        {"2021", QStringLiteral("2021")},   {"2021-05-03", QStringLiteral("2021-05-03").left(4)},
        {" 1999 ", QStringLiteral("1999")}, {"", std::nullopt},
        {"N/A", std::nullopt},              {"21", std::nullopt},
        {"20215", std::nullopt},            {"May 2021", std::nullopt},
    };
    for (const auto& [in, out] : years) {
        SCOPED_TRACE(in);
        EXPECT_EQ(leadingYear(QString::fromUtf8(in)), out);
    }
    // Zero, negative and non-numeric ids give nullopt, so a caller can tell "no id" from a usable
    // one without a special number.
    EXPECT_EQ(tmdbIdOf(QStringLiteral(" 438631 ")), 438631);
    EXPECT_EQ(tmdbIdOf(QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(tmdbIdOf(QStringLiteral("-4")), std::nullopt);
    EXPECT_EQ(tmdbIdOf(QStringLiteral("tt123")), std::nullopt);
    EXPECT_EQ(tmdbIdOf(QString()), std::nullopt);
}

TEST(DiscoveryMatching, IndexHitThenFirstSubstringHitInLibraryOrder) {
    struct Case {
        const char* what;
        QStringList films;
        const char* title;
        const char* expected; // "" when there is no match
    };
    // Exact normalised names are tried first, so "Alien" skips the earlier "Alien Covenant" and
    // takes "EN - Alien". "Dune: Part Two" normalises to "part two", which is why a film named
    // just "Part Two" wins when it comes earlier. The substring fallback keeps the title's spaces:
    // "dune " is not in "dunes". For " Dune " the index does trim, so the exact lookup already
    // succeeds.
    const Case cases[] = {
        {"prefix removed on both sides", {"EN - Dune", "Dune Messiah"}, "Dune", "EN - Dune"},
        {"substring when no index hit", {"FR | The Dune Show"}, "Dune", "FR | The Dune Show"},
        {"title's own word prefix goes too", {"Dune: Part Two"}, "Dune: Part Two", "Dune: Part Two"},
        {"an earlier Part Two wins", {"Part Two", "Dune: Part Two"}, "Dune: Part Two", "Part Two"},
        {"first exact normalised hit", {"Alien Covenant", "EN - Alien", "Alien"}, "Alien", "EN - Alien"},
        {"substring is untrimmed", {"Dunes"}, "Dune ", ""},
        {"trimmed for the index", {"Dune"}, " Dune ", "Dune"},
        {"no match", {"Heat"}, "Dune", ""},
        {"case does not matter", {"THE MATRIX RELOADED"}, "The Matrix", "THE MATRIX RELOADED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntryList films;
        for (const QString& name : c.films)
            films.append(film(name));
        const TitleIndex index(films);
        const int hit = index.match(QString::fromUtf8(c.title));
        // match() returns a position in the film list, or a negative number for no match, so the
        // sign is tested before indexing. A null QString equals an empty one, which lets "" stand
        // for no match in the table.
        EXPECT_EQ(hit < 0 ? QString() : films[hit].name(), QString::fromUtf8(c.expected));
    }
    // Names are searched one by one, never across the end of one into the next.
    const TitleIndex two(EntryList{film(QStringLiteral("Ab")), film(QStringLiteral("Cd"))});
    // If the names were searched as one text joined by NUL characters, "ab\0cd" would contain this
    // needle and give a false hit. The next line checks that a hit in the second name is mapped to
    // position 1.
    EXPECT_EQ(two.match(QStringLiteral("b") + QChar(0) + QStringLiteral("c")), -1);
    EXPECT_EQ(two.match(QStringLiteral("d")), 1);
}

TEST(DiscoveryMatching, ARowShowsEachFilmOnceAtItsEarliestRankAndNoLockedFilm) {
    const EntryList films{film(QStringLiteral("EN - Dune"), QStringLiteral("Sci-Fi")),
                          film(QStringLiteral("Heat"), QStringLiteral("Adults")),
                          film(QStringLiteral("Alien"), QStringLiteral("Sci-Fi"))};
    const TitleIndex index(films);
    // "Nope" has no film and is skipped. The second "Alien" and the lower-case "dune" resolve to
    // films already in the row and are dropped, so the order follows first appearance in this list
    // and not the library. "Heat" disappears only once its group is locked.
    const QList<TmdbCredit> list{title(QStringLiteral("Alien")), title(QStringLiteral("Nope")),
                                 title(QStringLiteral("Dune")),  title(QStringLiteral("Heat")),
                                 title(QStringLiteral("Alien")), title(QStringLiteral("dune"))};
    EXPECT_EQ(matchedNames(resolve(index, list)), (QStringList{"Alien", "EN - Dune", "Heat"}));
    EXPECT_EQ(matchedNames(resolve(index, list, {QStringLiteral("Adults")})), (QStringList{"Alien", "EN - Dune"}));
}

// Asking again for the same list must give back the same index, while another list needs its own.
// The other list also begins with a film named "A", so matching first entries are not enough to
// share an index.
TEST(DiscoveryMatching, TheIndexOfAFilmListIsMadeOnce) {
    const EntryList films{film(QStringLiteral("A")), film(QStringLiteral("B"))};
    const auto first = titleIndexFor(films);
    EXPECT_EQ(titleIndexFor(films), first);
    const EntryList other{film(QStringLiteral("A"))};
    EXPECT_NE(titleIndexFor(other), first);
}

TEST(DiscoveryRows, ArtAndCountry) {
    Config config;
    config.tmdbImageBase = QStringLiteral("https://img/");
    Config::setCurrent(config);
    const Discovered withLogo{title(QStringLiteral("X"), QStringLiteral("/p.jpg")),
                              film(QStringLiteral("X"), {}, QStringLiteral("https://logo/x.png"))};
    const Discovered withoutLogo{title(QStringLiteral("X"), QStringLiteral("/p.jpg")),
                                 film(QStringLiteral("X"), {}, QStringLiteral("logo.png"))};
    EXPECT_EQ(bestArt(withLogo), QStringLiteral("https://logo/x.png"));
    EXPECT_EQ(bestArt(withoutLogo), QStringLiteral("https://img/w500/p.jpg"));
    // The current Config outlives the test, so it is put back to keep the made-up image base out
    // of later tests.
    Config::setCurrent(Config());

    EXPECT_EQ(friendlyCountry(QStringLiteral("ARAB")), QStringLiteral("the Arab world"));
    EXPECT_EQ(friendlyCountry(QStringLiteral("GB")), QStringLiteral("the UK"));
    EXPECT_EQ(friendlyCountry(QStringLiteral("MX")), QStringLiteral("Mexico"));
    // A code without a friendly name is returned as it is, so the text is not left blank.
    EXPECT_EQ(friendlyCountry(QStringLiteral("JP")), QStringLiteral("JP"));
}

TEST(DiscoveryLock, LockedFavouritesProgressAndSearchHitsAreLeftOut) {
    // Locking "Uncategorized" also locks items with an empty group. That removes favourite C,
    // leaving only B.
    const QSet<QString> locked{QStringLiteral("Adults"), QStringLiteral("Uncategorized")};
    const auto favourite = [](const char* name, const char* group) {
        Favourite f;
        f.name = QString::fromUtf8(name);
        f.group = QString::fromUtf8(group);
        return f;
    };
    const QList<Favourite> favourites{favourite("A", "Adults"), favourite("B", "Kids"), favourite("C", "")};
    ASSERT_EQ(unlockedFavorites(favourites, locked).size(), 1);
    EXPECT_EQ(unlockedFavorites(favourites, locked).first().name, "B");
    EXPECT_EQ(unlockedFavorites(favourites, {}).size(), 3);

    const Library library({}, {film(QStringLiteral("Heat"), QStringLiteral("Adults")),
                               film(QStringLiteral("Heat 2"), QStringLiteral("Drama"))},
                          {});
    const auto watched = [](const char* name, const char* url) {
        Progress p;
        p.name = QString::fromUtf8(name);
        p.url = QString::fromUtf8(url);
        return p;
    };
    // Progress items are given no group here, so theirs is looked up by address in the library.
    // "Heat" leads to the locked "Adults" and is dropped. "Gone" has no library entry and thus no
    // known group, and it is kept.
    const QList<Progress> progress{watched("Heat", "http://h/movie/Heat.mp4"),
                                   watched("Heat 2", "http://h/movie/Heat 2.mp4"),
                                   watched("Gone", "http://h/movie/gone.mp4")};
    const QList<Progress> kept = unlockedProgress(progress, locked, groupsByUrl(library));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].name, "Heat 2");
    EXPECT_EQ(kept[1].name, "Gone");

    // Both films match "heat", but the one in the locked group is left out, so search cannot
    // reveal what the rows hide.
    const EntryList hits = searchHits(library, QStringLiteral("heat"), locked);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.first().name(), QStringLiteral("Heat 2"));
}

TEST(DiscoverySearch, FilmsFirstThenSeriesAtMostFortyAndUntrimmed) {
    EntryList films;
    EntryList series;
    for (int i = 0; i < 30; ++i) {
        films.append(film(QStringLiteral("Star %1").arg(i)));
        EntryFields fields;
        fields.seriesId = QString::number(i);
        series.append(Entry(Kind::series, QStringLiteral("Star Show %1").arg(i), QString(), fields));
    }
    films.append(film(QStringLiteral("Starling")));
    const Library library({}, films, series);
    const EntryList hits = searchHits(library, QStringLiteral("STAR"));
    // The 30 numbered films and "Starling" take positions 0 to 30. That leaves 40 - 31 = 9 places
    // for series, "Star Show 0" to "Star Show 8".
    ASSERT_EQ(hits.size(), 40);
    EXPECT_EQ(hits[30].name(), QStringLiteral("Starling"));
    EXPECT_EQ(hits[31].name(), QStringLiteral("Star Show 0"));
    EXPECT_EQ(hits.last().name(), QStringLiteral("Star Show 8"));
    // A trailing space finds only names with that space.
    EXPECT_EQ(searchHits(library, QStringLiteral("Starling ")).size(), 0);
    // "Star " excludes "Starling" but still matches 30 films and 30 series, so the limit of 40
    // applies again.
    EXPECT_EQ(searchHits(library, QStringLiteral("Star ")).size(), 40);
}

TEST(DiscoveryDetails, RatingTrailerAndHeaderFallbackTable) {
    Config config;
    config.tmdbImageBase = QStringLiteral("https://img/");
    Config::setCurrent(config);
    TmdbDetails details;
    details.voteAverage = 6.84;
    details.releaseDate = QStringLiteral("2021-09-15");
    details.genres = {QStringLiteral("Drama"), QStringLiteral("Sci-Fi"), QStringLiteral("War"),
                      QStringLiteral("Epic")};
    details.runtime = 155;
    details.backdropPath = QStringLiteral("/b.jpg");
    details.posterPath = QStringLiteral("/p.jpg");

    // Rating: the provider's value wins; TMDB's only above 0.
    const Strings en(QStringLiteral("en"));
    const QList<Chip> fromTmdb = chips({}, details, QStringLiteral("PG-13"), en);
    // The chips come in this fixed order. Only the year of the date is used, the fourth genre is
    // dropped, 6.84 is shown with one decimal as 6.8, and 155 minutes are 2 * 60 + 35.
    const QList<Chip> expected{{Chip::Kind::year, QStringLiteral("2021")},
                               {Chip::Kind::genre, QStringLiteral("Drama, Sci-Fi, War")},
                               {Chip::Kind::rating, QStringLiteral("★ 6.8")},
                               {Chip::Kind::duration, QStringLiteral("2h 35m")},
                               {Chip::Kind::certification, QStringLiteral("PG-13")}};
    EXPECT_EQ(fromTmdb, expected);
    const QList<Chip> own = chips({{QStringLiteral("rating"), QStringLiteral("7.5")}}, details, {}, en);
    // Index 2 is the rating because the year and genre chips come before it; a change in chip
    // order breaks this check.
    EXPECT_EQ(own[2], (Chip{Chip::Kind::rating, QStringLiteral("★ 7.5")}));
    TmdbDetails unrated = details;
    unrated.voteAverage = 0;
    for (const Chip& chip : chips({}, unrated, {}, en))
        EXPECT_NE(chip.kind, Chip::Kind::rating);
    // With neither provider info nor database details there are no chips at all, not chips with
    // empty texts.
    EXPECT_TRUE(chips({}, std::nullopt, {}, en).isEmpty());
    // The running time reads as each language abbreviates hours and minutes.
    EXPECT_EQ(chips({}, details, {}, Strings(QStringLiteral("de")))[3].text, QStringLiteral("2 Std. 35 Min."));
    // Below one hour only minutes are shown, and the French text has a no-break space that keeps
    // number and unit on one line. A full hour keeps its "0m", and a running time of 0 means
    // unknown and gives no text.
    EXPECT_EQ(runtimeText(45, Strings(QStringLiteral("fr"))), QStringLiteral("45\u00a0min"));
    EXPECT_EQ(runtimeText(60, en), QStringLiteral("1h 0m"));
    EXPECT_EQ(runtimeText(0, en), QString());

    // Trailer.
    const TmdbVideo one{QStringLiteral("tmdbKey1"), QStringLiteral("Trailer"), QStringLiteral("Trailer"),
                        QStringLiteral("YouTube")};
    const TmdbVideo two{QStringLiteral("tmdbKey2"), QStringLiteral("Teaser"), QStringLiteral("Teaser"),
                        QStringLiteral("YouTube")};
    const QString address = QStringLiteral("https://www.youtube.com/watch?v=abc");
    struct TrailerCase {
        const char* what;
        QString provider;
        QList<TmdbVideo> videos;
        TrailerChoice::Action action;
        QString key;
    };
    // The provider's value counts only if it looks like a video key. It is trimmed, a full web
    // address is ignored, and 20 characters pass while 21 do not. A usable key beats a single
    // video, but two videos lead to a choice even when the provider has a key. With nothing usable
    // the action is none and the key is empty.
    const TrailerCase trailers[] = {
        {"address ignored, one video plays", address, {one}, TrailerChoice::Action::open, "tmdbKey1"},
        {"provider key beats one video", QStringLiteral(" own "), {one}, TrailerChoice::Action::open, "own"},
        {"two videos pick", QStringLiteral("own"), {one, two}, TrailerChoice::Action::pick, {}},
        {"nothing", {}, {}, TrailerChoice::Action::none, {}},
        {"twenty characters is a key", QString(20, u'k'), {}, TrailerChoice::Action::open, QString(20, u'k')},
        {"twenty-one is not", QString(21, u'k'), {}, TrailerChoice::Action::none, {}},
    };
    for (const TrailerCase& c : trailers) {
        SCOPED_TRACE(c.what);
        const TrailerChoice choice = chooseTrailer(c.provider, c.videos);
        EXPECT_EQ(choice.action, c.action);
        EXPECT_EQ(choice.key, c.key);
    }

    // Header: provider backdrop, TMDB backdrop, logo, cover, TMDB poster; non-web addresses skipped.
    const QMap<QString, QString> info{{QStringLiteral("backdrop"), QStringLiteral("https://p/back.jpg")},
                                      {QStringLiteral("cover"), QStringLiteral("https://p/cover.jpg")}};
    // Every usable address is kept in order of preference, so there is a next one to try. The
    // backdrop uses size "w780" and the poster "w500".
    EXPECT_EQ(artCandidates(info, details, QStringLiteral("https://p/logo.png")),
              (QStringList{"https://p/back.jpg", "https://img/w780/b.jpg", "https://p/logo.png", "https://p/cover.jpg",
                           "https://img/w500/p.jpg"}));
    // Bare file names are skipped and there are no database details, so the list ends up empty.
    EXPECT_EQ(artCandidates({{QStringLiteral("backdrop"), QStringLiteral("back.jpg")}}, std::nullopt,
                            QStringLiteral("logo.png")),
              QStringList());
    // The ten-point rating is halved, 7.4 / 2 = 3.7. A rating of 0 means unrated and gives an
    // empty text.
    EXPECT_EQ(fiveStarText(7.4), QStringLiteral("★ 3.7"));
    EXPECT_EQ(fiveStarText(0), QString());
    Config::setCurrent(Config());
}

TEST(DiscoveryEpisodes, KeysFromIntegersOnBothSidesAndDecorationTable) {
    TmdbEpisode first;
    first.seasonNumber = 1;
    first.episodeNumber = 1;
    first.name = QStringLiteral("Pilot");
    first.airDate = QStringLiteral("2008-01-20");
    first.overview = QStringLiteral("A teacher learns…");
    TmdbEpisode stillless = first;
    stillless.episodeNumber = 2;
    stillless.name = QStringLiteral("Cat's in the Bag");
    QHash<QString, TmdbEpisode> decorations{{episodeKey(1, 1), first}, {episodeKey(1, 2), stillless}};
    // The hash holds copies, and the still is set on the copy for episode 1 only. Episode 2 was
    // copied from first before this and has no still, which the last row of the table needs.
    decorations[episodeKey(1, 1)].stillPath = QStringLiteral("http://stills/1.jpg");

    struct Case {
        const char* what;
        Episode episode;
        const char* name;
        const char* facts;
        bool still;
    };
    // Decorations are found by number, so "01" gets the data of episode 1, while the facts keep
    // the text as supplied, "E01". Season "0" has no entry in the hash and "x" is not a number, so
    // both keep their own name and get no date. An empty season leaves the facts empty.
    const Case cases[] = {
        {"plain", episode("1", "1", "E1"), "Pilot", "S1·E1  ·  2008-01-20", true},
        {"leading zero", episode("1", "01", "E1"), "Pilot", "S1·E01  ·  2008-01-20", true},
        {"season zero", episode("0", "1", "Special"), "Special", "S0·E1", false},
        {"empty season", episode("", "1", "Loose"), "Loose", "", false},
        {"no number", episode("x", "1", "Odd"), "Odd", "Sx·E1", false},
        {"no still", episode("1", "2", "E2"), "Cat's in the Bag", "S1·E2  ·  2008-01-20", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EpisodeRow row = episodeRow(c.episode, decorations);
        EXPECT_EQ(row.name, QString::fromUtf8(c.name));
        EXPECT_EQ(row.facts, QString::fromUtf8(c.facts));
        EXPECT_EQ(!row.still.isEmpty(), c.still);
    }
    // Seasons are listed in order of first appearance, not sorted. "02" is the same season as "2",
    // and "0", an empty text and "x" are left out.
    EXPECT_EQ(seasonsOf({episode("2", "1"), episode("1", "1"), episode("02", "2"), episode("0", "1"),
                         episode("", "1"), episode("x", "1"), episode("3", "1")}),
              (QList<int>{2, 1, 3}));
}

TEST(DiscoveryPerson, AgeAndFactsTable) {
    struct Case {
        const char* birthday;
        QDate today;
        std::optional<int> age;
    };
    // The age rises on the birthday itself: 55 on 14 June 2026 and 56 the day after. Someone born
    // on 29 February 2000 is still 25 on 28 February 2026. An unreadable date, a birth in the
    // future and an age of 226 years give no age. Today is passed in, so the results do not change
    // with the clock.
    const Case cases[] = {
        {"1970-06-15", QDate(2026, 6, 14), 55}, {"1970-06-15", QDate(2026, 6, 15), 56},
        {"1970-06-15", QDate(2026, 5, 31), 55}, {"2000-02-29", QDate(2026, 2, 28), 25},
        {"", QDate(2026, 6, 15), std::nullopt},  {"June 1970", QDate(2026, 6, 15), std::nullopt},
        {"2030-01-01", QDate(2026, 1, 1), std::nullopt}, {"1800-01-01", QDate(2026, 1, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.birthday);
        EXPECT_EQ(age(QString::fromUtf8(c.birthday), c.today), c.age);
    }
    TmdbPerson person;
    person.knownForDepartment = QStringLiteral("Acting");
    person.birthday = QStringLiteral("1970-06-15");
    person.placeOfBirth = QStringLiteral("Paris");
    const Strings en(QStringLiteral("en"));
    EXPECT_EQ(personFacts(person, QDate(2026, 6, 14), en),
              QStringLiteral("Acting  ·  Born 1970-06-15 (55)  ·  Paris"));
    // The film database's departments are a fixed list the viewer reads in their language; the place
    // and the date stay as they come.
    EXPECT_EQ(personFacts(person, QDate(2026, 6, 14), Strings(QStringLiteral("de"))),
              QStringLiteral("Schauspiel  ·  Geboren am 1970-06-15 (55)  ·  Paris"));
    // A birthday that cannot be read is shown as it came, without an age in brackets. The cleared
    // place takes its separator with it, so the text does not end in a dot.
    person.birthday = QStringLiteral("unknown");
    person.placeOfBirth.clear();
    EXPECT_EQ(personFacts(person, QDate(2026, 6, 14), en), QStringLiteral("Acting  ·  Born unknown"));
    // A department outside the fixed list has no translation and is shown unchanged, while the
    // label beside it is still translated.
    person.knownForDepartment = QStringLiteral("Puppetry");
    EXPECT_EQ(personFacts(person, QDate(2026, 6, 14), Strings(QStringLiteral("ar"))),
              QStringLiteral("Puppetry  ·  تاريخ الميلاد: unknown"));
    // With every field empty the result is an empty string, with no stray separators or labels.
    EXPECT_EQ(personFacts(TmdbPerson(), QDate(2026, 6, 14), en), QString());
}
