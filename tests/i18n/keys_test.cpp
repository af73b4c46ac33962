// The string tables and the code agree: every language holds every key once, every key is named by the
// code, and every key the code names is in the tables.
#include "core/i18n/strings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Set by the build, so the files are found whatever directory the test runs in.
const QString kRoot = QStringLiteral(KESTROVA_SOURCE_DIR);

// A file that cannot be opened reads as empty, so callers check that they found something before
// they trust an empty result.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys of a table file as written, duplicates included (a JSON object keeps only the last).
QStringList keysAsWritten(const QByteArray& raw) {
    // A key has a dot; the forms of a counted key ("one", "other") have none.
    static const QRegularExpression key(QStringLiteral("^\\s*\"([^\".]+\\.[^\"]+)\"\\s*:"),
                                        QRegularExpression::MultilineOption);
    // The pattern is tied to the start of a line, so a table has to put each key on its own line
    // to be seen here.
    QStringList keys;
    for (auto it = key.globalMatch(QString::fromUtf8(raw)); it.hasNext();)
        keys.append(it.next().captured(1));
    return keys;
}

// Lists every occurrence after the first, so a key written three times appears twice.
QStringList duplicatesIn(const QStringList& keys) {
    QSet<QString> seen;
    QStringList twice;
    for (const QString& key : keys)
        if (seen.contains(key))
            twice.append(key);
        else
            seen.insert(key);
    return twice;
}

// Keys named by `source` as whole literals ("nav.live"), in the groups the tables use.
QSet<QString> keysNamedIn(const QString& source, const QSet<QString>& groups) {
    // The quotes on both sides and the single dot are part of the match, so a key put together
    // from pieces is not found. Code has to spell its keys in full.
    static const QRegularExpression literal(QStringLiteral("\"([a-z][A-Za-z]*)\\.([A-Za-z0-9]+)\""));
    QSet<QString> named;
    for (auto it = literal.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (groups.contains(m.captured(1)))
            named.insert(m.captured(0).mid(1).chopped(1));
    }
    return named;
}

QSet<QString> groupsOf(const QStringList& keys) {
    // The group is the part before the first dot: "settings.nHidden" belongs to "settings".
    QSet<QString> groups;
    for (const QString& key : keys)
        groups.insert(key.section(QLatin1Char('.'), 0, 0));
    return groups;
}

} // namespace

// The tests below pass when the helpers report nothing, so a helper that never found anything
// would go unnoticed without this one.
TEST(StringKeys, FindsTheFaultsItLooksFor) {
    EXPECT_EQ(duplicatesIn(keysAsWritten("{\n  \"a.b\": \"x\",\n  \"a.c\": \"y\",\n  \"a.b\": \"z\"\n}")),
              QStringList{"a.b"});
    // The value contains text that looks like a key and a colon, but it does not open a line and
    // must not count.
    EXPECT_EQ(keysAsWritten("{\n  \"a.b\": \"see \\\"c.d\\\": here\"\n}"), QStringList{"a.b"});
    const QSet<QString> groups{"nav", "lib"};
    // "settings.json" has the shape of a key but its group is not among the two given, and "nav."
    // has nothing after the dot.
    EXPECT_EQ(keysNamedIn(R"(t("nav.live"); QStringLiteral("lib.all") + "settings.json"; "nav.")", groups),
              (QSet<QString>{"nav.live", "lib.all"}));
}

TEST(StringKeys, EveryLanguageHoldsEveryKeyOnce) {
    const QStringList english = keysAsWritten(readAll(kRoot + "/assets/i18n/en.json"));
    ASSERT_FALSE(english.isEmpty());
    const QSet<QString> englishSet(english.begin(), english.end());
    for (const QString& code : Strings::tableCodes()) {
        SCOPED_TRACE(code.toStdString());
        const QStringList keys = keysAsWritten(readAll(kRoot + "/assets/i18n/" + code + ".json"));
        // Compares order and repeats as well, so a key written twice already differs here; the
        // next check then names it.
        EXPECT_EQ(keys, Strings::keys(code)) << "the file as written and the table the program reads differ";
        EXPECT_TRUE(duplicatesIn(keys).isEmpty()) << "written twice: " << duplicatesIn(keys).join(", ").toStdString();
        // The sets only answer membership; the loops walk the lists so that the messages keep the
        // order of the files.
        const QSet<QString> set(keys.begin(), keys.end());
        QStringList missing;
        for (const QString& key : english)
            if (!set.contains(key))
                missing.append(key);
        QStringList extra;
        for (const QString& key : keys)
            if (!englishSet.contains(key))
                extra.append(key);
        EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(", ").toStdString();
        EXPECT_TRUE(extra.isEmpty()) << "not in English: " << extra.join(", ").toStdString();
    }
}

TEST(StringKeys, EveryKeyIsNamedByTheCodeAndEveryNamedKeyIsInTheTables) {
    const QStringList keys = Strings::keys(QStringLiteral("en"));
    // Literals whose group no key has, such as file names, are passed over. One that shares a
    // group with the tables counts as a key, whatever it is used for.
    const QSet<QString> groups = groupsOf(keys);
    QSet<QString> named;
    // Only sources below src are read, so a key named by nothing but a test is reported as unused.
    QDirIterator it(kRoot + "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        named.unite(keysNamedIn(QString::fromUtf8(readAll(it.next())), groups));
    // A wrong root would leave the set empty and make every key look unused; this stops with the
    // plainer failure.
    ASSERT_FALSE(named.isEmpty());
    QStringList unused;
    for (const QString& key : keys)
        if (!named.contains(key))
            unused.append(key);
    QStringList unknown;
    for (const QString& key : std::as_const(named))
        if (!keys.contains(key))
            unknown.append(key);
    // A QSet has no fixed order, so sorting keeps the message the same from run to run.
    unknown.sort();
    EXPECT_TRUE(unused.isEmpty()) << "in the tables but named nowhere in the code: "
                                  << unused.join(", ").toStdString();
    EXPECT_TRUE(unknown.isEmpty()) << "named by the code but in no table: " << unknown.join(", ").toStdString();
}
