// Store: guide sources, programme imports in one transaction, now/next and ranges, the v4 -> v5 upgrade.
#include "core/store/store.h"
#include "core/xmltv/guide_import.h"
#include "raw_db.h"
#include "test_env.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::TempSupportDir;

namespace {

constexpr qint64 kT0 = 1709323200; // 2024-03-01 20:00 UTC
constexpr qint64 kHour = 3600;

QString stamp(qint64 t) {
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(" +0000");
}

struct P {
    const char* channel;
    qint64 start;
    qint64 stop;
    const char* title;
};

std::shared_ptr<const xmltv::ParsedGuide> guide(const std::vector<P>& programmes,
                                                const char* channels = "<channel id=\"a\"><display-name>A</display-name></channel>") {
    QString body = QStringLiteral("<tv>") + QString::fromUtf8(channels);
    for (const P& p : programmes)
        body += QStringLiteral("<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4</title>"
                               "<desc>About %4</desc><category>News</category><category>Live</category></programme>")
                    .arg(stamp(p.start), stamp(p.stop), QString::fromUtf8(p.channel), QString::fromUtf8(p.title));
    body += QStringLiteral("</tv>");
    const QByteArray utf8 = body.toUtf8();
    return xmltv::importBody(std::string_view(utf8.constData(), std::size_t(utf8.size())), "en");
}

QStringList titles(const QList<GuideProgramme>& list) {
    QStringList out;
    for (const GuideProgramme& p : list)
        out << p.title;
    return out;
}

class StoreGuide : public testing::Test {
protected:
    void SetUp() override {
        await(store.open(dir.file(QStringLiteral("kestrova.db"))));
        profile = await(store.upsertProfile({{"name", "P"}, {"host", "h"}, {"username", "u"}, {"type", "m3u"}}));
        source = await(store.syncGuideSources(profile, {QStringLiteral("http://g/1.xml")})).first().id;
    }
    QList<GuideProgramme> all(const QString& channel = QStringLiteral("a"), qint64 shift = 0) {
        return await(store.guideProgrammes(profile, GuideKey{source, channel, shift}, kT0 - 30 * 86400, kT0 + 30 * 86400));
    }
    TempSupportDir dir;
    Store store;
    qint64 profile = 0;
    qint64 source = 0;
};

} // namespace

TEST_F(StoreGuide, ImportStoresEveryFieldAndTheLaterDuplicateWins) {
    const auto g = guide({{"a", kT0, kT0 + kHour, "First"},
                          {"a", kT0, kT0 + kHour / 2, "Later duplicate"},
                          {"a", kT0 + kHour, kT0 + 2 * kHour, "Second"}});
    const GuideSource saved = await(store.saveGuide(source, g, kT0, kT0 - 7 * 86400));
    EXPECT_EQ(saved.refreshedAt, kT0);
    EXPECT_EQ(saved.error, "");
    const QList<GuideProgramme> list = all();
    EXPECT_EQ(titles(list), QStringList({"Later duplicate", "Second"}));
    EXPECT_EQ(list[0].stop, kT0 + kHour / 2);
    EXPECT_EQ(list[0].description, "About Later duplicate");
    EXPECT_EQ(list[0].categories, QStringList({"News", "Live"}));
    const QList<GuideChannel> channels = await(store.guideChannels(profile));
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].names, QStringList{"A"});
}

TEST_F(StoreGuide, NowAndNextWithShiftsGapsAndOverlaps) {
    await(store.saveGuide(source,
                          guide({{"a", kT0, kT0 + kHour, "One"},
                                 {"a", kT0 + kHour, kT0 + 2 * kHour, "Two"},
                                 // A long programme with a short one inside it.
                                 {"b", kT0, kT0 + 3 * kHour, "Long"},
                                 {"b", kT0 + kHour, kT0 + kHour + 600, "Inside"},
                                 {"b", kT0 + 4 * kHour, kT0 + 5 * kHour, "After a gap"}}),
                          kT0, 0));
    struct Case {
        const char* channel;
        qint64 at;
        qint64 shift;
        const char* now;
        const char* next;
    };
    const std::vector<Case> cases = {
        {"a", kT0 + 60, 0, "One", "Two"},
        {"a", kT0 + kHour, 0, "Two", ""},          // the boundary belongs to the new programme
        {"a", kT0 - 60, 0, "", "One"},
        {"a", kT0 + 60, kHour, "", "One"},          // shifted one hour later: not yet started
        {"a", kT0 + kHour + 60, kHour, "One", "Two"},
        {"b", kT0 + kHour + 300, 0, "Inside", "After a gap"},
        {"b", kT0 + 2 * kHour, 0, "Long", "After a gap"}, // the short one ended, the long one runs on
        {"b", kT0 + 3 * kHour + 60, 0, "", "After a gap"},
        {"missing", kT0, 0, "", ""},
    };
    QList<GuideKey> keys;
    for (const Case& c : cases) {
        const QList<NowNext> nn = await(store.nowNext(profile, {GuideKey{source, c.channel, c.shift}}, c.at));
        ASSERT_EQ(nn.size(), 1);
        EXPECT_EQ(nn[0].now ? nn[0].now->title : QString(), QString::fromUtf8(c.now)) << c.channel << " " << c.at;
        EXPECT_EQ(nn[0].next ? nn[0].next->title : QString(), QString::fromUtf8(c.next)) << c.channel << " " << c.at;
    }
    const QList<NowNext> shifted = await(store.nowNext(profile, {GuideKey{source, "a", kHour}}, kT0 + kHour + 60));
    EXPECT_EQ(shifted[0].now->start, kT0 + kHour);
    // Many channels in one call keep their order; empty keys give nothing.
    const QList<NowNext> many = await(store.nowNext(profile, {GuideKey{source, "b", 0}, GuideKey{}, GuideKey{source, "a", 0}}, kT0 + 60));
    ASSERT_EQ(many.size(), 3);
    EXPECT_EQ(many[0].now->title, "Long");
    EXPECT_FALSE(many[1].now || many[1].next);
    EXPECT_EQ(many[2].now->title, "One");
}

TEST_F(StoreGuide, RefreshReplacesTheScheduleFromItsFirstProgrammeAndKeepsTheWindow) {
    const qint64 day = 86400;
    await(store.saveGuide(source,
                          guide({{"a", kT0 - 9 * day, kT0 - 9 * day + kHour, "Too old"},
                                 {"a", kT0 - 3 * day, kT0 - 3 * day + kHour, "Catch-up"},
                                 {"a", kT0, kT0 + kHour, "Old plan"},
                                 {"a", kT0 + kHour, kT0 + 2 * kHour, "Old plan later"}}),
                          kT0 - 10 * day, kT0 - 10 * day));
    EXPECT_EQ(all().size(), 4);
    // The next day's guide starts at kT0 and shifts the schedule by half an hour.
    await(store.saveGuide(source,
                          guide({{"a", kT0, kT0 + kHour / 2, "New plan"},
                                 {"a", kT0 + kHour / 2, kT0 + 2 * kHour, "New plan later"}}),
                          kT0, kT0 - 7 * day));
    EXPECT_EQ(titles(all()), QStringList({"Catch-up", "New plan", "New plan later"}));
}

TEST_F(StoreGuide, AFailedRefreshKeepsWhatWasStoredAndSaysWhy) {
    await(store.saveGuide(source, guide({{"a", kT0, kT0 + kHour, "Kept"}}), kT0, 0));
    // A save that fails part-way (its scratch file is gone) changes nothing.
    auto broken = std::const_pointer_cast<xmltv::ParsedGuide>(guide({{"a", kT0, kT0 + kHour, "Lost"}}));
    QFile::remove(broken->programmes->path());
    EXPECT_ANY_THROW(await(store.saveGuide(source, broken, kT0 + 10, 0)));
    EXPECT_EQ(titles(all()), QStringList{"Kept"});
    const GuideSource failed = await(store.recordGuideFailure(source, QStringLiteral("HTTP 502"), kT0 + 20));
    EXPECT_EQ(failed.error, "HTTP 502");
    EXPECT_EQ(failed.triedAt, kT0 + 20);
    EXPECT_EQ(failed.refreshedAt, kT0);
    EXPECT_EQ(titles(all()), QStringList{"Kept"});
}

TEST_F(StoreGuide, SourcesFollowThePlaylistAndGoWithTheirProgrammes) {
    await(store.saveGuide(source, guide({{"a", kT0, kT0 + kHour, "x"}}), kT0, 0));
    await(store.setGuideSourceOffset(source, 1.5));
    QList<GuideSource> sources =
        await(store.syncGuideSources(profile, {QStringLiteral("http://g/2.xml"), QStringLiteral("http://g/1.xml")}));
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].url, "http://g/2.xml");
    EXPECT_EQ(sources[1].id, source);
    EXPECT_EQ(sources[1].offsetHours, 1.5);
    EXPECT_EQ(all().size(), 1);
    sources = await(store.syncGuideSources(profile, {QStringLiteral("http://g/2.xml")}));
    EXPECT_EQ(sources.size(), 1);
    EXPECT_TRUE(all().isEmpty());
    EXPECT_TRUE(await(store.guideChannels(profile)).isEmpty());
    // Deleting the playlist takes its guide along.
    const qint64 other = sources[0].id;
    await(store.saveGuide(other, guide({{"a", kT0, kT0 + kHour, "y"}}), kT0, 0));
    await(store.deleteProfile(profile));
    EXPECT_TRUE(await(store.guideSources(profile)).isEmpty());
    raw_db::Db db(dir.file(QStringLiteral("kestrova.db")));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM epg"), "0");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM guide_channels"), "0");
}

TEST(StoreGuideUpgrade, VersionFourFileKeepsItsDataAndGainsTheGuideTables) {
    TempSupportDir dir;
    const QString path = dir.file(QStringLiteral("kestrova.db"));
    {
        // A file as the version-4 program leaves it, with a row in each table it wrote.
        raw_db::Db db(path);
        db.exec(raw_db::kV1);
        db.exec(raw_db::kV4Library);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("INSERT INTO profiles (name, host, username, type, created_at) VALUES ('Old', 'http://h', 'u', 'xtream', 5)");
        db.exec("INSERT INTO favorites VALUES (1, 'uid1', 'live', 'Fav', 'http://f', '', 'g', '', 6)");
        db.exec("INSERT INTO progress VALUES (1, 'uid2', 'movie', 'Film', '', 'http://m', 1000, 5000, 7)");
        db.exec("INSERT INTO library VALUES (1, 'live', 0, 'Chan', 'http://c', '', 'g', 'chan.id', '', '7', 0, 0)");
        db.exec("INSERT INTO epg VALUES ('chan.id', 1, 2, 'never read', '')");
        db.exec("PRAGMA user_version = 4");
    }
    Store store;
    await(store.open(path));
    {
        raw_db::Db db(path);
        EXPECT_EQ(db.userVersion(), 5);
        EXPECT_TRUE(db.columns("epg").contains("source_id INTEGER"));
        EXPECT_FALSE(db.objects().contains("index idx_epg_chan"));
    }
    EXPECT_EQ(await(store.listProfiles()).first().value("name").toString(), "Old");
    EXPECT_EQ(await(store.listFavorites(1)).size(), 1);
    EXPECT_EQ(await(store.getProgress(1, "uid2")), 1000);
    EXPECT_EQ(await(store.readLibrarySection(1, Kind::live)).first().tvgId(), "chan.id");
    const qint64 source = await(store.syncGuideSources(1, {QStringLiteral("http://h/xmltv.php")})).first().id;
    await(store.saveGuide(source, guide({{"a", kT0, kT0 + kHour, "New"}}), kT0, 0));
    EXPECT_EQ(await(store.nowNext(1, {GuideKey{source, "a", 0}}, kT0 + 1)).first().now->title, "New");

    // Reopening changes nothing; a version-5 file an older program marked 4 upgrades again.
    await(store.close());
    {
        raw_db::Db db(path);
        db.exec("PRAGMA user_version = 4");
    }
    Store again;
    await(again.open(path));
    raw_db::Db db(path);
    EXPECT_EQ(db.userVersion(), 5);
    EXPECT_EQ(await(again.listFavorites(1)).size(), 1);
    EXPECT_TRUE(await(again.guideSources(1)).isEmpty());
}
