/*
 * Matches film-database titles to catalogue entries and reduces provider and film-database data to
 * the texts, addresses and lists the discovery screens show. Titles go through the same
 * normalisation as catalogue names, then `titleIndexFor` supplies an index whose `match` gives
 * `resolve` one film per title. The detail helpers share one precedence for facts: a non-empty
 * provider value wins and the film database fills the gaps. Episode rows find their decoration
 * through the key that `episodeKey` builds. The cached title index is the one piece of state here
 * that changes between calls, and a mutex guards it.
 */
#include "core/rules/discovery_rules.h"

#include "core/rules/library_rules.h"
#include "core/tmdb/tmdb_client.h"

#include <QStringMatcher>

#include <algorithm>
#include <mutex>
#include <utility>

namespace discovery {

namespace {

// ASCII only, so an accented or non-Latin letter ends the run that `withoutPrefix` counts.
bool isAsciiLetter(QChar c, bool upper) {
    const char16_t u = c.unicode();
    return upper ? (u >= 'A' && u <= 'Z') : (u >= 'a' && u <= 'z');
}

// The text after a leading "XX - " style prefix, or the whole text when it has none.
QString withoutPrefix(const QString& text, bool upper) {
    // Counting goes up to five so that a longer word can be told from a four-letter prefix:
    // "alien: x" stops at 5 and is kept whole. A single letter is kept too, so "X-Men" stays as it
    // is.
    int i = 0;
    while (i < text.size() && i < 5 && isAsciiLetter(text[i], upper))
        ++i;
    if (i < 2 || i > 4)
        return text;
    // Letters alone are no prefix; a separator must follow, with or without spaces. For "en -
    // heat", i is 2, j moves to the dash at 3, and the text from 5 on, "heat", is returned. "up
    // there" has no separator and comes back unchanged.
    int j = i;
    while (j < text.size() && text[j].isSpace())
        ++j;
    if (j >= text.size() || (text[j] != u'-' && text[j] != u'|' && text[j] != u':'))
        return text;
    ++j;
    while (j < text.size() && text[j].isSpace())
        ++j;
    return text.mid(j);
}

// A missing key gives an empty string, so callers treat absent and empty fields alike.
QString value(const QMap<QString, QString>& info, const char* key) {
    return info.value(QString::fromLatin1(key));
}

} // namespace

// Lower-casing comes first because `normLower` recognises only lower-case prefixes.
QString norm(const QString& name) {
    return normLower(name.toLower());
}

// Trimming must come before the prefix test, which looks only at the very start of the text. Index
// keys and looked-up titles both pass through here, so a change to the rule applies to both sides
// of a match.
QString normLower(const QString& lower) {
    return withoutPrefix(lower.trimmed(), false).trimmed();
}

// Works on the original case, so only a capital prefix goes: "EN - Heat" becomes "Heat", while
// "Up: Heat" stays because its second letter is small.
QString cleanTitle(const QString& name) {
    return withoutPrefix(name.trimmed(), true).trimmed();
}

std::optional<QString> leadingYear(const QString& text) {
    const QString trimmed = text.trimmed();
    // Guards the four index reads below.
    if (trimmed.size() < 4)
        return std::nullopt;
    for (int i = 0; i < 4; ++i) {
        if (trimmed[i] < u'0' || trimmed[i] > u'9')
            return std::nullopt;
    }
    // "20201" is no year, "2020-05-01" is.
    if (trimmed.size() > 4 && trimmed[4].isDigit())
        return std::nullopt;
    return trimmed.left(4);
}

std::optional<qint64> tmdbIdOf(const QString& text) {
    bool ok = false;
    // The conversion also fails on empty text and on numbers too large for 64 bits, so both end as
    // nothing.
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok || id < 1)
        return std::nullopt;
    return id;
}

TitleIndex::TitleIndex(EntryList films) : _films(std::move(films)) {
    _byNorm.reserve(_films.size());
    // Room for each name plus its closing NUL, so the joined text is allocated once.
    qsizetype total = 0;
    for (const Entry& film : std::as_const(_films))
        total += film.nameLower().size() + 1;
    _names.reserve(total);
    _starts.reserve(std::size_t(_films.size()));
    // Read through a const view: a write access would detach the list from the library's.
    const EntryList& list = _films;
    for (int i = 0; i < list.size(); ++i) {
        const QString& lower = list[i].nameLower();
        QString key = normLower(lower);
        // The first film keeps a key that several share, which makes `match` return the earliest
        // one.
        if (!_byNorm.contains(key))
            _byNorm.insert(std::move(key), i);
        // The start is noted before the name is appended, so the starts ascend, as the binary
        // search in `match` needs. Films "heat" and "up" give the text "heat", NUL, "up", NUL and
        // the starts 0 and 5.
        _starts.push_back(int(_names.size()));
        _names.append(lower);
        _names.append(QChar(0));
    }
}

int TitleIndex::match(const QString& title) const {
    // An exact normalised hit wins even when an earlier film merely contains the title.
    if (const auto hit = _byNorm.constFind(norm(title)); hit != _byNorm.cend())
        return hit.value();
    const QString needle = title.toLower();
    // Empty text is contained in every name, so the first film answers without a search.
    if (needle.isEmpty())
        return _films.isEmpty() ? -1 : 0;
    const QStringMatcher matcher(needle);
    // Names lie in film order, so the first accepted hit belongs to the earliest film. Stepping by
    // one after a rejected hit keeps overlapping occurrences in reach.
    for (qsizetype at = matcher.indexIn(_names, 0); at >= 0; at = matcher.indexIn(_names, at + 1)) {
        // The last start at or before the hit names the film. With starts 0 and 5, "p" is found at
        // 6; the upper bound is the end, so film is 2 - 1 = 1, and 6 + 1 is below the end 8, so
        // "up" matches.
        const auto next = std::upper_bound(_starts.begin(), _starts.end(), int(at));
        const int film = int(next - _starts.begin()) - 1;
        const qsizetype end = next == _starts.end() ? _names.size() : *next;
        // Within one name, not across the NUL that closes it.
        if (at + needle.size() < end)
            return film;
    }
    return -1;
}

// The comparison is by shared storage, not by content: an equal list built separately gets a new
// index. The index must therefore never detach its own copy, or it would stop recognising the list
// it came from. Building happens under the lock, so simultaneous callers with one list share a
// single index, and the returned pointer keeps an index alive after another list has replaced it
// in the cache.
std::shared_ptr<const TitleIndex> titleIndexFor(const EntryList& films) {
    static std::mutex guard;
    static std::shared_ptr<const TitleIndex> last;
    std::lock_guard lock(guard);
    if (!last || !last->isFor(films))
        last = std::make_shared<const TitleIndex>(films);
    return last;
}

QList<Discovered> resolve(const TitleIndex& index, const QList<TmdbCredit>& titles, const QSet<QString>& locked) {
    QList<Discovered> row;
    QSet<QString> seen;
    for (const TmdbCredit& title : titles) {
        const int film = index.match(title.title);
        if (film < 0)
            continue;
        const Entry& entry = index.films()[film];
        // The lock is applied here and not in the index, which can then serve any set of locked
        // categories. A title whose match is locked is dropped; no second film is tried. Checking
        // before `seen` keeps a locked entry from using up its uid.
        if (!locked.isEmpty() && locked.contains(library::categoryOf(entry)))
            continue;
        const QString uid = entry.uid();
        if (seen.contains(uid))
            continue;
        seen.insert(uid);
        row.append({title, entry});
    }
    return row;
}

QString bestArt(const Discovered& item) {
    // The test also accepts "https", and is case-sensitive.
    if (item.entry.logo().startsWith(QLatin1String("http")))
        return item.entry.logo();
    return TmdbClient::image(item.title.posterPath);
}

// The lookup is case-sensitive: "us" is not found and comes back as "us".
QString friendlyCountry(const QString& code) {
    static const QHash<QString, QString> names{
        {QStringLiteral("ARAB"), QStringLiteral("the Arab world")},
        {QStringLiteral("US"), QStringLiteral("the US")},
        {QStringLiteral("GB"), QStringLiteral("the UK")},
        {QStringLiteral("DE"), QStringLiteral("Germany")},
        {QStringLiteral("AT"), QStringLiteral("Austria")},
        {QStringLiteral("CH"), QStringLiteral("Switzerland")},
        {QStringLiteral("FR"), QStringLiteral("France")},
        {QStringLiteral("IT"), QStringLiteral("Italy")},
        {QStringLiteral("ES"), QStringLiteral("Spain")},
        {QStringLiteral("PT"), QStringLiteral("Portugal")},
        {QStringLiteral("NL"), QStringLiteral("the Netherlands")},
        {QStringLiteral("TR"), QStringLiteral("Turkey")},
        {QStringLiteral("BR"), QStringLiteral("Brazil")},
        {QStringLiteral("RU"), QStringLiteral("Russia")},
        {QStringLiteral("PL"), QStringLiteral("Poland")},
        {QStringLiteral("SE"), QStringLiteral("Sweden")},
        {QStringLiteral("NO"), QStringLiteral("Norway")},
        {QStringLiteral("DK"), QStringLiteral("Denmark")},
        {QStringLiteral("FI"), QStringLiteral("Finland")},
        {QStringLiteral("IN"), QStringLiteral("India")},
        {QStringLiteral("GR"), QStringLiteral("Greece")},
        {QStringLiteral("RO"), QStringLiteral("Romania")},
        {QStringLiteral("AU"), QStringLiteral("Australia")},
        {QStringLiteral("BE"), QStringLiteral("Belgium")},
        {QStringLiteral("CA"), QStringLiteral("Canada")},
        {QStringLiteral("MX"), QStringLiteral("Mexico")},
    };
    return names.value(code, code);
}

QList<Favourite> unlockedFavorites(const QList<Favourite>& favourites, const QSet<QString>& locked) {
    if (locked.isEmpty())
        return favourites;
    QList<Favourite> kept;
    for (const Favourite& favourite : favourites) {
        // A favourite without a group counts as uncategorised, so locking that category hides it
        // too.
        if (!locked.contains(favourite.group.isEmpty() ? library::kUncategorized : favourite.group))
            kept.append(favourite);
    }
    return kept;
}

// Progress whose address is not in `groups` is kept, so the map has to be built from the current
// library before the lock can take effect; with an empty map nothing is dropped.
QList<Progress> unlockedProgress(const QList<Progress>& progress, const QSet<QString>& locked,
                                 const QHash<QString, QString>& groups) {
    if (locked.isEmpty())
        return progress;
    QList<Progress> kept;
    for (const Progress& p : progress) {
        const auto group = groups.constFind(p.url);
        if (group == groups.cend() || !locked.contains(group.value()))
            kept.append(p);
    }
    return kept;
}

QHash<QString, QString> groupsByUrl(const Library& library) {
    QHash<QString, QString> groups;
    // A later insert replaces an earlier one, so for an address found in several lists series win
    // over films, and films over live. Entries without an address are skipped, as they would all
    // share the empty key.
    for (const EntryList* list : {&library.live(), &library.movies(), &library.series()}) {
        for (const Entry& entry : *list) {
            if (!entry.url().isEmpty())
                groups.insert(entry.url(), library::categoryOf(entry));
        }
    }
    return groups;
}

EntryList searchHits(const Library& library, const QString& title, const QSet<QString>& locked) {
    const QString query = title.toLower();
    EntryList hits;
    for (const EntryList* list : {&library.movies(), &library.series()}) {
        for (const Entry& entry : *list) {
            // The limit covers both lists together: 38 films leave room for two series. An empty
            // title matches every name and yields the first entries that are not locked.
            if (hits.size() >= kSearchLimit)
                return hits;
            if (entry.nameLower().contains(query) &&
                (locked.isEmpty() || !locked.contains(library::categoryOf(entry))))
                hits.append(entry);
        }
    }
    return hits;
}

QStringList artCandidates(const QMap<QString, QString>& info, const std::optional<TmdbDetails>& details,
                          const QString& entryLogo) {
    const auto web = [](const QString& address) { return address.startsWith(QLatin1String("http")); };
    QStringList candidates;
    if (web(value(info, "backdrop")))
        candidates.append(value(info, "backdrop"));
    if (details && !details->backdropPath.isEmpty())
        candidates.append(TmdbClient::image(details->backdropPath, QStringLiteral("w780")));
    if (web(entryLogo))
        candidates.append(entryLogo);
    if (web(value(info, "cover")))
        candidates.append(value(info, "cover"));
    if (details && !details->posterPath.isEmpty())
        candidates.append(TmdbClient::image(details->posterPath));
    // Drops whatever empty addresses the image helper may have returned. Duplicates stay, for
    // example when logo and cover are the same.
    candidates.removeAll(QString());
    return candidates;
}

QString runtimeText(int minutes, const Strings& s) {
    if (minutes < 1)
        return {};
    if (minutes < 60)
        return s.f(QStringLiteral("detail.runtimeMinutes"), minutes);
    // 155 minutes gives 155 / 60 = 2 hours and 155 % 60 = 35 minutes; exactly 60 gives 1 and 0.
    return s.f(QStringLiteral("detail.runtimeHours"), minutes / 60, minutes % 60);
}

QList<Chip> chips(const QMap<QString, QString>& info, const std::optional<TmdbDetails>& details,
                  const QString& certification, const Strings& s) {
    const auto pick = [&](const char* key, const QString& fallback) {
        const QString own = value(info, key);
        return own.isEmpty() ? fallback : own;
    };
    QString year;
    QString genre;
    QString rating;
    QString duration;
    if (details) {
        // Anything shorter than four characters cannot hold a year and leaves the chip to the
        // provider value.
        if (details->releaseDate.size() >= 4)
            year = details->releaseDate.left(4);
        genre = details->genres.mid(0, 3).join(QStringLiteral(", "));
        // An average of 0 yields no rating chip instead of "0.0".
        if (details->voteAverage > 0)
            rating = QString::number(details->voteAverage, 'f', 1);
        duration = runtimeText(details->runtime, s);
    }
    QList<Chip> out;
    const auto add = [&out](Chip::Kind kind, const QString& text) {
        if (!text.isEmpty())
            out.append({kind, text});
    };
    add(Chip::Kind::year, pick("year", year));
    add(Chip::Kind::genre, pick("genre", genre));
    const QString shownRating = pick("rating", rating);
    // The star is added after the choice, so provider and film-database ratings look alike, and an
    // empty rating does not become a chip holding only a star.
    add(Chip::Kind::rating, shownRating.isEmpty() ? QString() : QStringLiteral("★ ") + shownRating);
    add(Chip::Kind::duration, pick("duration", duration));
    add(Chip::Kind::certification, certification);
    return out;
}

QString directorLine(const QMap<QString, QString>& info, const QString& tmdbDirector) {
    const QString own = value(info, "director");
    return own.isEmpty() ? tmdbDirector : own;
}

QString plotText(const QMap<QString, QString>& info, const std::optional<TmdbDetails>& details) {
    const QString own = value(info, "plot");
    // The condition groups as (own is empty and details exist); without details the empty provider
    // text is returned.
    return own.isEmpty() && details ? details->overview : own;
}

// Two or more videos always lead to the picker, even when the provider names a trailer. With one
// video or none, a provider key of up to 20 characters is opened first; longer text is passed over
// in favour of the single video. With neither, the default action `none` remains.
TrailerChoice chooseTrailer(const QString& providerTrailer, const QList<TmdbVideo>& videos) {
    if (videos.size() >= 2)
        return {TrailerChoice::Action::pick, {}};
    const QString own = providerTrailer.trimmed();
    // A bare video key, not an address.
    if (!own.isEmpty() && own.size() <= 20)
        return {TrailerChoice::Action::open, own};
    if (!videos.isEmpty())
        return {TrailerChoice::Action::open, videos.first().key};
    return {};
}

QString fiveStarText(double voteAverage) {
    if (voteAverage <= 0)
        return {};
    // Halves the ten-point average, unlike the rating chip, which shows it unhalved.
    return QStringLiteral("★ ") + QString::number(voteAverage / 2.0, 'f', 1);
}

// The dot keeps pairs apart that would otherwise run together: 1 and 12 give "1.12", 11 and 2 give
// "11.2". Maps passed to `episodeRow` must use this form.
QString episodeKey(int season, int episode) {
    return QString::number(season) + u'.' + QString::number(episode);
}

std::optional<QString> episodeKeyOf(const Episode& episode) {
    bool seasonOk = false;
    bool numberOk = false;
    // Going through integers makes "01" and "1" the same key, so padded provider numbers still
    // find their decoration.
    const int season = episode.season.trimmed().toInt(&seasonOk);
    const int number = episode.episodeNum.trimmed().toInt(&numberOk);
    if (!seasonOk || !numberOk)
        return std::nullopt;
    return episodeKey(season, number);
}

QList<int> seasonsOf(const QList<Episode>& episodes) {
    QList<int> seasons;
    for (const Episode& episode : episodes) {
        bool ok = false;
        const int season = episode.season.trimmed().toInt(&ok);
        // Compares numbers, not texts: "2", "1", "02" give 2, 1. The order is that of the
        // episodes, not sorted.
        if (ok && season >= 1 && !seasons.contains(season))
            seasons.append(season);
    }
    return seasons;
}

EpisodeRow episodeRow(const Episode& episode, const QHash<QString, TmdbEpisode>& decorations) {
    const std::optional<QString> key = episodeKeyOf(episode);
    // Points into the caller's map, which stays unchanged during the call; null means undecorated,
    // leaving overview and still empty.
    const TmdbEpisode* t = nullptr;
    if (key) {
        if (const auto found = decorations.constFind(*key); found != decorations.cend())
            t = &found.value();
    }
    EpisodeRow row;
    row.name = t && !t->name.isEmpty() ? t->name : episode.title;
    QStringList facts;
    // Shows the provider's texts as they are, so season "01" reads "S01" although its key holds 1.
    if (!episode.season.isEmpty())
        facts.append(QStringLiteral("S") + episode.season + QStringLiteral("·E") + episode.episodeNum);
    if (t && !t->airDate.isEmpty())
        facts.append(t->airDate);
    row.facts = facts.join(QStringLiteral("  ·  "));
    if (t) {
        row.overview = t->overview;
        row.still = TmdbClient::image(t->stillPath, QStringLiteral("w300"));
    }
    return row;
}

std::optional<int> age(const QString& birthday, const QDate& today) {
    const QDate born = QDate::fromString(birthday.trimmed(), Qt::ISODate);
    if (!born.isValid() || !today.isValid())
        return std::nullopt;
    int years = today.year() - born.year();
    // Takes a year off until the birthday is reached: born 1980-06-15, on 2024-06-14 it is 44 - 1
    // = 43, a day later 44. A birth date later this year gives -1 and so nothing.
    if (today.month() < born.month() || (today.month() == born.month() && today.day() < born.day()))
        --years;
    if (years < 0 || years > 129)
        return std::nullopt;
    return years;
}

QString personFacts(const TmdbPerson& person, const QDate& today, const Strings& s) {
    static const QHash<QString, QString> departments{
        {QStringLiteral("Acting"), QStringLiteral("person.deptActing")},
        {QStringLiteral("Directing"), QStringLiteral("person.deptDirecting")},
        {QStringLiteral("Writing"), QStringLiteral("person.deptWriting")},
        {QStringLiteral("Production"), QStringLiteral("person.deptProduction")},
        {QStringLiteral("Sound"), QStringLiteral("person.deptSound")},
        {QStringLiteral("Camera"), QStringLiteral("person.deptCamera")},
        {QStringLiteral("Editing"), QStringLiteral("person.deptEditing")},
        {QStringLiteral("Art"), QStringLiteral("person.deptArt")},
        {QStringLiteral("Crew"), QStringLiteral("person.deptCrew")},
        {QStringLiteral("Costume & Make-Up"), QStringLiteral("person.deptCostume")},
        {QStringLiteral("Visual Effects"), QStringLiteral("person.deptEffects")},
        {QStringLiteral("Lighting"), QStringLiteral("person.deptLighting")},
    };
    QStringList items;
    if (!person.knownForDepartment.isEmpty()) {
        const auto known = departments.constFind(person.knownForDepartment);
        // A department outside the table is shown untranslated.
        items.append(known != departments.cend() ? s.t(*known) : person.knownForDepartment);
    }
    if (!person.birthday.isEmpty()) {
        const std::optional<int> years = age(person.birthday, today);
        // A birthday that gives no age is still shown, as the text received.
        items.append(years ? s.f(QStringLiteral("person.bornAge"), person.birthday, *years)
                           : s.f(QStringLiteral("person.born"), person.birthday));
    }
    if (!person.placeOfBirth.isEmpty())
        items.append(person.placeOfBirth);
    return items.join(QStringLiteral("  ·  "));
}

} // namespace discovery
