// Store: upgrades from versions 1 to 5, a higher version, and damaged or foreign files.
#include "core/platform/log.h"
#include "core/store/store.h"
#include "raw_db.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::TempSupportDir;

namespace {

// Name and type of each column in table order. The upgrades add their columns at the end, so a
// file that started at version 1, 2 or 3 has to arrive at the same list.
const QStringList kLibraryV4{"profile_id INTEGER", "kind TEXT",      "ord INTEGER",    "name TEXT",
                             "url TEXT",           "logo TEXT",      "grp TEXT",       "tvg_id TEXT",
                             "series_id TEXT",     "stream_id TEXT", "rating REAL",    "added INTEGER"};
const QStringList kLibraryV6 = kLibraryV4 + QStringList{"catchup TEXT"};

QString dbPath(const TempSupportDir& dir) { return dir.file(QStringLiteral("kestrova.db")); }

// ASSERT_TRUE leaves only this function, so a test goes on after a failed open, with the failure
// recorded. The file is flushed and closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty. The comparisons with expected content then fail, so
// the error still shows.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pattern also matches the -wal and -shm companions of a moved file. Sorted by name, the
// database itself comes first, because its name is the beginning of the other two.
QStringList asideFiles(const TempSupportDir& dir) {
    return QDir(dir.path()).entryList({QStringLiteral("kestrova.db.damaged-*")}, QDir::Files, QDir::Name);
}

} // namespace

TEST(StoreUpgrade, VersionOneGainsTheWholeLibraryTable) {
    TempSupportDir dir;
    {
        // The block closes this connection before the store opens the file, so the upgrade meets a
        // finished file that nobody else holds.
        raw_db::Db db(dbPath(dir));
        db.exec(raw_db::kV1);
        db.exec("INSERT INTO profiles (name, created_at) VALUES ('kept', 1)");
        db.exec("PRAGMA user_version = 1");
    }
    Store store;
    await(store.open(dbPath(dir)));
    raw_db::Db db(dbPath(dir));
    EXPECT_EQ(db.userVersion(), 6);
    EXPECT_EQ(db.columns("library"), kLibraryV6);
    EXPECT_TRUE(db.objects().contains("index idx_lib"));
    EXPECT_EQ(await(store.listProfiles()).size(), 1);
    // Writing and reading a section shows that the added table can be used, not just that its
    // columns are there.
    await(store.saveLibrarySection(1, Kind::live, {Entry(Kind::live, "One", "")}));
    EXPECT_EQ(await(store.readLibrarySection(1, Kind::live)).size(), 1);
}

TEST(StoreUpgrade, VersionTwoGainsRatingAndAdded) {
    TempSupportDir dir;
    {
        raw_db::Db db(dbPath(dir));
        db.exec(raw_db::kV1);
        db.exec(raw_db::kV2Library);
        // The row names no rating or added, which this version does not have yet. They come with
        // the upgrade, and the old row must read as 0 in both.
        db.exec("INSERT INTO library (profile_id, kind, ord, name, url, logo, grp, tvg_id, series_id, stream_id) "
                "VALUES (1, 'movie', 0, 'Old film', 'http://x/movie/a/b/1.mp4', 'l', 'g', '', '', '1')");
        db.exec("PRAGMA user_version = 2");
    }
    Store store;
    await(store.open(dbPath(dir)));
    {
        raw_db::Db db(dbPath(dir));
        EXPECT_EQ(db.userVersion(), 6);
        EXPECT_EQ(db.columns("library"), kLibraryV6);
    }
    // Rows from before the upgrade read with rating and added 0.
    const EntryList back = await(store.readLibrarySection(1, Kind::movie));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].name(), "Old film");
    EXPECT_EQ(back[0].rating(), 0.0);
    EXPECT_EQ(back[0].added(), 0);
}

TEST(StoreUpgrade, VersionThreeGainsAddedOnly) {
    TempSupportDir dir;
    {
        raw_db::Db db(dbPath(dir));
        db.exec(raw_db::kV1);
        db.exec(raw_db::kV3Library);
        // The rating is already there at version 3. SQLite refuses to add a column twice, so the
        // upgrade has to begin with added, and 6.5 has to survive it.
        db.exec("INSERT INTO library (profile_id, kind, ord, name, rating) VALUES (1, 'movie', 0, 'Rated', 6.5)");
        db.exec("PRAGMA user_version = 3");
    }
    Store store;
    await(store.open(dbPath(dir)));
    {
        raw_db::Db db(dbPath(dir));
        EXPECT_EQ(db.userVersion(), 6);
        EXPECT_EQ(db.columns("library"), kLibraryV6);
    }
    const EntryList back = await(store.readLibrarySection(1, Kind::movie));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].rating(), 6.5);
}

TEST(StoreUpgrade, HigherVersionIsOpenedAsItIsAndSetToSix) {
    TempSupportDir dir;
    {
        raw_db::Db db(dbPath(dir));
        db.exec(raw_db::kV1);
        db.exec(raw_db::kV4Library);
        // A column and a table that the store does not know. Both must still be there after the
        // open.
        db.exec("ALTER TABLE library ADD COLUMN future_column TEXT");
        db.exec("CREATE TABLE from_version_seven (x)");
        db.exec("INSERT INTO profiles (name, created_at) VALUES ('from the future', 1)");
        db.exec("PRAGMA user_version = 7");
    }
    QStringList objectsBefore;
    {
        raw_db::Db db(dbPath(dir));
        // Taken before the store touches the file. The number later goes from 7 down to 6, but no
        // table or index may be added or removed.
        objectsBefore = db.objects();
    }
    Store store;
    await(store.open(dbPath(dir)));
    raw_db::Db db(dbPath(dir));
    EXPECT_EQ(db.userVersion(), 6);
    EXPECT_EQ(db.objects(), objectsBefore);
    EXPECT_TRUE(db.columns("library").contains("future_column TEXT"));
    // A higher number alone does not make a file damaged, so it is used where it is and its
    // profile can be read.
    EXPECT_TRUE(asideFiles(dir).isEmpty());
    EXPECT_EQ(await(store.listProfiles()).first().name, "from the future");
}

// A file that is not a database, is corrupt or belongs to another program must not stop every
// start: it is moved aside, logged, and a new database is created.
struct DamagedCase {
    // Also becomes the last part of the test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Writes the damaged file at the path given, before a store exists.
    std::function<void(const QString& path)> make;
};

class StoreDamagedFile : public ::testing::TestWithParam<DamagedCase> {
protected:
    // The log goes into the directory of the test, where its text can be read back. It is shut
    // down in TearDown, before the directory is destroyed with the fixture.
    void SetUp() override { Log::init(dir.path()); }
    void TearDown() override { Log::shutdown(); }
    TempSupportDir dir;
};

TEST_P(StoreDamagedFile, IsMovedAsideAndReplaced) {
    const QString path = dbPath(dir);
    GetParam().make(path);
    const QByteArray original = readFile(path);
    // Both companions get a text that can be recognised later. If they stayed at the old path,
    // they would lie beside a new database they do not belong to.
    writeFile(path + "-wal", "stale write-ahead log of the damaged file");
    writeFile(path + "-shm", "stale shared memory");

    Store store;
    await(store.open(path));
    // The fresh database works.
    const qint64 id = await(store.upsertProfile(Profile{0, "fresh", {}, {}, ProfileType::xtream}));
    EXPECT_EQ(await(store.listProfiles()).size(), 1);
    EXPECT_GT(id, 0);

    // The damaged file is kept, never deleted, with its companions.
    const QStringList aside = asideFiles(dir);
    // Three files: the database, its -wal and its -shm, moved under one common name.
    ASSERT_EQ(aside.size(), 3) << aside.join(' ').toStdString();
    const QString moved = dir.file(aside.first());
    EXPECT_EQ(readFile(moved), original);
    EXPECT_EQ(readFile(moved + "-wal"), "stale write-ahead log of the damaged file");
    EXPECT_TRUE(QFile::exists(moved + "-shm")); // an index SQLite may rebuild: only kept

    raw_db::Db db(path);
    EXPECT_EQ(db.userVersion(), 6);
    const QString log = QString::fromUtf8(readFile(dir.file("log.txt")));
    // The message has to give the full new path, so that the old file can be found from the log.
    EXPECT_TRUE(log.contains("moved aside to " + moved)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreDamagedFile,
    ::testing::Values(
        DamagedCase{"TextFile", [](const QString& p) { writeFile(p, "this is a text file, not a database\n"); }},
        DamagedCase{"RandomBytes",
                    [](const QString& p) {
                        // The loop fills each of the 8192 bytes, so starting uninitialized is
                        // fine. The fixed seed gives the same bytes on each run.
                        QByteArray bytes(8192, Qt::Uninitialized);
                        QRandomGenerator gen(42);
                        for (auto& b : bytes)
                            b = static_cast<char>(gen.bounded(256));
                        writeFile(p, bytes);
                    }},
        DamagedCase{"HeaderThenGarbage",
                    [](const QString& p) {
                        // The literal has 15 characters, and the length of 16 takes in its closing
                        // zero, which is part of the SQLite header. With 4080 more bytes the file
                        // is 4096 long and wrong right after a correct beginning.
                        QByteArray bytes("SQLite format 3", 16);
                        bytes += QByteArray(4080, '\xAB');
                        writeFile(p, bytes);
                    }},
        DamagedCase{"CorruptSchemaPage",
                    [](const QString& p) {
                        {
                            // Closed at the end of the block, so the file is complete on disk
                            // before its bytes are changed from outside.
                            raw_db::Db db(p);
                            db.exec(raw_db::kV1);
                            db.exec(raw_db::kV4Library);
                            db.exec("PRAGMA user_version = 4");
                        }
                        // Keep the 100-byte file header, wreck the rest of page 1 (the schema).
                        QFile f(p);
                        // ReadWrite keeps the content, where WriteOnly alone would truncate it.
                        // The bytes 100 to 1099 are overwritten, so the file still looks like a
                        // database until its schema is read.
                        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                        f.seek(100);
                        f.write(QByteArray(1000, '\x5A'));
                    }},
        DamagedCase{"ForeignDatabase",
                    [](const QString& p) {
                        raw_db::Db db(p);
                        // A sound SQLite file with a table that shares the name profiles but not
                        // its columns. Finding the name is therefore not enough to take the file
                        // as one of the store's own.
                        db.exec("CREATE TABLE profiles (login TEXT, secret BLOB); CREATE TABLE accounts (x)");
                    }}),
    [](const ::testing::TestParamInfo<DamagedCase>& param) { return std::string(param.param.name); });

TEST(StoreDamaged, EmptyFileIsANewDatabaseNotADamagedOne) {
    TempSupportDir dir;
    // SQLite takes a file of zero bytes as a database without tables, so the schema is created in
    // it and nothing is moved aside.
    writeFile(dbPath(dir), QByteArray());
    Store store;
    await(store.open(dbPath(dir)));
    EXPECT_TRUE(asideFiles(dir).isEmpty());
    raw_db::Db db(dbPath(dir));
    EXPECT_EQ(db.userVersion(), 6);
}
