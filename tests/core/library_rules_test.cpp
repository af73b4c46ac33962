/*
 * Checks the rules behind the library screens, mostly as tables of inputs and expected results:
 * badges, picture addresses and sizes, watch progress, hidden and locked categories, search,
 * sorting, and grid movement. Small helpers build entries from a few fields and turn results back
 * into names, so that an expectation reads as a list. Filtering goes through a SectionIndex built
 * from one list: it returns row numbers into that list, and the rows mean something only together
 * with it. Times are passed in as fixed numbers, so no result depends on the day the tests run.
 */
#include "core/rules/library_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace library;

namespace {

// Without an explicit address one is made from the name, so two films of the same name share an
// address.
Entry film(const QString& name, const QString& group = {}, double rating = 0, qint64 added = 0,
           const QString& url = {}) {
    EntryFields fields;
    fields.group = group;
    fields.rating = rating;
    fields.added = added;
    fields.url = url.isEmpty() ? QStringLiteral("http://h/movie/") + name + QStringLiteral(".mp4") : url;
    return Entry(Kind::movie, name, QString(), fields);
}

// The kind is part of the address, so entries of different kinds stay apart even under the same
// name.
Entry ofKind(Kind kind, const QString& name, const QString& group = {}) {
    EntryFields fields;
    fields.group = group;
    fields.url = QStringLiteral("http://h/") + kindName(kind) + QLatin1Char('/') + name;
    return Entry(kind, name, QString(), fields);
}

QStringList names(const EntryList& entries) {
    QStringList out;
    for (const Entry& e : entries)
        out.append(e.name());
    return out;
}

// Rows are positions in items and are listed in the order given, so this checks the sorting as
// well as the selection. They must come from an index built on this same list.
QStringList names(const EntryList& items, const QList<int>& rows) {
    QStringList out;
    for (int row : rows)
        out.append(items[row].name());
    return out;
}

// The address is repeated in other text fields, among them the one that becomes the entry's name,
// so a test can recognise a row by its address alone.
Progress progressRow(const QString& url, qint64 position, qint64 duration, Kind kind = Kind::movie) {
    return Progress{url, kind, url, QString(), url, position, duration};
}

} // namespace

// ---- the "NEW" badge

struct NewCase {
    qint64 added;
    bool isNew;
};
class NewBadge : public testing::TestWithParam<NewCase> {};

TEST_P(NewBadge, IsFourteenDaysBackAndOneDayAheadInclusive) {
    constexpr qint64 now = 1'700'000'000;
    // On failure prints the distance from now, which says more than the raw timestamp.
    EXPECT_EQ(isNew(GetParam().added, now), GetParam().isNew) << GetParam().added - now;
}

// Has to equal the now inside the test body, because the cases below are written as offsets from
// it.
constexpr qint64 kNow = 1'700'000'000;
// 14 days are 14 * 86,400 = 1,209,600 seconds. Exactly that far back is still new and one second
// more is not; ahead of now the same holds at 86,400. An added time of 0, 1 or less lies far
// before the window.
INSTANTIATE_TEST_SUITE_P(Table, NewBadge,
                         testing::Values(NewCase{kNow - 1'209'600, true}, NewCase{kNow - 1'209'601, false},
                                         NewCase{kNow + 86'400, true}, NewCase{kNow + 86'401, false},
                                         NewCase{kNow, true}, NewCase{0, false}, NewCase{-10, false},
                                         NewCase{1, false}));

// ---- picture addresses and decode widths

struct UrlCase {
    const char* address;
    bool valid;
};
class ImageAddress : public testing::TestWithParam<UrlCase> {};

// Spaces around an address are accepted but one inside the host is not, and the scheme is matched
// whatever its case.
TEST_P(ImageAddress, OnlyHttpAndHttpsUrisAreAskedFor) {
    EXPECT_EQ(isValidUrl(QString::fromUtf8(GetParam().address)), GetParam().valid) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Table, ImageAddress,
                         testing::Values(UrlCase{"", false}, UrlCase{"    ", false}, UrlCase{"ftp://host/a.png", false},
                                         UrlCase{"not a uri at all", false}, UrlCase{"file:///etc/passwd", false},
                                         UrlCase{"javascript:alert(1)", false}, UrlCase{"http://exa mple.com/a.png", false},
                                         UrlCase{"http://host/a.png", true}, UrlCase{"https://host/a.png", true},
                                         UrlCase{"HTTP://host/a.png", true}, UrlCase{"HtTpS://host/a.png", true},
                                         UrlCase{"  http://host/a.png  ", true}));

TEST(DecodeWidth, IsTheShownWidthInPixelsBetween64And720) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double box, ratio;
        int width;
    };
    // The width is box times ratio, held between 64 and 720: 500 * 2 = 1,000 becomes 720, 10
    // becomes 64, and 180.4 * 1.25 = 225.5 becomes 226. An infinite box gives 360, and a NaN box
    // at ratio 2 gives 720, twice that. A ratio of NaN or 0 counts as 1, so a box of 100 stays
    // 100.
    for (const Case& c : {Case{180, 1, 180}, Case{180, 2, 360}, Case{500, 2, 720}, Case{10, 1, 64}, Case{0, 1, 64},
                          Case{inf, 1, 360}, Case{nan, 2, 720}, Case{100, nan, 100}, Case{100, 0, 100},
                          Case{180.4, 1.25, 226}})
        EXPECT_EQ(decodeWidth(c.box, c.ratio), c.width) << c.box << " x " << c.ratio;
}

// ---- progress

TEST(ProgressMap, KeepsSharesStrictlyBetweenTwoAndNinetyEightPercent) {
    const QList<Progress> rows{
        progressRow("a", 2'000, 100'000),  // 0.02: no bar
        progressRow("b", 98'000, 100'000), // 0.98: no bar
        progressRow("c", 2'001, 100'000),  // just above
        progressRow("d", 50'000, 0),       // unknown duration
        progressRow("", 50'000, 100'000),  // no address
        progressRow("e", 150'000, 100'000), // clamped to 1
        progressRow("f", 40'000, 100'000),
        progressRow("f", 60'000, 100'000), // a later row wins
        progressRow("c", 99'000, 100'000), // out of bounds: does not replace the earlier share
    };
    const QHash<QString, double> map = progressMap(rows);
    // Only c and f are left. The rows a and b sit exactly on the bounds, which are exclusive, and
    // e is clamped to 1 and so lies above the upper one.
    EXPECT_EQ(map.keys().size(), 2);
    // 2,001 / 100,000 = 0.02001. The later row for c, at 0.99, is skipped and neither replaces nor
    // removes this share.
    EXPECT_NEAR(map.value("c"), 0.02001, 1e-9);
    EXPECT_NEAR(map.value("f"), 0.6, 1e-9);
}

TEST(ContinueRows, FilmsInMoviesSeriesInSeriesNothingElse) {
    const QList<Progress> progress{progressRow("m1", 9000, 90000, Kind::movie),
                                   progressRow("s1", 9000, 90000, Kind::series),
                                   progressRow("m2", 9000, 90000, Kind::movie),
                                   progressRow("l", 9000, 90000, Kind::live)};
    auto urls = [](const QList<Progress>& rows) {
        QStringList out;
        for (const Progress& r : rows)
            out.append(r.url);
        return out;
    };
    // The rows keep the order in which they were given.
    EXPECT_EQ(urls(continueRows(Section::movies, progress, false)), QStringList({"m1", "m2"}));
    EXPECT_EQ(urls(continueRows(Section::series, progress, false)), QStringList({"s1"}));
    // With the last argument true there are no rows, although m1 and m2 would qualify.
    EXPECT_TRUE(continueRows(Section::movies, progress, true).isEmpty());
    EXPECT_TRUE(continueRows(Section::live, progress, false).isEmpty());
    EXPECT_TRUE(continueRows(Section::favorites, progress, false).isEmpty());
}

// ---- stored records as entries (unknown stored kinds are read by the store: see the store tests)

TEST(RecordsAsEntries, AnEntryIsWhatTheRecordKept) {
    Favourite show;
    show.kind = Kind::series;
    show.name = "Show";
    show.logo = "show.png";
    show.group = "Drama";
    show.seriesId = "42";
    const Entry fav = favToEntry(show);
    EXPECT_EQ(fav.kind(), Kind::series);
    // The series was given no address; its uid is made from the kind and the series id.
    EXPECT_EQ(fav.uid(), "series:42");
    EXPECT_EQ(fav.group(), "Drama");
    EXPECT_EQ(fav.logo(), "show.png");
    Favourite channel;
    channel.url = "http://h/live/1.ts";
    EXPECT_EQ(favToEntry(channel).url(), "http://h/live/1.ts");
    // No kind was set on this record, so live is what a favourite starts with.
    EXPECT_EQ(favToEntry(channel).kind(), Kind::live);

    const Entry episode = progressToEntry(progressRow("http://h/series/e.mp4", 1, 2, Kind::series));
    EXPECT_EQ(episode.kind(), Kind::series);
    EXPECT_EQ(episode.url(), "http://h/series/e.mp4");
    // progressRow stores the address as the name too, so this shows that the name is carried over.
    EXPECT_EQ(episode.name(), "http://h/series/e.mp4");
    EXPECT_EQ(progressToEntry(progressRow("http://h/e.mp4", 1, 2)).kind(), Kind::movie);
}

// ---- section items and categories

TEST(SectionItems, HiddenCategoriesMatchTheRailsCategoryAndKeepTheListWhenNoneIsHidden) {
    const EntryList films{film("A", "Drama"), film("B", ""), film("C", "Kids"), film("D", "Uncategorized")};
    const EntryList live{ofKind(Kind::live, "L1", "News")};
    const Library lib(live, films, {});
    // "News" is hidden here for live channels only, so nothing is hidden among the films.
    const EntryList all = itemsFor(Section::movies, lib, {}, {"News"}, {});
    // With nothing to remove, the library's own list is handed out, sharing its data, instead of a
    // filtered copy.
    EXPECT_TRUE(all.isSharedWith(lib.movies()));
    // The rail shows entries without a group and a group named "Uncategorized" as one category,
    // which settings hides by that name (older settings may hold ""): either hides both.
    EXPECT_EQ(names(itemsFor(Section::movies, lib, {}, {}, {"", "Kids"})), QStringList({"A"}));
    EXPECT_EQ(names(itemsFor(Section::movies, lib, {}, {}, {"Uncategorized"})), QStringList({"A", "C"}));
    EXPECT_TRUE(itemsFor(Section::live, lib, {}, {"News"}, {}).isEmpty());
    // The mirror case: "News" is hidden in the list for films, which has no effect on the live
    // section.
    EXPECT_EQ(itemsFor(Section::live, lib, {}, {}, {"News"}).size(), 1);
    // Favourites ignore hidden categories.
    const Favourite inNews{"u", Kind::live, "F", {}, {}, "News", {}};
    EXPECT_EQ(names(itemsFor(Section::favorites, lib, {inNews}, {"News"}, {"News"})), QStringList({"F"}));
}

TEST(Categories, LargestFirstThenByNameWithEmptyGroupsUncategorized) {
    EntryList items;
    for (int i = 0; i < 5; ++i)
        items.append(film(QString("b%1").arg(i), "Beta"));
    for (int i = 0; i < 9; ++i)
        items.append(film(QString("c%1").arg(i), "Gamma"));
    for (int i = 0; i < 5; ++i)
        items.append(film(QString("a%1").arg(i), "Alpha"));
    items.append(film("u1", ""));
    items.append(film("u2", "Uncategorized"));
    // Alpha and Beta tie at 5. Beta comes first among the items, so the order expected here can
    // only come from comparing the names. The film without a group and the one in "Uncategorized"
    // are counted together: 1 + 1 = 2.
    const QList<CategoryCount> expected{{"Gamma", 9}, {"Alpha", 5}, {"Beta", 5}, {"Uncategorized", 2}};
    EXPECT_EQ(packages(items), expected);
    SectionIndex index(items);
    EXPECT_EQ(index.categories(), expected);
    // Items 0 to 4 are Beta, 5 to 13 Gamma, 14 to 18 Alpha, and 19 is the film without a group. So
    // the first check looks up a category that is not first in the sorted list, and the second
    // shows that an empty group finds "Uncategorized".
    EXPECT_EQ(index.categoryAt(0), index.categoryPosition("Beta"));
    EXPECT_EQ(index.categoryAt(19), index.categoryPosition("Uncategorized"));
}

TEST(Categories, RailFilterIsTrimmedAndCaseBlind) {
    const QList<CategoryCount> categories{{"Sports HD", 3}, {"eSPORTs", 2}, {"News", 9}, {"Transport", 1}};
    // The text may stand anywhere in the name, which is why "Transport" matches too, and the
    // matches keep their order.
    EXPECT_EQ(filterCategories(categories, "  Sport "),
              (QList<CategoryCount>{{"Sports HD", 3}, {"eSPORTs", 2}, {"Transport", 1}}));
    // A query of nothing but spaces is empty once trimmed and filters nothing out.
    EXPECT_EQ(filterCategories(categories, "   "), categories);
    EXPECT_TRUE(filterCategories(categories, "weather").isEmpty());
}

TEST(Categories, EffectiveCategoryNeedsTheSectionToHoldIt) {
    const QList<CategoryCount> categories{{"Drama", 2}};
    EXPECT_EQ(effectiveCategory("Drama", categories), "Drama");
    // A chosen category that the section does not hold falls back to kAll, so the choice cannot
    // point at a category that is not there.
    EXPECT_EQ(effectiveCategory("Horror", categories), kAll);
    EXPECT_EQ(effectiveCategory(kAll, categories), kAll);
    EXPECT_EQ(effectiveCategory("Drama", {}), kAll);
}

struct LockCase {
    const char* category;
    const char* pin;
    QStringList locked;
    QSet<QString> unlocked;
    bool asks;
};
// Each LockCase runs as a test of its own, so one failing row does not hide the others.
class LockedCategory : public testing::TestWithParam<LockCase> {};

TEST_P(LockedCategory, AsksForThePinOncePerVisitAndOnlyWithAPin) {
    const LockCase& c = GetParam();
    EXPECT_EQ(needsPin(c.category, c.pin, c.locked, c.unlocked), c.asks);
    // needsPin and lockedSet have to agree: a category that asks for the PIN must also be in the
    // set given to the filter, or its items would show up in lists and searches without one.
    EXPECT_EQ(lockedSet(c.pin, c.locked, c.unlocked).contains(c.category), c.asks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockedCategory,
    testing::Values(LockCase{"Adult", "salt:hash", {"Adult"}, {}, true},
                    LockCase{"Adult", "salt:hash", {"Adult"}, {"Adult"}, false}, // unlocked on this visit
                    LockCase{"Adult", "", {"Adult"}, {}, false},                 // no PIN: nothing is locked
                    LockCase{"News", "salt:hash", {"Adult"}, {}, false},
                    LockCase{"__all__", "salt:hash", {"Adult"}, {}, false},            // "All" never asks
                    LockCase{"adult", "salt:hash", {"Adult"}, {}, false}));             // names are exact

// ---- filtering, searching, sorting

TEST(SectionFilter, SearchCoversEveryCategoryButTheLockedAndFollowsTheSort) {
    const EntryList items{film("Star Wars", "SciFi", 8.1, 300), film("Lone Star", "Western", 6.0, 100),
                          film("Stardust", "Adult", 7.0, 500),  film("Émile", "Drama", 9.0, 200),
                          film("zed", "Drama", 5.0, 400),       film("Nothing", "Drama", 1.0, 50)};
    SectionIndex index(items);
    // filter expects a query that is already trimmed and folded; blanks alone become an empty
    // query, which means not searching.
    const QString q = normalizedQuery("  STAR ");
    // "Drama" is selected, yet none of the three matches belongs to it: while a search runs, the
    // chosen category is ignored.
    EXPECT_EQ(names(items, index.filter(q, "Drama", {}, SortMode::byDefault)),
              QStringList({"Star Wars", "Lone Star", "Stardust"}));
    // "Stardust" matches but belongs to the locked "Adult", so the search must not reveal it.
    EXPECT_EQ(names(items, index.filter(q, kAll, {"Adult"}, SortMode::byDefault)), QStringList({"Star Wars", "Lone Star"}));
    // By rating the matches are 8.1, 7.0 and 6.0; by added time, checked next, they are 500, 300
    // and 100. Both run from high to low.
    EXPECT_EQ(names(items, index.filter(q, kAll, {}, SortMode::rating)), QStringList({"Star Wars", "Stardust", "Lone Star"}));
    EXPECT_EQ(names(items, index.filter(q, kAll, {}, SortMode::recent)), QStringList({"Stardust", "Star Wars", "Lone Star"}));
    // Not searching: the category applies, the locked stay out.
    EXPECT_EQ(names(items, index.filter(normalizedQuery("   "), "Drama", {}, SortMode::byDefault)),
              QStringList({"Émile", "zed", "Nothing"}));
    EXPECT_EQ(names(items, index.filter("", kAll, {"Drama", "Adult"}, SortMode::byDefault)),
              QStringList({"Star Wars", "Lone Star"}));
    // UTF-16 code units: "é" sorts after "z".
    EXPECT_EQ(names(items, index.filter("", "Drama", {}, SortMode::az)), QStringList({"Nothing", "zed", "Émile"}));
    EXPECT_EQ(names(items, index.filter("", "Drama", {}, SortMode::za)), QStringList({"Émile", "zed", "Nothing"}));
    // The whole list unfiltered is the mode's order itself, and filtering never copies the items, so the
    // index stays the one of the screen's list.
    EXPECT_TRUE(index.filter("", kAll, {}, SortMode::byDefault).isSharedWith(index.order(SortMode::byDefault)));
    // The index recognises the list it was built from; a list that had been copied and changed
    // would need a new index.
    EXPECT_TRUE(index.isFor(items));
}

TEST(OtherSections, EighteenNameMatchesEachInLiveMoviesSeriesOrder) {
    EntryList live, films, series;
    for (int i = 0; i < 25; ++i)
        live.append(ofKind(Kind::live, QString("Sport %1").arg(i), i < 3 ? "Adult" : "Sports"));
    for (int i = 0; i < 4; ++i)
        films.append(ofKind(Kind::movie, QString("Sport film %1").arg(i), "Hidden"));
    series.append(ofKind(Kind::series, "Crime story", "Drama"));
    const Library lib(live, films, series);

    // All 25 channels match "sport". The first three are in the locked "Adult", which leaves 22,
    // more than a block holds, so the block is cut at kBlockLimit.
    const QList<OtherSectionBlock> fromSeries = otherSectionBlocks(Section::series, lib, "sport", {"Adult"});
    ASSERT_EQ(fromSeries.size(), 2);
    EXPECT_EQ(fromSeries[0].titleKey, "nav.live");
    EXPECT_EQ(fromSeries[0].entries.size(), kBlockLimit);
    EXPECT_EQ(fromSeries[0].entries.first().name(), "Sport 3"); // the locked ones are left out
    EXPECT_EQ(fromSeries[1].titleKey, "nav.movies");
    EXPECT_EQ(fromSeries[1].entries.size(), 4); // hidden categories are included here

    // With no film match but a channel match, only the Live TV block.
    const QList<OtherSectionBlock> fromMovies = otherSectionBlocks(Section::movies, lib, "sport 1", {});
    ASSERT_EQ(fromMovies.size(), 1);
    EXPECT_EQ(fromMovies[0].kind, Kind::live);
    // Favourites offer no blocks from other sections, and an empty query gives none anywhere.
    EXPECT_TRUE(otherSectionBlocks(Section::favorites, lib, "sport", {}).isEmpty());
    EXPECT_TRUE(otherSectionBlocks(Section::movies, lib, "", {}).isEmpty());
}

// ---- grid and keyboard

TEST(Grid, ColumnsKeepEveryTileWithinTheMaximumWidth) {
    // The result is the smallest number of columns that keeps a tile at 180 or less. With 16
    // between tiles, four columns cover 4 * 180 + 3 * 16 = 768; one pixel more would stretch the
    // tiles past 180, so 769 needs five.
    EXPECT_EQ(gridColumns(180, 180, 16), 1);
    EXPECT_EQ(gridColumns(181, 180, 16), 2);
    EXPECT_EQ(gridColumns(180 * 4 + 16 * 3, 180, 16), 4);
    EXPECT_EQ(gridColumns(180 * 4 + 16 * 3 + 1, 180, 16), 5);
    // A width of 0 still gives one column, so a caller can divide by the result.
    EXPECT_EQ(gridColumns(0, 180, 16), 1);
    EXPECT_EQ(densityFor("compact").maxTileWidth, 150);
    EXPECT_EQ(densityFor("compact").spacing, 12);
    EXPECT_EQ(densityFor("comfortable").maxTileWidth, 180);
    // An unknown density name gets the same spacing of 16 as the comfortable size, not an error.
    EXPECT_EQ(densityFor("anything").spacing, 16);
}

TEST(Grid, ArrowsStartAtTheFirstCardAndClampIntoRange) {
    struct Case {
        int focused, step, count, next;
    };
    // A focus of -1 means no card has it yet, and either direction then leads to card 0. Otherwise
    // the step is added and the sum clamped: 8 + 5 = 13 becomes 9 in a list of 10. A focus of 12
    // in a list of 5 lands on 4 both ways, since 13 and 11 are both past the end.
    for (const Case& c : {Case{-1, 1, 10, 0}, Case{-1, -5, 10, 0}, Case{3, 1, 10, 4}, Case{0, -1, 10, 0},
                          Case{8, 5, 10, 9}, Case{7, -5, 10, 2}, Case{12, 1, 5, 4}, Case{12, -1, 5, 4}})
        EXPECT_EQ(movedFocus(c.focused, c.step, c.count), c.next) << c.focused << " " << c.step << " " << c.count;
}

TEST(Badges, RatingShowsOneDecimal) {
    // A whole number keeps its ".0", and further digits are rounded, not cut: 7.46 gives 7.5.
    EXPECT_EQ(ratingText(8), "8.0");
    EXPECT_EQ(ratingText(7.46), "7.5");
}

TEST(Opening, LiveChannelPositionByAddress) {
    // Both channels named "B" get the same address from ofKind, so the search below has two
    // candidates and must return the first, at position 1.
    const EntryList live{ofKind(Kind::live, "A"), ofKind(Kind::live, "B"), ofKind(Kind::live, "B")};
    EXPECT_EQ(positionOfUrl(live, live[1].url()), 1);
    EXPECT_EQ(positionOfUrl(live, "http://elsewhere/x"), -1);
}
