// Rules of the playlists and settings screens, as tables.
#include "core/i18n/strings.h"
#include "core/rules/playlists_rules.h"
#include "core/rules/settings_rules.h"

#include <gtest/gtest.h>

namespace {

const char* never = "never";

QString shown(const std::optional<QString>& date) {
    return date.value_or(QString::fromLatin1(never));
}

// Entries are named "item 0", "item 1" and so on in argument order, and one kind applies to the
// whole list. The groups are what the tests vary; an empty string stands for an entry without a
// group.
EntryList entries(std::initializer_list<const char*> groups, Kind kind = Kind::movie) {
    EntryList list;
    int i = 0;
    for (const char* group : groups) {
        EntryFields fields;
        fields.group = QString::fromUtf8(group);
        list.append(Entry(kind, QStringLiteral("item %1").arg(i++), QString(), fields));
    }
    return list;
}

} // namespace

// The text is optional so that a missing value (nullopt) and an empty one (QString()) can each
// have a row. The offset is in seconds east of UTC, so New York's winter time is -5 * 3600.
struct ExpiryCase {
    std::optional<QString> text;
    int offsetSeconds;
    const char* expected;
};

class FmtExpiry : public testing::TestWithParam<ExpiryCase> {};

TEST_P(FmtExpiry, LocalDateOrNever) {
    const ExpiryCase& c = GetParam();
    EXPECT_EQ(shown(fmtExpiry(c.text, QTimeZone(c.offsetSeconds))), QString::fromLatin1(c.expected));
}

// 1767225600 is midnight UTC on 2026-01-01. One hour east it is 01:00 on the same day, but five
// hours west it is still 19:00 on 2025-12-31, so the zone must be applied before the time is
// dropped. 86399 is the last second of the first epoch day. Zero, negative numbers, fractions and
// words all count as no expiry.
INSTANTIATE_TEST_SUITE_P(
    Table, FmtExpiry,
    testing::Values(ExpiryCase{QStringLiteral("1767225600"), 0, "2026-01-01"},
                    ExpiryCase{QStringLiteral("1767225600"), 3600, "2026-01-01"},
                    ExpiryCase{QStringLiteral("1767225600"), -5 * 3600, "2025-12-31"},
                    ExpiryCase{QStringLiteral("1772323200"), 0, "2026-03-01"},
                    ExpiryCase{QStringLiteral("86399"), 0, "1970-01-01"},
                    ExpiryCase{QStringLiteral("0"), 0, never}, ExpiryCase{QStringLiteral("-5"), 0, never},
                    ExpiryCase{QString(), 0, never}, ExpiryCase{std::nullopt, 0, never},
                    ExpiryCase{QStringLiteral("soon"), 0, never}, ExpiryCase{QStringLiteral("12.5"), 0, never},
                    ExpiryCase{QStringLiteral("null"), 0, never}));

// The expected date is worked out in the local zone as well, so the test holds on a machine in any
// time zone; a fixed "2026-01-01" would fail west of UTC.
TEST(FmtExpiry, UsesTheMachinesZoneByDefault) {
    const QDate local = QDateTime::fromSecsSinceEpoch(1767225600).date();
    EXPECT_EQ(fmtExpiry(QStringLiteral("1767225600")), local.toString(QStringLiteral("yyyy-MM-dd")));
}

// One stored number is checked against two separate lists of offered values, so the same input can
// give different texts for the interface scale and the subtitle size.
struct NearestCase {
    double stored;
    const char* uiScale;
    const char* subSize;
};

class NearestOffered : public testing::TestWithParam<NearestCase> {};

TEST_P(NearestOffered, PicksTheClosestAndTheLargerOnATie) {
    const NearestCase& c = GetParam();
    EXPECT_EQ(uiScaleValue(c.stored), QString::fromLatin1(c.uiScale));
    EXPECT_EQ(subSizeValue(c.stored), QString::fromLatin1(c.subSize));
}

INSTANTIATE_TEST_SUITE_P(Table, NearestOffered,
                         testing::Values(NearestCase{1.0, "1.0", "1.0"}, NearestCase{1.2, "1.15", "1.3"},
                                         NearestCase{1.225, "1.3", "1.3"}, NearestCase{0.5, "0.9", "0.8"},
                                         NearestCase{0.96, "1.0", "1.0"}, NearestCase{1.15, "1.15", "1.0"},
                                         NearestCase{9.0, "1.3", "1.6"}, NearestCase{0.9, "0.9", "1.0"},
                                         NearestCase{1.5, "1.3", "1.6"}));

TEST(NearestOffered, SubtitleBackground) {
    // The ties here are exact integers: 20 is midway between 0 and 40, 55 between 40 and 70, and
    // 85 between 70 and 100, and each goes up. One below a tie, 54, goes down to 40, and a
    // negative value ends at 0.
    const std::pair<int, const char*> cases[] = {{0, "0"},   {10, "0"},  {20, "40"},  {40, "40"}, {55, "70"},
                                                 {56, "70"}, {54, "40"}, {85, "100"}, {100, "100"}, {-30, "0"}};
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(subBackValue(stored), QString::fromLatin1(expected)) << stored;
}

// The number is compared with its alpha byte included, and anything that is not offered falls back
// to opaque white. The result keeps the "0x" prefix and upper-case digits.
TEST(SubColorValue, OfferedColoursOrWhite) {
    EXPECT_EQ(subColorValue(0xFF00E5FF), QStringLiteral("0xFF00E5FF"));
    EXPECT_EQ(subColorValue(0xFFFFEB3B), QStringLiteral("0xFFFFEB3B"));
    EXPECT_EQ(subColorValue(0xFF123456), QStringLiteral("0xFFFFFFFF"));
    EXPECT_EQ(subColorValue(0x00FFFFFF), QStringLiteral("0xFFFFFFFF"));
    // What the drop-down stores for cyan.
    EXPECT_EQ(QStringLiteral("0xFF00E5FF").mid(2).toUInt(nullptr, 16), 4278248959u);
}

// Names are ordered by falling entry count, and an empty group counts as "Uncategorized". The
// films alone give Action 3, Drama 2, Uncategorized 1. With the series added, Uncategorized has 1
// + 3 = 4 and moves to the front, while Kids comes last with 1.
TEST(GroupsOf, CountsOrdersAndCaps) {
    const EntryList films = entries({"Action", "Drama", "Action", "", "Drama", "Action"});
    const EntryList series = entries({"", "", "", "Kids"}, Kind::series);
    EXPECT_EQ(groupsOf(films), (QStringList{"Action", "Drama", "Uncategorized"}));
    EXPECT_EQ(groupsOf(films, series), (QStringList{"Uncategorized", "Action", "Drama", "Kids"}));
    EXPECT_TRUE(groupsOf({}).isEmpty());
    EXPECT_EQ(groupsOf(entries({"", ""})), QStringList{"Uncategorized"});

    // The smallest groups are appended first, so neither list order nor a cap applied before
    // sorting could pass. Of 250 groups the largest 200 stay, G249 down to G50, and G49 is the
    // first one cut.
    EntryList many;
    for (int i = 0; i < 250; ++i) {
        EntryFields fields;
        fields.group = QStringLiteral("G%1").arg(i);
        for (int n = 0; n <= i; ++n) // Gi has i + 1 entries
            many.append(Entry(Kind::live, QStringLiteral("x"), QString(), fields));
    }
    const QStringList capped = groupsOf(many);
    ASSERT_EQ(capped.size(), kMaxCategoryNames);
    EXPECT_EQ(capped.front(), QStringLiteral("G249"));
    EXPECT_EQ(capped.back(), QStringLiteral("G50"));
    EXPECT_FALSE(capped.contains(QStringLiteral("G49")));
}

// The query is trimmed and case is ignored on both sides, so "  SPORT " also finds "eSports" in
// the middle of a word. A query of spaces only is the same as none and returns the full list.
TEST(FilterCategories, TrimmedCaseInsensitiveSubstringInListOrder) {
    const QStringList names{"Sports HD", "News", "UK sport", "Kids", "eSports"};
    EXPECT_EQ(filterCategories(names, QStringLiteral("  SPORT ")), (QStringList{"Sports HD", "UK sport", "eSports"}));
    EXPECT_EQ(filterCategories(names, QStringLiteral("   ")), names);
    EXPECT_TRUE(filterCategories(names, QStringLiteral("weather")).isEmpty());
}

// The stored list holds "B" twice. Each change to it also removes repeats, and switching "B" off
// must remove both copies, or the category would stay on. Switching on a present name or off an
// absent one adds nothing.
TEST(ToggledCategory, ReadsTheListAsASetAndKeepsFirstOrder) {
    const QStringList stored{"B", "A", "B"};
    EXPECT_EQ(toggledCategory(stored, QStringLiteral("C"), true), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(toggledCategory(stored, QStringLiteral("A"), true), (QStringList{"B", "A"}));
    EXPECT_EQ(toggledCategory(stored, QStringLiteral("B"), false), QStringList{"A"});
    EXPECT_EQ(toggledCategory({}, QStringLiteral("X"), false), QStringList{});
    EXPECT_EQ(distinctCount(stored), 2);
}

TEST(Summaries, HiddenAndParentalTexts) {
    const Strings en(QStringLiteral("en"));
    EXPECT_EQ(hiddenSummary(en, 0), QStringLiteral("All categories visible."));
    EXPECT_EQ(hiddenSummary(en, 1), QStringLiteral("1 category hidden."));
    EXPECT_EQ(hiddenSummary(en, 5), QStringLiteral("5 categories hidden."));
    // Without a PIN the count of locked categories is ignored: three are passed here and the
    // prompt to set a PIN still wins.
    EXPECT_EQ(parentalStatus(en, false, 3), QStringLiteral("Set a PIN to lock categories behind it."));
    EXPECT_EQ(parentalStatus(en, true, 0), QStringLiteral("PIN set. No categories locked yet."));
    EXPECT_EQ(parentalStatus(en, true, 1), QStringLiteral("PIN set. 1 category locked."));
    EXPECT_EQ(parentalStatus(en, true, 4), QStringLiteral("PIN set. 4 categories locked."));
}

TEST(IsValidPin, FourDecimalDigitsOnly) {
    for (const char* good : {"0000", "1234", "9870"})
        EXPECT_TRUE(isValidPin(QString::fromLatin1(good))) << good;
    // " 123" has four characters but is not trimmed into shape. The last value is four
    // Arabic-Indic digits, which Unicode-aware digit tests such as QChar::isDigit accept, so the
    // rule has to be limited to 0 to 9. It needs fromUtf8, as the text is not Latin-1.
    for (const char* bad : {"", "12", "123", "12345", "12a4", " 123", "١٢٣٤"})
        EXPECT_FALSE(isValidPin(QString::fromUtf8(bad))) << bad;
}

TEST(CountryChoices, TableOrder) {
    const auto& table = countryChoices();
    // The size is asserted first because front(), back() and table[12] below need a filled table.
    // Adding or moving a country means updating these positions.
    ASSERT_EQ(table.size(), 26);
    EXPECT_STREQ(table.front().code, "US");
    EXPECT_STREQ(table[12].code, "ARAB");
    EXPECT_STREQ(table[12].name, "Arabic");
    EXPECT_STREQ(table.back().code, "AU");
}

// The mask is eight bullets whatever the key's length, so it does not reveal the length. A
// three-character key shows no tail, since the last four characters would be the whole key. An
// empty key stays empty, which keeps "not set" distinguishable.
TEST(MaskedKey, ShowsAtMostTheTail) {
    EXPECT_EQ(maskedKey(QString()), QString());
    EXPECT_EQ(maskedKey(QStringLiteral("abc")), QString(8, QChar(0x2022)));
    EXPECT_EQ(maskedKey(QStringLiteral("0123456789abcdef")), QString(8, QChar(0x2022)) + QStringLiteral("cdef"));
}

// Matching ignores case, and an empty or unknown status counts as active, so a provider's
// unfamiliar wording does not mark an account as expired or blocked.
TEST(AccountStatus, PillOfAStatusText) {
    const std::pair<const char*, AccountStatus> cases[] = {
        {"Active", AccountStatus::active},   {"", AccountStatus::active},
        {"whatever", AccountStatus::active}, {"EXPIRED", AccountStatus::expired},
        {"banned", AccountStatus::blocked},  {"Blocked", AccountStatus::blocked},
        {"disabled", AccountStatus::blocked}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(accountStatusOf(QString::fromLatin1(text)), expected) << text;
    EXPECT_EQ(accountStatusKey(AccountStatus::expired), QStringLiteral("status.expired"));
}

TEST(IsPlaylistAddress, HttpOrHttpsWithAHost) {
    for (const char* good : {"http://example.com/list.m3u", "HTTPS://example.com/get.php?username=a&password=b",
                             " http://127.0.0.1:8080/x.m3u "})
        EXPECT_TRUE(isPlaylistAddress(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "example.com/list.m3u", "file:///etc/passwd", "ftp://example.com/list.m3u",
                            "http://", "javascript:alert(1)", "http:///path"})
        EXPECT_FALSE(isPlaylistAddress(QString::fromLatin1(bad))) << bad;
}
