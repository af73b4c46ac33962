/*
 * Maps two- and three-letter language codes to an English name and a string-table key, and uses
 * that map to label audio and subtitle tracks. One hash table, built on first use and not changed
 * afterwards, serves the lookups. Its keys are lower case, so track tags are trimmed and lowered
 * before they are looked up, while languageName() expects that to be done already.
 */
#include "core/i18n/lang.h"

#include <QHash>
#include <QRegularExpression>

namespace {

struct LanguageCodes {
    const char* name;
    const char* key; // the name in the string tables
    std::initializer_list<const char*> codes;
};

struct Language {
    QString name;
    QString key;
};

// Flattens the rows into one entry per code, so "ger", "deu" and "de" lead to the same language. A
// code must not stand in two rows, as the later insert would replace the earlier one.
const QHash<QString, Language>& languageTable() {
    static const QHash<QString, Language> table = [] {
        const LanguageCodes rows[] = {
            {"English", "player.langEn", {"eng", "en"}},
            {"German", "player.langDe", {"ger", "deu", "de"}},
            {"French", "player.langFr", {"fre", "fra", "fr"}},
            {"Italian", "player.langIt", {"ita", "it"}},
            {"Spanish", "player.langEs", {"spa", "es"}},
            {"Portuguese", "player.langPt", {"por", "pt"}},
            {"Russian", "player.langRu", {"rus", "ru"}},
            {"Arabic", "player.langAr", {"ara", "ar"}},
            {"Turkish", "player.langTr", {"tur", "tr"}},
            {"Dutch", "player.langNl", {"nld", "dut", "nl"}},
            {"Polish", "player.langPl", {"pol", "pl"}},
            {"Swedish", "player.langSv", {"swe", "sv"}},
            {"Norwegian", "player.langNo", {"nor", "no"}},
            {"Danish", "player.langDa", {"dan", "da"}},
            {"Finnish", "player.langFi", {"fin", "fi"}},
            {"Hindi", "player.langHi", {"hin", "hi"}},
            {"Japanese", "player.langJa", {"jpn", "ja"}},
            {"Korean", "player.langKo", {"kor", "ko"}},
            {"Chinese", "player.langZh", {"chi", "zho", "zh"}},
            {"Romanian", "player.langRo", {"ron", "rum", "ro"}},
            {"Greek", "player.langEl", {"ell", "gre", "el"}},
            {"Czech", "player.langCs", {"ces", "cze", "cs"}},
            {"Hungarian", "player.langHu", {"hun", "hu"}},
            {"Hebrew", "player.langHe", {"heb", "he"}},
            {"Ukrainian", "player.langUk", {"ukr", "uk"}},
            {"Persian", "player.langFa", {"fas", "per", "fa"}},
            {"Thai", "player.langTh", {"tha", "th"}},
            {"Vietnamese", "player.langVi", {"vie", "vi"}},
            {"Indonesian", "player.langId", {"ind", "id"}},
        };
        QHash<QString, Language> out;
        for (const LanguageCodes& row : rows)
            for (const char* code : row.codes)
                out.insert(QLatin1String(code), {QLatin1String(row.name), QLatin1String(row.key)});
        return out;
    }();
    return table;
}

// Titles that providers put on tracks instead of saying anything (Track 2, SUBS_04, und).
bool isPlaceholderTitle(const QString& title) {
    // Anchored at both ends: the word must be the whole title, apart from separators and a closing
    // number. "Track 2" matches, "Audio Commentary" does not.
    static const QRegularExpression placeholder(
        QStringLiteral(R"(^(audio|subtitle|subtitles|sub|subs|cc|track|stream|und|unknown|default|none)[_\s#:-]*\d*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return placeholder.match(title).hasMatch();
}

} // namespace

std::optional<QString> languageName(const QString& code) {
    const auto it = languageTable().constFind(code);
    if (it == languageTable().constEnd())
        return std::nullopt;
    return it->name;
}

QStringList languageCodesLike(const QString& code) {
    const QString lower = code.trimmed().toLower();
    const std::optional<QString> name = languageName(lower);
    // An unknown code comes back alone, trimmed and lowered; an empty one gives an empty list.
    if (!name)
        return lower.isEmpty() ? QStringList() : QStringList{lower};
    // The given form first, then the others in a fixed order.
    QStringList codes{lower};
    QStringList others;
    for (auto it = languageTable().constBegin(); it != languageTable().constEnd(); ++it) {
        // Codes belong together when their English names are equal, so each row needs a name of
        // its own.
        if (it->name == *name && it.key() != lower)
            others.append(it.key());
    }
    // QHash iterates in no fixed order, hence the sort: " GER " gives ger, de, deu.
    others.sort();
    return codes + others;
}

int knownLanguageCodeCount() { return int(languageTable().size()); }

QString trackLabel(int index, const std::optional<QString>& language, const std::optional<QString>& title,
                   const QString& numbered, const Strings& s) {
    const QString code = language.value_or(QString()).trimmed().toLower();
    // "und" is the standard code for an undetermined language. It counts as no code at all, so it
    // is not shown as "UND" further down either.
    const bool meaningfulCode = !code.isEmpty() && code != QStringLiteral("und");
    if (meaningfulCode) {
        const auto known = languageTable().constFind(code);
        if (known != languageTable().constEnd())
            return s.t(known->key);
    }
    const QString t = title.value_or(QString()).trimmed();
    // A real title beats an unknown code: "xyz" with the title "Stereo mix" gives "Stereo mix",
    // but with the title "Track 2" it gives "XYZ".
    if (!t.isEmpty() && !isPlaceholderTitle(t))
        return t;
    if (meaningfulCode)
        return code.toUpper();
    // The index counts from zero and the menu from one: index 0 gives "Audio 1" for "Audio" and
    // "Track 1" for "Track {0}".
    const QString number = QString::number(index + 1);
    if (numbered.contains(QStringLiteral("{0}")))
        return QString(numbered).replace(QStringLiteral("{0}"), number);
    return numbered + QLatin1Char(' ') + number;
}
