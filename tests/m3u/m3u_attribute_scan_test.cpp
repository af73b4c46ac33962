/*
 * Holds the playlist parser to the behaviour of a plain regular expression on awkward information
 * lines. Each line is read twice, by byPattern and through M3uParser, and the two Read values are
 * compared field by field. A change to the attribute rules therefore has to be made in both
 * places.
 */
#include "core/m3u/m3u_parser.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// byParser fills this by position, and all four are strings, so a swapped order would still
// compile.
struct Read {
    QString title, tvgId, logo, group;
};

// What the attributes of an information line give when found with the regular expression the
// scanner stands for.
Read byPattern(const QString& line) {
    // The name has to touch the equals sign and the opening quote, so tvg-id= "a" with a space
    // gives nothing.
    static const QRegularExpression pattern(QStringLiteral(R"re(([a-zA-Z0-9-]+)="([^"]*)")re"));
    Read read;
    QString tvgName;
    bool hasTvgName = false;
    QRegularExpressionMatchIterator it = pattern.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Names match in any case and a later one overwrites: tvg-id="first" TVG-ID="second" gives
        // "second".
        const QString name = match.captured(1).toLower();
        if (name == u"tvg-id")
            read.tvgId = match.captured(2);
        else if (name == u"tvg-logo")
            read.logo = match.captured(2);
        else if (name == u"group-title")
            read.group = match.captured(2);
        else if (name == u"tvg-name") {
            tvgName = match.captured(2);
            // Tells an empty tvg-name, which gives an empty title, from a missing one, which gives
            // "Unknown".
            hasTvgName = true;
        }
    }
    // The last comma counts, even one inside quotes. In group-title="x,y", the final comma ends
    // the line, so the title comes from tvg-name.
    const qsizetype comma = line.lastIndexOf(u',');
    if (comma < 0 || comma == line.size() - 1)
        read.title = hasTvgName ? tvgName : QStringLiteral("Unknown");
    else
        read.title = line.sliced(comma + 1).trimmed();
    return read;
}

Read byParser(const QString& line) {
    const Library lib = M3uParser::parse(line + QStringLiteral("\nhttp://host/live/1.ts\n"));
    // The parser may sort the entry into any of the three lists, so they are joined.
    const EntryList entries = lib.live() + lib.movies() + lib.series();
    EXPECT_EQ(entries.size(), 1);
    if (entries.isEmpty())
        return {};
    const Entry& e = entries[0];
    return {e.name(), e.tvgId(), e.logo(), e.group()};
}

} // namespace

TEST(M3uAttributeScan, AgreesWithThePatternOnTrickyLines) {
    // UTF-16 literals let a line hold half a surrogate pair. Letters outside ASCII break a name,
    // so grüp-title is read as p-title and ignored.
    const char16_t* const lines[] = {
        u"#EXTINF:-1 tvg-id=\"a\" tvg-logo=\"b\" group-title=\"c\",T",
        u"#EXTINF:-1 tvg-id=\"unterminated,T",
        u"#EXTINF:-1 tvg-id=\"a\" tvg-logo=\"unterminated,T",
        u"#EXTINF:-1 tvg-id=\"a\"tvg-logo=\"glued\"group-title=\"g\",T",
        u"#EXTINF:-1 tvg-id=a tvg-logo=\"b\",T",
        u"#EXTINF:-1 tvg-id= \"a\" tvg-logo =\"b\" group-title=\"\",T",
        u"#EXTINF:-1 tvg-id==\"a\" x=\"tvg-logo=\"b\"\",T",
        u"#EXTINF:-1 tvg-id=\"first\" TVG-ID=\"second\" Tvg-Logo=\"L\",T",
        u"#EXTINF:-1 xtvg-id=\"a\" tvg_id=\"b\" tvg-idx=\"c\",T",
        u"#EXTINF:-1 tvg-name=\"Only name\" group-title=\"x,y\",",
        u"#EXTINF:-1 tvg-name=\"Only name\"",
        u"#EXTINF:-1 tvg-id=\"\" tvg-id=\"\",T",
        u"#EXTINF:-1 group-title=\"Фильмы\" tvg-logo=\"http://l/ü.png\" тvg-id=\"z\",Ёлка",
        u"#EXTINF:-1 grüp-title=\"a\" group-title=\"ünï\",T",
        u"#EXTINF:-1 tvg-id=\"a\"\"b\" tvg-logo=\"\"\"\",T",
        u"#EXTINF:-1 \"tvg-id=\"q\" -=\"dash\" 9=\"n\",T",
        u"#EXTINF:-1 tvg-id=\"=\\\"\" group-title=\"a=\"b\",T",
        u"#EXTINF:-1 tvg-logo=\"\xD83C\xDFAC\" group-title=\"\xD83D\",T",
        u"#EXTINF:-1 tvg-id=\"x\ty\",T",
        u"#EXTINF:-1 =\"a\" tvg-id=\"",
        u"#EXTINF:-1 tvg-id=\"a\" tvg-id",
        u"#EXTINF:-1",
    };
    for (const char16_t* text : lines) {
        const QString line = QString::fromUtf16(text);
        SCOPED_TRACE(line.toStdString());
        const Read expected = byPattern(line);
        const Read actual = byParser(line);
        EXPECT_EQ(actual.title, expected.title);
        EXPECT_EQ(actual.tvgId, expected.tvgId);
        EXPECT_EQ(actual.logo, expected.logo);
        EXPECT_EQ(actual.group, expected.group);
    }
}
