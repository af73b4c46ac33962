// Classification reads addresses and groups case-blind in place; it must decide exactly as the
// plain rule does on texts lowered with QString::toLower.
#include "core/m3u/m3u_parser.h"
#include "real_playlists.h"

#include <gtest/gtest.h>

namespace {

QString plainExtension(const QString& address) {
    qsizetype cut = address.size();
    // The smaller position wins whichever mark comes first, so "1.ts#a?b.mkv" is cut at the # and
    // gives "ts".
    for (const QChar end : {u'?', u'#'})
        if (const qsizetype at = address.indexOf(end); at >= 0)
            cut = std::min(cut, at);
    QString path = address.left(cut);
    // Without a slash lastIndexOf gives -1, and the + 1 turns that into 0, which keeps the whole
    // text.
    path = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot + 1);
}

Kind plainKind(const QString& address, const QString& group) {
    const QString a = address.toLower();
    const QString g = group.toLower();
    auto any = [](const QString& text, std::initializer_list<const char*> words) {
        for (const char* word : words)
            if (text.contains(QLatin1String(word)))
                return true;
        return false;
    };
    // The marker is searched in the whole address, query included, so "1.ts?path=/series/a" is a
    // series too.
    if (any(g, {"serie", "show"}) || a.contains(u"/series/"))
        return Kind::series;
    if (any(g, {"vod", "movie", "film", "cinema"}) || a.contains(u"/movie/"))
        return Kind::movie;
    const QString extension = plainExtension(a);
    // The extension must match as a whole: "avi|user-agent=x" is no film and the entry stays live.
    for (const char* film : {"mp4", "mkv", "avi", "mov", "m4v", "flv", "wmv", "mpg", "mpeg", "webm"})
        if (extension == QLatin1String(film))
            return Kind::movie;
    return Kind::live;
}

} // namespace

TEST(M3uClassification, AgreesWithThePlainRuleOnTrickyTexts) {
    const char* const addresses[] = {
        "http://h/SERIES/u/p/1.ts",
        "http://h/Movie/u/p/1.ts",
        "http://h/x/1.ts?path=/series/a",
        "http://h/x/1.ts#/movie/",
        "http://h/series/",
        "http://h/series",
        "http://h//movie//1",
        "/movie/",
        "series/1.mp4",
        "http://h/x/1.MpEg",
        "http://h/x/1.mp4.",
        "http://h/x/.mkv",
        "http://h/x.mkv/",
        "http://h/x/1.mkv?a#b.ts",
        "http://h/x/1.ts#a?b.mkv",
        "http://h/x/1.avi|User-Agent=x",
        "http://h/x/a.b.c.WEBM",
        "http://h/ſeries/1.ts",                  // long s: toLower keeps it, case folding would not
        "http://h/x/1.mp\u212A",                  // Kelvin sign: toLower gives k
        "http://h/MOV\u0130E/1.ts",               // İ lowers to i and a combining dot
        "http://h/Фильмы/1.MKV",
        "http://h/\xF0\x9F\x8E\xAC/1.mov",
        "http://h/SERIES/\xF0\x9F\x8E\xAC",
        "",
        "/",
        ".",
        "?",
    };
    const char* const groups[] = {"", "News", "TV SHOWS", "Séries", "VOD | Action", "Cinéma", "FILMS", "ſhow",
                                  "Kino", "Serİes", "\u212Aids"};
    for (const char* address : addresses) {
        for (const char* group : groups) {
            const QString a = QString::fromUtf8(address);
            const QString g = QString::fromUtf8(group);
            EXPECT_EQ(M3uParserTestAccess::classify(a, g), plainKind(a, g)) << address << " / " << group;
        }
        const QString a = QString::fromUtf8(address);
        // extOf answers in lower case while plainExtension keeps the case, hence the lowering
        // here.
        EXPECT_EQ(M3uParserTestAccess::extOf(a), plainExtension(a).toLower()) << address;
    }
}

TEST(M3uClassification, AgreesWithThePlainRuleOnRealPlaylists) {
    qsizetype checked = 0;
    for (const auto& [path, readable, text] : realPlaylists()) {
        ASSERT_TRUE(readable) << path.toStdString();
        const Library lib = M3uParser::parse(text);
        for (int k = 0; k < 3; ++k) {
            for (const Entry& e : lib.of(Kind(k))) {
                ASSERT_EQ(Kind(k), plainKind(e.url(), e.group())) << path.toStdString() << " " << e.url().toStdString();
                ++checked;
            }
        }
    }
    // Without this floor the test would pass with no sample playlists found.
    EXPECT_GT(checked, 10000);
}
