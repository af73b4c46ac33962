/*
 * Reads the translation tables from JSON resources and answers text lookups from them, falling
 * back to English and finally to the key itself. The tables are loaded together at the first
 * lookup and kept until the process ends, so later lookups touch no files. Counted texts first
 * choose a form by the language's plural rule and then have their numbers filled in. A language
 * whose table cannot be opened or parsed is left out, and its lookups read English.
 */
#include "core/i18n/strings.h"

#include "core/platform/log.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <optional>

// Outside any namespace: the macro declares a global function.
static void initTranslationResources() {
    // Resources in a static library may not get registered by themselves, so this has to run
    // before the first ":/i18n" file is opened.
    Q_INIT_RESOURCE(i18n);
}

namespace {

struct Table {
    QHash<QString, QString> texts;
    // Counted keys: form name -> text.
    QHash<QString, QHash<QString, QString>> forms;
    QStringList order;
};

// QJsonObject sorts its keys; the file order is what a translator sees, so it is read off the text in
// one pass (a key opens its line). Keys found no other way follow in the object's order.
QStringList keysInFileOrder(const QJsonObject& object, const QByteArray& raw) {
    QStringList keys;
    keys.reserve(object.size());
    QSet<QString> seen;
    for (const QByteArray& line : raw.split('\n')) {
        const QByteArray text = line.trimmed();
        // Finds the quote and colon that close a key: for a line starting "app.ok": the index is
        // 7, and mid(1, 6) yields app.ok. An index of −1 or 1 means no key or an empty one.
        const qsizetype end = text.indexOf("\":");
        if (!text.startsWith('"') || end <= 1)
            continue;
        const QString key = QString::fromUtf8(text.mid(1, end - 1));
        // Form names inside a counted entry open lines as well; the test against the object drops
        // those that are not top-level keys.
        if (object.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    // Picks up keys the line scan misses, such as a second one on the same line or one written
    // with escapes, so no key is lost.
    for (const QString& key : object.keys()) {
        if (!seen.contains(key))
            keys.append(key);
    }
    return keys;
}

QHash<QString, Table> loadTables() {
    initTranslationResources();
    QHash<QString, Table> tables;
    for (const AppLang& lang : appLangs()) {
        QFile file(QStringLiteral(":/i18n/%1.json").arg(lang.code));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray raw = file.readAll();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            Log::write(
                QStringLiteral("translation table %1 unreadable: %2").arg(lang.code, error.errorString()));
            continue;
        }
        Table table;
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isObject()) {
                const QJsonObject forms = it.value().toObject();
                QHash<QString, QString>& own = table.forms[it.key()];
                for (auto form = forms.begin(); form != forms.end(); ++form)
                    own.insert(form.key(), form.value().toString());
                // Counted keys also get a plain text, their "other" form, so t() can find them.
                table.texts.insert(it.key(), own.value(QStringLiteral("other")));
            } else {
                table.texts.insert(it.key(), it.value().toString());
            }
        }
        table.order = keysInFileOrder(object, raw);
        tables.insert(lang.code, std::move(table));
    }
    return tables;
}

const QHash<QString, Table>& tables() {
    static const QHash<QString, Table> loaded = loadTables();
    return loaded;
}

const QString kEnglish = QStringLiteral("en");

} // namespace

QLocale AppLang::locale() const {
    return QLocale(code);
}

QString AppLang::flagAsset() const {
    return QStringLiteral("assets/flags/") + code + QStringLiteral(".svg");
}

const QList<AppLang>& appLangs() {
    static const QList<AppLang> langs = {
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"), false},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("Deutsch"), false},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("Français"), false},
        {QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("العربية"), true},
    };
    return langs;
}

const AppLang& appLangFor(const QString& code) {
    for (const AppLang& lang : appLangs()) {
        if (lang.code == code)
            return lang;
    }
    // An unknown code gets the first entry, so English has to stay at the front and the list must
    // not be empty.
    return appLangs().front();
}

Strings Strings::of(const QLocale& locale) {
    // Only the language counts: de_AT and de_DE both become "de".
    return Strings(QLocale::languageToCode(locale.language(), QLocale::ISO639Part1));
}

QString Strings::t(const QString& key) const {
    const auto& all = tables();
    // Two fallbacks follow. A language without a table switches to English at once; a table that
    // merely lacks the key leads to the second lookup below.
    auto table = all.constFind(_code);
    if (table == all.constEnd())
        table = all.constFind(kEnglish);
    if (table != all.constEnd()) {
        const auto text = table->texts.constFind(key);
        if (text != table->texts.constEnd())
            return *text;
    }
    const auto english = all.constFind(kEnglish);
    if (english != all.constEnd()) {
        const auto text = english->texts.constFind(key);
        if (text != english->texts.constEnd())
            return *text;
    }
    // Returning the key makes a missing text visible on screen instead of leaving a blank.
    return key;
}

QString pluralForm(const QString& code, qint64 count) {
    // The sign is dropped, so −1 takes the same form as 1.
    const qint64 n = count < 0 ? -count : count;
    if (code == QLatin1String("ar")) {
        // Arabic goes by the last two digits beyond 2: 103 leaves 3 and is "few", 111 leaves 11
        // and is "many", while 100 to 102 leave 0 to 2 and are "other".
        const qint64 hundreds = n % 100;
        if (n == 0)
            return QStringLiteral("zero");
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        if (hundreds >= 3 && hundreds <= 10)
            return QStringLiteral("few");
        if (hundreds >= 11)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    if (code == QLatin1String("fr")) {
        // Zero is settled here as singular; it would otherwise pass the test for whole millions.
        // 2000000 gives "many", 2500000 gives "other".
        if (n <= 1)
            return QStringLiteral("one");
        if (n % 1000000 == 0)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

QString Strings::n(const QString& key, qint64 count, const QVariantList& args) const {
    const auto& all = tables();
    // The plural rule follows the table that supplies the text, not the language asked for, so
    // English forms are chosen by the English rule. Nothing is returned only when the table or the
    // key is absent.
    const auto pick = [&](const QString& code) -> std::optional<QString> {
        const auto table = all.constFind(code);
        if (table == all.constEnd())
            return std::nullopt;
        const auto forms = table->forms.constFind(key);
        if (forms == table->forms.constEnd())
            return std::nullopt;
        const auto form = forms->constFind(pluralForm(code, count));
        if (form != forms->constEnd())
            return *form;
        // A table may leave out a form its rule asks for; "other" then stands in.
        return forms->value(QStringLiteral("other"));
    };
    const QString code = all.contains(_code) ? _code : kEnglish;
    // Tries the own table, then English, then t() for a key that has plain text and no forms.
    const QString text = pick(code).value_or(pick(kEnglish).value_or(t(key)));
    // The count goes in front, so {0} is the count and the caller's values start at {1}: count 3
    // with "Kids" turns "{0} in {1}" into "3 in Kids".
    return substitute(text, QVariantList{count} + args);
}

QString Strings::f(const QString& key, const QVariantList& args) const {
    return substitute(t(key), args);
}

QString Strings::substitute(QString text, const QVariantList& args) {
    // A placeholder may occur several times or not at all; one with a number beyond the arguments
    // stays as written.
    for (qsizetype i = 0; i < args.size(); ++i)
        text.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), args.at(i).toString());
    return text;
}

QStringList Strings::tableCodes() {
    QStringList codes;
    for (const AppLang& lang : appLangs()) {
        // Lists only languages whose table was loaded, in the order of appLangs().
        if (tables().contains(lang.code))
            codes.append(lang.code);
    }
    return codes;
}

QStringList Strings::keys(const QString& code) {
    // A code without a table gives an empty list, as value() then returns a default Table.
    return tables().value(code).order;
}
