#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <type_traits>

// One supported interface language.
struct AppLang {
    QString code; // ISO 639-1, lower case
    QString englishName;
    QString nativeName; // what the language controls show
    bool rightToLeft = false;

    // A locale with this language only: no country, no script.
    QLocale locale() const;
    // "assets/flags/<code>.svg"; the same path serves as ":/<path>" inside the program.
    QString flagAsset() const;
};

// The plural form a count takes in a language: "one" and "other" for English and German; French
// adds "many" for whole millions ("1 000 000 de …"); Arabic has all six. Other codes follow English.
QString pluralForm(const QString& code, qint64 count);

// The supported languages in menu order: English, German, French, Arabic.
const QList<AppLang>& appLangs();
// The language with exactly this code, English otherwise.
const AppLang& appLangFor(const QString& code);

// Localised texts of one language, looked up by dotted key ("nav.live"). A cheap value: make one
// wherever texts are needed. Missing languages and keys fall back to English, then to the key itself.
class Strings {
public:
    explicit Strings(QString code) : _code(std::move(code)) {}

    // The language of a locale; the default argument is the application locale.
    static Strings of(const QLocale& locale = QLocale());

    const QString& code() const { return _code; }

    QString t(const QString& key) const;
    // t(key) with "{0}", "{1}", … replaced in argument order; later arguments also replace
    // placeholders brought in by earlier ones, and placeholders without an argument stay.
    QString f(const QString& key, const QVariantList& args) const;
    template <typename... Args> QString f(const QString& key, const Args&... args) const {
        return f(key, QVariantList{toVariant(args)...});
    }

    // The text of a counted key in the form the count takes in this language, "{0}" replaced by the
    // count and "{1}", … by `args`. A counted key's table entry is an object of plural forms named
    // as in Unicode's plural rules ("zero", "one", "two", "few", "many", "other"); a form the
    // language lacks falls back to its "other". t() of a counted key gives its "other" form.
    QString n(const QString& key, qint64 count, const QVariantList& args = {}) const;

    // Substitution alone, for texts that do not come from the tables.
    static QString substitute(QString text, const QVariantList& args);

    // The language codes that have a table.
    static QStringList tableCodes();
    // The keys of one language's table in file order (empty for a code without a table).
    static QStringList keys(const QString& code);

private:
    template <typename T> static QVariant toVariant(const T& value) {
        if constexpr (std::is_convertible_v<T, QString>)
            return QVariant(QString(value));
        else
            return QVariant::fromValue(value);
    }

    QString _code;
};
