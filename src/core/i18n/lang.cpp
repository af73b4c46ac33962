#include "core/i18n/lang.h"

#include <QHash>
#include <QRegularExpression>

namespace {

struct LanguageCodes {
    const char* name;
    std::initializer_list<const char*> codes;
};

const QHash<QString, QString>& languageTable() {
    static const QHash<QString, QString> table = [] {
        const LanguageCodes rows[] = {
            {"English", {"eng", "en"}},
            {"German", {"ger", "deu", "de"}},
            {"French", {"fre", "fra", "fr"}},
            {"Italian", {"ita", "it"}},
            {"Spanish", {"spa", "es"}},
            {"Portuguese", {"por", "pt"}},
            {"Russian", {"rus", "ru"}},
            {"Arabic", {"ara", "ar"}},
            {"Turkish", {"tur", "tr"}},
            {"Dutch", {"nld", "dut", "nl"}},
            {"Polish", {"pol", "pl"}},
            {"Swedish", {"swe", "sv"}},
            {"Norwegian", {"nor", "no"}},
            {"Danish", {"dan", "da"}},
            {"Finnish", {"fin", "fi"}},
            {"Hindi", {"hin", "hi"}},
            {"Japanese", {"jpn", "ja"}},
            {"Korean", {"kor", "ko"}},
            {"Chinese", {"chi", "zho", "zh"}},
            {"Romanian", {"ron", "rum", "ro"}},
            {"Greek", {"ell", "gre", "el"}},
            {"Czech", {"ces", "cze", "cs"}},
            {"Hungarian", {"hun", "hu"}},
            {"Hebrew", {"heb", "he"}},
            {"Ukrainian", {"ukr", "uk"}},
            {"Persian", {"fas", "per", "fa"}},
            {"Thai", {"tha", "th"}},
            {"Vietnamese", {"vie", "vi"}},
            {"Indonesian", {"ind", "id"}},
        };
        QHash<QString, QString> out;
        for (const LanguageCodes& row : rows)
            for (const char* code : row.codes)
                out.insert(QLatin1String(code), QLatin1String(row.name));
        return out;
    }();
    return table;
}

// Titles that providers put on tracks instead of saying anything (Track 2, SUBS_04, und).
bool isPlaceholderTitle(const QString& title) {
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
    return *it;
}

QStringList languageCodesLike(const QString& code) {
    const QString lower = code.trimmed().toLower();
    const std::optional<QString> name = languageName(lower);
    if (!name)
        return lower.isEmpty() ? QStringList() : QStringList{lower};
    // The given form first, then the others in a fixed order.
    QStringList codes{lower};
    QStringList others;
    for (auto it = languageTable().constBegin(); it != languageTable().constEnd(); ++it) {
        if (*it == *name && it.key() != lower)
            others.append(it.key());
    }
    others.sort();
    return codes + others;
}

int knownLanguageCodeCount() { return int(languageTable().size()); }

QString trackLabel(int index, const std::optional<QString>& language, const std::optional<QString>& title,
                   const QString& numbered) {
    const QString code = language.value_or(QString()).trimmed().toLower();
    const bool meaningfulCode = !code.isEmpty() && code != QStringLiteral("und");
    if (meaningfulCode) {
        if (std::optional<QString> name = languageName(code))
            return *name;
    }
    const QString t = title.value_or(QString()).trimmed();
    if (!t.isEmpty() && !isPlaceholderTitle(t))
        return t;
    if (meaningfulCode)
        return code.toUpper();
    const QString number = QString::number(index + 1);
    if (numbered.contains(QStringLiteral("{0}")))
        return QString(numbered).replace(QStringLiteral("{0}"), number);
    return numbered + QLatin1Char(' ') + number;
}
