// The compact entry layout must be invisible: every field reads back exactly as given.
#include "core/xtream/models.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Texts {
    QString name, url, logo, group, tvgId, seriesId, streamId;
};

Entry make(const Texts& t, Kind kind = Kind::movie) {
    EntryFields f;
    f.url = t.url;
    f.group = t.group;
    f.tvgId = t.tvgId;
    f.seriesId = t.seriesId;
    f.streamId = t.streamId;
    f.rating = 6.5;
    f.added = 1700000000;
    return Entry(kind, t.name, t.logo, f);
}

void expectTexts(const Entry& e, const Texts& t) {
    EXPECT_EQ(e.name(), t.name);
    EXPECT_EQ(e.url(), t.url);
    EXPECT_EQ(e.logo(), t.logo);
    EXPECT_EQ(e.group(), t.group);
    EXPECT_EQ(e.tvgId(), t.tvgId);
    EXPECT_EQ(e.seriesId(), t.seriesId);
    EXPECT_EQ(e.streamId(), t.streamId);
    EXPECT_EQ(e.nameLower(), t.name.toLower());
}

} // namespace

TEST(EntryPacking, FieldsReadBackExactly) {
    const QString longPrefix = QStringLiteral("http://line.example.com:8080/movie/alice/pw/");
    const Texts cases[] = {
        {},
        {"Film", longPrefix + "1.mp4", "https://image.tmdb.org/t/p/w600/abc.jpg", "Drama", "", "", "1"},
        {"Братья", "http://x/y", "short/", "Кино", "tvg.ru", "42", "7"},
        {"千と千尋", longPrefix + "千と千尋.mkv", "https://img.example.com/posters/ポスター.jpg", "", "", "", ""},
        {"Only/Slash", "/", "////////////////", "", "", "", ""},
        {"Emoji 🎬", "rtmp://host.example.org/app/😀stream", "", "", "🎬", "", ""},
        {"x", longPrefix, longPrefix, "", "", "", ""},
        {"Latin-1 é", "http://host.example.org/é/ü/ÿ.mp4", "", "", "", "", "é"},
    };
    for (const Texts& t : cases) {
        SCOPED_TRACE(t.name.toStdString());
        const Entry e = make(t);
        expectTexts(e, t);
        expectTexts(e, t); // once materialised, the same again
        EXPECT_EQ(e.rating(), 6.5);
        EXPECT_EQ(e.added(), 1700000000);
    }
}

TEST(EntryPacking, UnpairedSurrogatesSurvive) {
    const QChar lone[] = {QChar(0xD800), QChar(u'a'), QChar(0xDC00)};
    const QString odd(lone, 3);
    const Texts t{odd, "http://host.example.com/path/" + odd, odd, "", odd, odd, odd};
    expectTexts(make(t), t);
}

TEST(EntryPacking, CopiesOfFieldsOutliveTheEntry) {
    QString url, logo;
    {
        const Entry e = make({"A", "http://line.example.com:8080/movie/u/p/1.mp4", "http://img.example.com/a/b.jpg",
                              "", "", "", "1"});
        url = e.url();
        logo = e.logo();
    }
    EXPECT_EQ(url, "http://line.example.com:8080/movie/u/p/1.mp4");
    EXPECT_EQ(logo, "http://img.example.com/a/b.jpg");
    url.append(u'!');
    EXPECT_TRUE(url.endsWith(u'!'));
}

TEST(EntryPacking, EqualityAndJsonIgnoreWhetherFieldsWereRead) {
    const Texts t{"Film", "http://line.example.com:8080/movie/u/p/1.mp4", "http://img.example.com/a/b.jpg",
                  "Drama", "tv", "s", "1"};
    const Entry fresh = make(t);
    const Entry read = make(t);
    (void)read.url();
    (void)read.logo();
    EXPECT_EQ(fresh, read);
    EXPECT_EQ(fresh.toJson(), read.toJson());
    EXPECT_EQ(Entry::fromJson(fresh.toJson()), fresh);
    EXPECT_NE(fresh, make({"Film", t.url + "x", t.logo, t.group, t.tvgId, t.seriesId, t.streamId}));
    EXPECT_NE(fresh, make({"Film", t.url, t.logo, t.group, t.tvgId, "", t.streamId}));
}

TEST(EntryPacking, UidFollowsTheIdentityRule) {
    EXPECT_EQ(make({"N", "http://a.example.com/movie/1.mp4", "", "", "", "", ""}).uid(),
              "http://a.example.com/movie/1.mp4");
    EXPECT_EQ(make({"N", "", "", "", "", "42", ""}, Kind::series).uid(), "series:42");
    EXPECT_EQ(make({"N", "", "", "", "", "", ""}).uid(), "N");
}

TEST(EntryPacking, ConcurrentFirstReadsAgree) {
    for (int round = 0; round < 50; ++round) {
        const Entry e = make({"A", "http://line.example.com:8080/live/u/p/" + QString::number(round) + ".m3u8",
                              "http://img.example.com/logos/1.png", "", "", "", QString::number(round)});
        std::vector<const QString*> seen(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] { seen[std::size_t(i)] = &e.url(); });
        for (auto& thread : threads)
            thread.join();
        for (const QString* s : seen)
            ASSERT_EQ(s, seen[0]);
        ASSERT_EQ(*seen[0], "http://line.example.com:8080/live/u/p/" + QString::number(round) + ".m3u8");
    }
}

TEST(EntryPacking, EntriesMadeOnWorkersOutliveTheirThread) {
    EntryList list;
    std::thread worker([&list] {
        for (int i = 0; i < 100; ++i)
            list.append(make({"A", "http://line.example.com:8080/movie/u/p/" + QString::number(i) + ".mp4", "", "",
                              "", "", QString::number(i)}));
    });
    worker.join();
    ASSERT_EQ(list.size(), 100);
    EXPECT_EQ(list[99].url(), "http://line.example.com:8080/movie/u/p/99.mp4");
}
