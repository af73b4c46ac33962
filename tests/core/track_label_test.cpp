/*
 * Pins how an audio or subtitle track gets its label from a language code, a title and a fallback
 * text. One table runs trackLabel over the choice between the three, from known codes down to
 * blank input. The second test walks a list of language codes, checks that languageName and
 * trackLabel agree on each, and repeats the label with Strings of other languages. It counts the
 * codes as it goes, so the final comparison also catches a code the list does not know.
 */
#include "core/i18n/lang.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The index counts from 0 while the label counts from 1, so index 1 without a usable code or title
// becomes "Audio 2". An absent text and a blank one are separate cases with the same outcome.
struct LabelCase {
    int index;
    std::optional<QString> language;
    std::optional<QString> title;
    // Empty means the call leaves this argument out, so those rows also test its default, which
    // must yield "Audio".
    QString kind;
    QString expected;
};

class TrackLabelTable : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TrackLabelTable, Label) {
    const LabelCase& c = GetParam();
    const QString label = c.kind.isEmpty() ? trackLabel(c.index, c.language, c.title)
                                           : trackLabel(c.index, c.language, c.title, c.kind);
    EXPECT_EQ(label, c.expected);
}

// Converts to an empty optional for either text, which keeps the rows below short.
const std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackLabelTable,
    ::testing::Values(
        // A known code wins over any title, trimmed and in any case.
        LabelCase{0, " EN ", "Director's commentary", {}, "English"},
        LabelCase{0, "fra", "Français (forced)", {}, "French"},
        LabelCase{3, "GER", none, "Subtitle", "German"},
        LabelCase{0, "zho", none, {}, "Chinese"},
        LabelCase{0, "per", none, {}, "Persian"},
        // "und" and unknown codes give way to a real title.
        LabelCase{0, "und", "Director's commentary", {}, "Director's commentary"},
        LabelCase{0, "tgl", "  Commentary  ", {}, "Commentary"},
        LabelCase{0, none, "Track 2 (AC3)", {}, "Track 2 (AC3)"},
        // Placeholder titles count as nothing.
        LabelCase{1, "und", "Track 2", {}, "Audio 2"},
        LabelCase{1, "und", "Track 2", "Subtitle", "Subtitle 2"},
        LabelCase{0, "kur", "sub", {}, "KUR"},
        LabelCase{0, " tgl ", "SUBS_04", {}, "TGL"},
        LabelCase{2, none, "stream#3", {}, "Audio 3"},
        LabelCase{0, none, "CC", "Subtitle", "Subtitle 1"},
        LabelCase{0, none, "UND", {}, "Audio 1"},
        LabelCase{0, none, "Audio", {}, "Audio 1"},
        LabelCase{0, none, "unknown: 7", {}, "Audio 1"},
        LabelCase{0, none, "default-", {}, "Audio 1"},
        // Absent and blank texts.
        LabelCase{0, none, none, {}, "Audio 1"},
        LabelCase{4, "", "   ", "Subtitle", "Subtitle 5"},
        LabelCase{0, "  ", "\t", {}, "Audio 1"},
        // A language's own fallback puts the number where its grammar wants it.
        LabelCase{1, none, "CC", "المسار الصوتي {0}", "المسار الصوتي 2"},
        LabelCase{0, none, none, "Piste {0} (audio)", "Piste 1 (audio)"}));

TEST(LanguageTable, EveryCodeNamesItsLanguage) {
    const std::pair<const char*, const char*> table[] = {
        {"English", "eng en"},     {"German", "ger deu de"},   {"French", "fre fra fr"},  {"Italian", "ita it"},
        {"Spanish", "spa es"},     {"Portuguese", "por pt"},   {"Russian", "rus ru"},     {"Arabic", "ara ar"},
        {"Turkish", "tur tr"},     {"Dutch", "nld dut nl"},    {"Polish", "pol pl"},      {"Swedish", "swe sv"},
        {"Norwegian", "nor no"},   {"Danish", "dan da"},       {"Finnish", "fin fi"},     {"Hindi", "hin hi"},
        {"Japanese", "jpn ja"},    {"Korean", "kor ko"},       {"Chinese", "chi zho zh"}, {"Romanian", "ron rum ro"},
        {"Greek", "ell gre el"},   {"Czech", "ces cze cs"},    {"Hungarian", "hun hu"},   {"Hebrew", "heb he"},
        {"Ukrainian", "ukr uk"},   {"Persian", "fas per fa"},  {"Thai", "tha th"},        {"Vietnamese", "vie vi"},
        {"Indonesian", "ind id"}};
    int codes = 0;
    for (const auto& [name, list] : table) {
        // Each entry lists its codes separated by single spaces; "ger deu de" gives three lookups
        // that must all name German.
        for (const QString& code : QString::fromLatin1(list).split(QLatin1Char(' '))) {
            EXPECT_EQ(languageName(code), QString::fromLatin1(name)) << code.toStdString();
            // A track's label names its language in the viewer's own.
            EXPECT_EQ(trackLabel(0, code, std::nullopt), QString::fromLatin1(name)) << code.toStdString();
            for (const char* viewer : {"de", "fr", "ar"}) {
                const QString label = trackLabel(0, code, std::nullopt, QStringLiteral("Audio"), Strings(viewer));
                // Three signs of a missing translation: no text, a dot (a key that is not found
                // comes back as itself, and keys hold a dot), or the code in capitals, which is
                // how an unknown code such as "kur" is shown.
                EXPECT_FALSE(label.isEmpty() || label.contains(QLatin1Char('.')) || label == code.toUpper())
                    << viewer << " " << code.toStdString() << " " << label.toStdString();
            }
            ++codes;
        }
    }
    // Index 2 would give "Tonspur 3" if the fallback were used; a known code or a real title must
    // win before it comes to that.
    const auto german = [](const char* code) {
        return trackLabel(2, QString::fromLatin1(code), QStringLiteral("Commentary"), QStringLiteral("Tonspur {0}"),
                          Strings(QStringLiteral("de")));
    };
    EXPECT_EQ(german("fre"), QStringLiteral("Französisch"));
    EXPECT_EQ(german("und"), QStringLiteral("Commentary"));
    EXPECT_EQ(trackLabel(1, QStringLiteral("ara"), std::nullopt, QStringLiteral("Audio"), Strings(QStringLiteral("ar"))),
              QStringLiteral("العربية"));
    // Every listed code was found above and none is listed twice, so equal counts mean both sides
    // hold the same codes. A new code has to be added to this list too.
    EXPECT_EQ(knownLanguageCodeCount(), codes) << "no code beyond the table";
    // trackLabel accepts " EN " and "GER", so trimming and lowering belong before this lookup, not
    // in it.
    EXPECT_EQ(languageName(QStringLiteral("ENG")), std::nullopt) << "lookup expects lower case";
    EXPECT_EQ(languageName(QStringLiteral("und")), std::nullopt);
}

} // namespace
