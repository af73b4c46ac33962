/*
 * Tests the program's texts from lookup to language choice: plain lookups, placeholders, plural
 * forms, the tables as a whole, and the list of languages offered. Parameterised tables hold the
 * single cases, each a language code or key with the text a user would see, read from the real
 * string tables. The table tests then hold every language against English, which is also what
 * lookups fall back to. Rewording a text used here therefore means changing its case as well.
 */
#include "core/i18n/strings.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The order counts too: the string tables and the list of languages are both compared with this
// list as it stands.
const QStringList kCodes = {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                            QStringLiteral("ar")};

// Keeps order and repeats: "{0} - {1}" gives "{0}", "{1}". Comparing two such lists therefore
// fails if a translation drops, adds or reorders a placeholder.
QStringList placeholders(const QString& text) {
    QStringList found;
    static const QRegularExpression pattern(QStringLiteral("\\{\\d+\\}"));
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

} // namespace

struct LookupCase {
    const char* code;
    const char* key;
    const char* expected;
};

class StringsLookup : public testing::TestWithParam<LookupCase> {};

// Covers both steps of the fallback: "es" has no table and gets the English text, and
// "settings.nope" is in no table and comes back unchanged. An empty key likewise gives an empty
// text.
TEST_P(StringsLookup, FallsBackToEnglishThenToTheKey) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(Strings(QString::fromUtf8(c.code)).t(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected));
}

// The expected texts hold characters outside ASCII, which is why the test reads them as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, StringsLookup,
    testing::Values(LookupCase{"fr", "nav.live", "TV en direct"}, LookupCase{"de", "nav.live", "Live-TV"},
                    LookupCase{"ar", "nav.live", "البث المباشر"}, LookupCase{"en", "nav.live", "Live TV"},
                    LookupCase{"es", "nav.live", "Live TV"}, LookupCase{"", "nav.live", "Live TV"},
                    LookupCase{"EN", "nav.live", "Live TV"},
                    LookupCase{"en", "settings.nope", "settings.nope"},
                    LookupCase{"ar", "settings.nope", "settings.nope"}, LookupCase{"es", "", ""},
                    LookupCase{"de", "settings.pinMust4", "PIN muss 4 Ziffern haben"},
                    LookupCase{"en", "login.noSubscription",
                               "Don’t have one? Tap “Contact us” below to get a subscription."}));

struct FormatCase {
    const char* key;
    QVariantList args;
    const char* expected;
};

class StringsFormat : public testing::TestWithParam<FormatCase> {};

// Arguments go in one after the other, each into the text the one before it left. For "lib.empty",
// the first argument "{1}" takes the place of {0}, and the second then replaces that {1} with
// "films", giving "No films here".
TEST_P(StringsFormat, ReplacesPlaceholdersInArgumentOrder) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(Strings(QStringLiteral("en")).f(QString::fromUtf8(c.key), c.args),
              QString::fromUtf8(c.expected));
}

// Further edges: an argument that contains its own placeholder is inserted once and not expanded
// again, a placeholder without an argument stays visible, and an argument without a placeholder is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, StringsFormat,
    testing::Values(FormatCase{"lib.failedTitle", {QStringLiteral("Movies")}, "Movies didn’t load"},
                    FormatCase{"settings.nHidden", {3}, "3 categories hidden."},
                    FormatCase{"settings.nHidden", {qint64(12345678901)}, "12345678901 categories hidden."},
                    FormatCase{"pl.deleteMsg",
                               {QStringLiteral("My {0}")},
                               "Delete \"My {0}\" and its local data (favorites, history, cache)?"},
                    FormatCase{"guide.next", {}, "Next: {0}"},
                    FormatCase{
                        "lib.empty", {QStringLiteral("{1}"), QStringLiteral("films")}, "No films here"},
                    FormatCase{"nav.live", {QStringLiteral("x")}, "Live TV"}));

TEST(StringsFormat, VariadicArgumentsOfAnyType) {
    const Strings de(QStringLiteral("de"));
    EXPECT_EQ(de.f(QStringLiteral("guide.next"), "Tagesschau"), QStringLiteral("Danach: Tagesschau"));
    EXPECT_EQ(de.f(QStringLiteral("settings.nHidden"), 7), QStringLiteral("7 Kategorien ausgeblendet."));
    // Every occurrence of a placeholder is filled, so {0} twice with 1 gives "11".
    EXPECT_EQ(Strings::substitute(QStringLiteral("{0}{0}-{1}"), {1, 2.5}), QStringLiteral("11-2.5"));
}

TEST(StringsTables, EveryLanguageHoldsEveryKeyInTheSameOrderWithItsPlaceholders) {
    ASSERT_EQ(Strings::tableCodes(), kCodes);
    const QStringList english = Strings::keys(QStringLiteral("en"));
    // The exact count, with the first and last key below, has to be changed along with the tables
    // when keys are added or removed.
    ASSERT_EQ(english.size(), 382);
    EXPECT_EQ(english.front(), QStringLiteral("common.cancel"));
    EXPECT_EQ(english.back(), QStringLiteral("player.langId"));
    for (const QString& code : kCodes) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(Strings::keys(code), english);
        const Strings strings(code);
        const Strings en(QStringLiteral("en"));
        for (const QString& key : english) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_FALSE(strings.t(key).isEmpty());
            // English sets the pattern, so a translation must use the same placeholders in the
            // same order, even where its grammar would prefer another.
            EXPECT_EQ(placeholders(strings.t(key)), placeholders(en.t(key)));
        }
    }
}

// Matching English is not enough for these: if every language lost or doubled the {0}, the
// comparison above would still pass.
TEST(StringsTables, KeysThatTakeOneArgumentHoldItExactlyOnce) {
    const QStringList oneArgument = {
        "lib.failedTitle",  "lib.empty",        "lib.emptySearch",          "guide.next",
        "pl.deleteMsg",     "settings.nHidden", "settings.parentalNLocked", "settings.updateAvailable",
        "settings.download"};
    for (const QString& code : kCodes) {
        for (const QString& key : oneArgument)
            EXPECT_EQ(Strings(code).t(key).count(QStringLiteral("{0}")), 1)
                << code.toStdString() << key.toStdString();
    }
}

// The form is the name of the variant inside a counted key, and the text is what that variant
// gives once the count is filled in.
struct PluralCase {
    const char* code;
    qint64 count;
    const char* form;
    const char* text; // of "dashboard.items"
};

class StringsPlural : public testing::TestWithParam<PluralCase> {};

// Checks the rule by itself and then the text it leads to, so a failure shows whether the form or
// the table is wrong. The sign does not matter, as -1 is "one" in English. A form may leave the
// number out: Arabic writes 0, 1 and 2 as words.
TEST_P(StringsPlural, PicksTheFormOfTheCountInEachLanguage) {
    const PluralCase& c = GetParam();
    const QString code = QString::fromUtf8(c.code);
    EXPECT_EQ(pluralForm(code, c.count), QString::fromUtf8(c.form));
    EXPECT_EQ(Strings(code).n(QStringLiteral("dashboard.items"), c.count), QString::fromUtf8(c.text));
}

// Arabic's forms turn on the last two digits: 103 is "few" like 3, 111 "many" like 11, 100 and 102
// fall to "other"; French counts 0 as singular and whole millions take "de".
INSTANTIATE_TEST_SUITE_P(
    Table, StringsPlural,
    testing::Values(PluralCase{"en", 0, "other", "0 items"}, PluralCase{"en", 1, "one", "1 item"},
                    PluralCase{"en", 300, "other", "300 items"}, PluralCase{"en", -1, "one", "-1 item"},
                    PluralCase{"de", 1, "one", "1 Eintrag"}, PluralCase{"de", 2, "other", "2 Einträge"},
                    PluralCase{"fr", 0, "one", "0 élément"}, PluralCase{"fr", 1, "one", "1 élément"},
                    PluralCase{"fr", 2, "other", "2 éléments"},
                    PluralCase{"fr", 1000000, "many", "1000000 d’éléments"},
                    PluralCase{"fr", 1000001, "other", "1000001 éléments"},
                    PluralCase{"ar", 0, "zero", "لا عناصر"}, PluralCase{"ar", 1, "one", "عنصر واحد"},
                    PluralCase{"ar", 2, "two", "عنصران"}, PluralCase{"ar", 3, "few", "3 عناصر"},
                    PluralCase{"ar", 10, "few", "10 عناصر"}, PluralCase{"ar", 11, "many", "11 عنصرًا"},
                    PluralCase{"ar", 99, "many", "99 عنصرًا"}, PluralCase{"ar", 100, "other", "100 عنصر"},
                    PluralCase{"ar", 102, "other", "102 عنصر"}, PluralCase{"ar", 103, "few", "103 عناصر"},
                    PluralCase{"ar", 111, "many", "111 عنصرًا"},
                    PluralCase{"es", 1, "one", "1 item"}, PluralCase{"es", 5, "other", "5 items"}));

TEST(StringsPlural, FallsBackLikeALookup) {
    const Strings ar(QStringLiteral("ar"));
    // German has no form "many": a French-style count there takes "other".
    EXPECT_EQ(Strings(QStringLiteral("de")).n(QStringLiteral("dashboard.items"), 1000000),
              QStringLiteral("1000000 Einträge"));
    // A plain key counts too, and extra arguments fill the later placeholders.
    EXPECT_EQ(ar.n(QStringLiteral("settings.nHidden"), 4), Strings(QStringLiteral("ar")).f("settings.nHidden", 4));
    // The count always takes {0}, so the list of further arguments starts at {1}: 7 goes first and
    // "21:00" second.
    EXPECT_EQ(Strings(QStringLiteral("en")).n(QStringLiteral("player.nextAt"), 7, {QStringLiteral("21:00")}),
              QStringLiteral("Next: 7 · 21:00"));
    // A key in no table comes back as itself, without the count.
    EXPECT_EQ(ar.n(QStringLiteral("nope.none"), 2), QStringLiteral("nope.none"));
    // Looked up without a count, a counted key gives its general form.
    EXPECT_EQ(Strings(QStringLiteral("fr")).t(QStringLiteral("dashboard.items")), QStringLiteral("{0} éléments"));
}

// Only the language of the locale matters, so French for Canada gives "fr". Hebrew has no table,
// yet code() still says "he" while its texts come from English.
TEST(StringsOf, TakesTheLanguageOfTheLocale) {
    EXPECT_EQ(Strings::of(QLocale(QLocale::French, QLocale::Canada)).code(), QStringLiteral("fr"));
    EXPECT_EQ(Strings::of(QLocale(QLocale::Arabic)).code(), QStringLiteral("ar"));
    EXPECT_EQ(Strings::of(QLocale(QLocale::Hebrew)).code(), QStringLiteral("he"));
    EXPECT_EQ(Strings::of(QLocale(QLocale::Hebrew)).t(QStringLiteral("nav.home")), QStringLiteral("Home"));
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow. The check in between is an EXPECT, which lets the last line run even when it fails.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(Strings::of().t(QStringLiteral("nav.home")), QStringLiteral("Startseite"));
    QLocale::setDefault(saved);
}

struct LangCase {
    const char* code;
    const char* expectedCode;
    const char* nativeName;
    bool rightToLeft;
};

class AppLangFor : public testing::TestWithParam<LangCase> {};

// Codes must match exactly: "ar-EG" and "De" both end up as English. The expected code is
// therefore a field of its own, apart from the code asked for.
TEST_P(AppLangFor, ComparesWholeCodesAndFallsBackToEnglish) {
    const LangCase& c = GetParam();
    const AppLang& lang = appLangFor(QString::fromUtf8(c.code));
    EXPECT_EQ(lang.code, QString::fromUtf8(c.expectedCode));
    EXPECT_EQ(lang.nativeName, QString::fromUtf8(c.nativeName));
    EXPECT_EQ(lang.rightToLeft, c.rightToLeft);
    // The path follows from the code, so a language "de" needs its flag at assets/flags/de.svg.
    EXPECT_EQ(lang.flagAsset(), QStringLiteral("assets/flags/") + lang.code + QStringLiteral(".svg"));
    EXPECT_EQ(lang.locale().language(), QLocale(lang.code).language());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppLangFor,
    testing::Values(LangCase{"en", "en", "English", false}, LangCase{"de", "de", "Deutsch", false},
                    LangCase{"fr", "fr", "Français", false}, LangCase{"ar", "ar", "العربية", true},
                    LangCase{"", "en", "English", false}, LangCase{"es", "en", "English", false},
                    LangCase{"ar-EG", "en", "English", false}, LangCase{"De", "en", "English", false}));

// The list of languages must name the same codes in the same order as the string tables, so a new
// language has to be added to both.
TEST(AppLangs, TableOrder) {
    QStringList codes;
    for (const AppLang& lang : appLangs())
        codes.append(lang.code);
    EXPECT_EQ(codes, kCodes);
    EXPECT_EQ(appLangFor(QStringLiteral("de")).englishName, QStringLiteral("German"));
}
