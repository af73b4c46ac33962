// Store: schema of a new file, every operation, atomic sections, call order and the drain at close.
#include "core/store/store.h"
#include "raw_db.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <optional>

using testing_support::await;
using testing_support::TempSupportDir;

namespace {

EntryList makeEntries(int count, const QString& prefix, Kind kind = Kind::movie) {
    EntryList out;
    for (int i = 0; i < count; ++i) {
        EntryFields f;
        f.url = QStringLiteral("http://h/movie/u/p/%1.mkv").arg(i);
        f.group = QStringLiteral("Group %1").arg(i % 7);
        f.tvgId = i % 3 ? QStringLiteral("tvg.%1").arg(i) : QString();
        f.seriesId = QString();
        f.streamId = QString::number(1000 + i);
        f.rating = i * 0.5;
        f.added = 1700000000 + i;
        out << Entry(kind, prefix + QString::number(i), QStringLiteral("http://img/%1.jpg").arg(i), f);
    }
    return out;
}

QVariantMap progressRow(const QString& uid, qint64 position, qint64 duration) {
    return {{"uid", uid},           {"kind", "movie"},          {"name", uid},
            {"logo", ""},           {"url", uid},               {"position_ms", position},
            {"duration_ms", duration}};
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.emplace();
        await(store->open(path()));
    }
    QString path() const { return dir.file(QStringLiteral("kestrova.db")); }
    void reopen() {
        store.reset();
        store.emplace();
        await(store->open(path()));
    }

    TempSupportDir dir;
    std::optional<Store> store;
};

} // namespace

TEST_F(StoreTest, NewFileHasVersionFiveAndTheSchemaInCreationOrder) {
    raw_db::Db db(path());
    EXPECT_EQ(db.userVersion(), 5);
    EXPECT_EQ(db.scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.objects(), QStringList({"table profiles", "table favorites", "table progress", "table epg",
                                         "table epg_detail", "table library", "index idx_lib", "table guide_sources",
                                         "table guide_channels"}));
    EXPECT_EQ(db.columns("profiles"), QStringList({"id INTEGER", "name TEXT", "host TEXT", "username TEXT",
                                                   "type TEXT", "created_at INTEGER"}));
    EXPECT_EQ(db.columns("favorites"),
              QStringList({"profile_id INTEGER", "uid TEXT", "kind TEXT", "name TEXT", "url TEXT", "logo TEXT",
                           "grp TEXT", "series_id TEXT", "created_at INTEGER"}));
    EXPECT_EQ(db.columns("progress"),
              QStringList({"profile_id INTEGER", "uid TEXT", "kind TEXT", "name TEXT", "logo TEXT", "url TEXT",
                           "position_ms INTEGER", "duration_ms INTEGER", "updated_at INTEGER"}));
    EXPECT_EQ(db.columns("epg"), QStringList({"profile_id INTEGER", "source_id INTEGER", "channel INTEGER",
                                              "start INTEGER", "end INTEGER", "title TEXT", "gen INTEGER"}));
    EXPECT_EQ(db.columns("epg_detail"),
              QStringList({"profile_id INTEGER", "source_id INTEGER", "channel INTEGER", "start INTEGER",
                           "sub_title TEXT", "descr TEXT", "categories TEXT", "episode TEXT", "icon TEXT",
                           "catchup_id TEXT", "gen INTEGER"}));
    EXPECT_EQ(db.columns("guide_channels"), QStringList({"id INTEGER", "source_id INTEGER", "channel_id TEXT",
                                                         "names TEXT", "icon TEXT", "listed INTEGER"}));
    EXPECT_EQ(db.columns("library"),
              QStringList({"profile_id INTEGER", "kind TEXT", "ord INTEGER", "name TEXT", "url TEXT", "logo TEXT",
                           "grp TEXT", "tvg_id TEXT", "series_id TEXT", "stream_id TEXT", "rating REAL",
                           "added INTEGER"}));
    EXPECT_EQ(db.columns("idx_lib").size(), 0); // an index, not a table
    EXPECT_EQ(db.column("PRAGMA index_info(idx_lib)").size(), 3);
    // Section reads go through idx_lib.
    const QStringList plan = db.column(
        "EXPLAIN QUERY PLAN SELECT name FROM library WHERE profile_id = 1 AND kind = 'movie' ORDER BY ord", 3);
    ASSERT_FALSE(plan.isEmpty());
    EXPECT_TRUE(plan.join(' ').contains("idx_lib")) << plan.join(' ').toStdString();
}

TEST_F(StoreTest, ReopeningAVersionFiveFileChangesNothing) {
    const qint64 id = await(store->upsertProfile({{"name", "A"}}));
    reopen();
    const auto profiles = await(store->listProfiles());
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].value("id").toLongLong(), id);
}

TEST_F(StoreTest, ProfilesInsertUpdateAndNewestFirst) {
    const qint64 a = await(store->upsertProfile({{"name", "A"}, {"host", "http://a"}, {"username", "ua"}}));
    const qint64 b = await(store->upsertProfile({{"name", "B"}, {"type", "m3u"}}));
    EXPECT_NE(a, b);
    EXPECT_EQ(await(store->upsertProfile({{"id", a}, {"name", "A2"}})), a);

    const auto rows = await(store->listProfiles());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("id").toLongLong(), b); // newest first
    EXPECT_EQ(rows[1].value("name").toString(), "A2");
    EXPECT_EQ(rows[1].value("host").toString(), "http://a"); // untouched columns stay
    EXPECT_FALSE(rows[0].value("host").isValid());          // never given: NULL
    const qint64 created = rows[1].value("created_at").toLongLong();
    EXPECT_NEAR(static_cast<double>(created), static_cast<double>(QDateTime::currentSecsSinceEpoch()), 5.0);
}

TEST_F(StoreTest, UpsertWithAnIdThatNoLongerExistsInsertsANewRow) {
    const qint64 gone = await(store->upsertProfile({{"name", "Old"}}));
    await(store->deleteProfile(gone));
    const qint64 fresh = await(store->upsertProfile({{"id", gone}, {"name", "New"}}));
    EXPECT_NE(fresh, gone); // AUTOINCREMENT never hands out an id twice
    const qint64 never = await(store->upsertProfile({{"id", qint64{424242}}, {"name", "Other"}}));
    EXPECT_NE(never, 424242);
    const auto rows = await(store->listProfiles());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].value("name").toString(), "New");
    // An id that is not an integer counts as no id.
    const qint64 textId = await(store->upsertProfile({{"id", QStringLiteral("7")}, {"name", "T"}}));
    EXPECT_NE(textId, 7);
}

TEST_F(StoreTest, UnknownColumnIsRaisedToTheCaller) {
    EXPECT_THROW(await(store->upsertProfile({{"name", "A"}, {"password", "x"}})), StoreError);
    EXPECT_THROW(await(store->addFavorite(1, {{"uid", "u"}, {"nope", 1}})), StoreError);
}

TEST_F(StoreTest, DeleteProfileLeavesNoRowsOfIt) {
    const qint64 a = await(store->upsertProfile({{"name", "A"}}));
    const qint64 b = await(store->upsertProfile({{"name", "B"}}));
    for (qint64 id : {a, b}) {
        await(store->addFavorite(id, {{"uid", "u1"}, {"kind", "live"}, {"name", "One"}}));
        await(store->saveProgress(id, progressRow("p1", 10, 100)));
        await(store->saveLibrarySection(id, Kind::live, makeEntries(5, "ch")));
    }
    await(store->deleteProfile(a));
    raw_db::Db db(path());
    for (const char* table : {"favorites", "progress", "library"})
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE profile_id = %2").arg(table).arg(a)), "0");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM profiles WHERE id = %1").arg(a)), "0");
    EXPECT_EQ(await(store->readLibrarySection(b, Kind::live)).size(), 5);
    EXPECT_EQ(await(store->listFavorites(b)).size(), 1);
}

TEST_F(StoreTest, SectionRoundTripKeepsOrderAndEveryField) {
    EntryList entries = makeEntries(300, QStringLiteral("Film "));
    EntryFields odd;
    odd.group = QStringLiteral("Ärger & Ünïcode ✓");
    odd.seriesId = QStringLiteral("77");
    odd.rating = 7.25;
    odd.added = 4102444800;
    entries.insert(10, Entry(Kind::movie, QStringLiteral("Zürich — 東京"), QString(), odd));
    await(store->saveLibrarySection(1, Kind::movie, entries));

    const EntryList back = await(store->readLibrarySection(1, Kind::movie));
    ASSERT_EQ(back.size(), entries.size());
    for (qsizetype i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], entries[i]) << "entry " << i;
    EXPECT_EQ(back[10].kind(), Kind::movie);
    EXPECT_TRUE(await(store->readLibrarySection(1, Kind::series)).isEmpty());
    EXPECT_TRUE(await(store->readLibrarySection(2, Kind::movie)).isEmpty());

    // A second save replaces the section, and leaves the other kinds alone.
    await(store->saveLibrarySection(1, Kind::live, makeEntries(3, "ch", Kind::live)));
    await(store->saveLibrarySection(1, Kind::movie, makeEntries(2, "new ")));
    const EntryList replaced = await(store->readLibrarySection(1, Kind::movie));
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_EQ(replaced[1].name(), "new 1");
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::live)).size(), 3);
    // The whole library at once: each kind in its own list, the other profile's rows not among them.
    await(store->saveLibrarySection(2, Kind::series, makeEntries(4, "other ", Kind::series)));
    const Library all = await(store->readLibrary(1));
    EXPECT_EQ(all.live().size(), 3);
    EXPECT_EQ(all.movies(), replaced);
    EXPECT_TRUE(all.series().isEmpty());
    EXPECT_TRUE(await(store->readLibrary(3)).isEmpty());
    // ord is the index in the list given.
    raw_db::Db db(path());
    EXPECT_EQ(db.column("SELECT ord FROM library WHERE kind = 'movie' ORDER BY ord"), QStringList({"0", "1"}));
}

TEST_F(StoreTest, FailureInTheMiddleOfASectionLeavesThePreviousRows) {
    const EntryList before = makeEntries(100, QStringLiteral("Before "));
    await(store->saveLibrarySection(1, Kind::movie, before));
    {
        // A real SQLite failure at the 151st insert, from a trigger added behind the store's back.
        raw_db::Db db(path());
        db.exec("CREATE TRIGGER fail_mid BEFORE INSERT ON library WHEN NEW.name = 'poison' "
                "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
    EntryList after = makeEntries(300, QStringLiteral("After "));
    after[150] = Entry(Kind::movie, QStringLiteral("poison"), QString());
    try {
        await(store->saveLibrarySection(1, Kind::movie, after));
        FAIL() << "the save should have failed";
    } catch (const StoreError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("injected failure")) << e.what();
    }
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::movie)), before);
    // The connection is still usable: no transaction was left open.
    await(store->saveLibrarySection(1, Kind::movie, makeEntries(4, "Later ")));
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::movie)).size(), 4);
}

TEST_F(StoreTest, ReadOfUpgradedRowsWithNullColumnsGivesEmptyValues) {
    {
        raw_db::Db db(path());
        db.exec("INSERT INTO library (profile_id, kind, ord, name) VALUES (3, 'series', 0, 'Only a name')");
    }
    const EntryList back = await(store->readLibrarySection(3, Kind::series));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0], Entry(Kind::series, QStringLiteral("Only a name"), QString()));
}

TEST_F(StoreTest, FavoritesReplaceRemoveClearAndNewestFirst) {
    await(store->addFavorite(1, {{"uid", "a"}, {"kind", "live"}, {"name", "A"}, {"grp", "News"}}));
    await(store->addFavorite(1, {{"uid", "b"}, {"kind", "movie"}, {"name", "B"}, {"series_id", ""}}));
    await(store->addFavorite(1, {{"uid", "a"}, {"kind", "live"}, {"name", "A again"}}));
    await(store->addFavorite(2, {{"uid", "a"}, {"kind", "live"}, {"name", "Other profile"}}));
    auto rows = await(store->listFavorites(1));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("uid").toString(), "a"); // re-added: newest
    EXPECT_EQ(rows[0].value("name").toString(), "A again");
    EXPECT_EQ(rows[0].value("profile_id").toLongLong(), 1);
    EXPECT_TRUE(rows[0].value("created_at").toLongLong() > 0);
    await(store->removeFavorite(1, "a"));
    rows = await(store->listFavorites(1));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("uid").toString(), "b");
    await(store->clearFavorites(1));
    EXPECT_TRUE(await(store->listFavorites(1)).isEmpty());
    EXPECT_EQ(await(store->listFavorites(2)).size(), 1);
}

TEST_F(StoreTest, ContinueWatchingThresholdAndUnknownDuration) {
    await(store->saveProgress(1, progressRow("at92", 92000, 100000)));
    await(store->saveProgress(1, progressRow("below92", 91999, 100000)));
    await(store->saveProgress(1, progressRow("noDuration", 5000, 0)));
    await(store->saveProgress(1, progressRow("negative", 5000, -1)));
    QStringList uids;
    for (const QVariantMap& row : await(store->listProgress(1)))
        uids << row.value("uid").toString();
    uids.sort();
    EXPECT_EQ(uids, QStringList({"below92", "negative", "noDuration"}));
    // Finished rows drop out of the list but are not deleted.
    EXPECT_EQ(await(store->getProgress(1, "at92")), 92000);
}

TEST_F(StoreTest, ContinueWatchingKeepsThirtyNewestAndTheRestStillAnswers) {
    for (int i = 0; i < 31; ++i)
        await(store->saveProgress(1, progressRow(QStringLiteral("u%1").arg(i), 1000 + i, 0)));
    {
        raw_db::Db db(path());
        db.exec("UPDATE progress SET updated_at = 1000 + position_ms"); // u0 oldest ... u30 newest
    }
    const auto rows = await(store->listProgress(1));
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows.first().value("uid").toString(), "u30");
    EXPECT_EQ(rows.last().value("uid").toString(), "u1");
    EXPECT_EQ(await(store->getProgress(1, "u0")), 1000);
}

TEST_F(StoreTest, ProgressReplaceMissingNullAndClearByKind) {
    await(store->saveProgress(1, progressRow("m", 10, 100)));
    await(store->saveProgress(1, progressRow("m", 20, 100)));
    EXPECT_EQ(await(store->getProgress(1, "m")), 20);
    EXPECT_EQ(await(store->getProgress(1, "absent")), 0);
    EXPECT_EQ(await(store->getProgress(2, "m")), 0);
    await(store->saveProgress(1, {{"uid", "nullpos"}, {"kind", "series"}, {"position_ms", QVariant()},
                                  {"duration_ms", 0}}));
    EXPECT_EQ(await(store->getProgress(1, "nullpos")), 0);
    await(store->clearProgressKind(1, Kind::movie));
    EXPECT_EQ(await(store->getProgress(1, "m")), 0);
    const auto left = await(store->listProgress(1));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].value("kind").toString(), "series");
}

TEST_F(StoreTest, OperationsRunInCallOrder) {
    // Neither write is awaited; the read queued after them sees both.
    auto first = store->saveLibrarySection(1, Kind::movie, makeEntries(2000, "First "));
    auto second = store->saveLibrarySection(1, Kind::movie, makeEntries(3, "Second "));
    const EntryList back = await(store->readLibrarySection(1, Kind::movie));
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].name(), "Second 0");
}

TEST_F(StoreTest, QueuedSectionWriteFinishesBeforeTheDestructorCloses) {
    const EntryList big = makeEntries(50000, QStringLiteral("Big "));
    {
        // Started without waiting, then the store goes away at once.
        [[maybe_unused]] auto task = store->saveLibrarySection(1, Kind::movie, big);
        store.reset();
    }
    store.emplace();
    await(store->open(path()));
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::movie)), big);
}

TEST_F(StoreTest, QueuedSectionWriteFinishesBeforeClose) {
    const EntryList big = makeEntries(20000, QStringLiteral("Big "));
    [[maybe_unused]] auto task = store->saveLibrarySection(1, Kind::movie, big);
    await(store->close());
    // Closed: later operations raise instead of hanging.
    EXPECT_THROW(await(store->listProfiles()), StoreError);
    EXPECT_FALSE(QFile::exists(path() + "-wal") && QFileInfo(path() + "-wal").size() > 0);
    await(store->open(path()));
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::movie)).size(), big.size());
}

TEST(StoreOpen, OperationBeforeOpenRaises) {
    Store store;
    EXPECT_THROW(await(store.listProfiles()), StoreError);
}

TEST(StoreOpen, FailureToCreateTheFileRaises) {
    TempSupportDir dir;
    Store store;
    EXPECT_THROW(await(store.open(dir.file("missing/dir/kestrova.db"))), StoreError);
    // A directory where the file should be is not a damaged database: it is left alone.
    QDir(dir.path()).mkdir("kestrova.db");
    EXPECT_THROW(await(store.open(dir.file("kestrova.db"))), StoreError);
    EXPECT_TRUE(QFileInfo(dir.file("kestrova.db")).isDir());
}
