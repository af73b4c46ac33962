/*
 * Checks the two layers that keep TMDB answers, a memory cache shared by clients and an optional
 * directory of files. A fake server stands in for the network, and its count of requests tells
 * whether an answer came from there or from a cache. An answer held in memory hides the disk, so a
 * test empties the memory first to reach the files. The memory cache outlives a single client, so
 * the fixture resets the caches before and after each test.
 */
#include "core/tmdb/tmdb_client.h"
#include "tmdb_test_access.h"
#include "test_env.h"
#include "tmdb_routes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

class TmdbCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.start();
        TmdbClientTestAccess::resetCaches();
        client = std::make_unique<TmdbClient>(tmdb.apiBase(), kKey, 3000);
    }
    void TearDown() override {
        // The client's connections close with it, so the server need not wait them out.
        client.reset();
        // Objects released with deleteLater normally go when an event loop comes round; this
        // deletes them now, while the server still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TmdbClientTestAccess::resetCaches();
    }

    // The map and the list of insertion order must be cleared together, because the order decides
    // which entry goes next. Files on disk stay.
    void forgetMemory() {
        TmdbClientTestAccess::cache().clear();
        TmdbClientTestAccess::cacheOrder().clear();
    }
    // The file a request path is kept in.
    QString fileFor(const QString& path) const {
        // The name is the SHA-256 of the full address in hex. The address contains the key, so
        // another key leads to another file.
        const QString address = TmdbClientTestAccess::address(*client, path);
        return dir.path() + QStringLiteral("/tmdb_cache/") +
               QString::fromLatin1(
                   QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex()) +
               QStringLiteral(".json");
    }
    // Plants a body and sets its modification time back, which is the age the cache goes by.
    // ASSERT macros need a void function; a failure in here is recorded but does not stop the
    // calling test.
    static void writeAged(const QString& file, const QByteArray& body, int days) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(body);
        out.flush(); // a later flush would stamp the file with the current time again
        ASSERT_TRUE(
            out.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
    }

    TempSupportDir dir;
    fake::FakeServer server;
    // Built from server, so it has to be declared after it.
    fake::FakeTmdb tmdb{server, QStringLiteral(KESTROVA_SHARED_DATA "/tmdb"), kKey.toStdString()};
    std::unique_ptr<TmdbClient> client;
};

} // namespace

TEST_F(TmdbCacheTest, MemoryCacheIsSharedAndFirstInFirstOut) {
    await(client->personDetails(1));
    TmdbClient other(tmdb.apiBase(), kKey, 3000);
    await(other.personDetails(1));
    // Two clients but one request, so the cache does not belong to a single client.
    EXPECT_EQ(server.hits("/3/person/1"), 1);

    // Reading does not refresh: 599 newer answers fill the cache, the 601st address pushes person 1 out.
    for (int i = 2; i <= 600; ++i)
        TmdbClientTestAccess::memPut(QStringLiteral("https://filler.example.test/%1").arg(i), QJsonObject());
    EXPECT_EQ(TmdbClientTestAccess::cache().size(), 600);
    // A cache that went by last use would now keep person 1; here it remains the oldest entry.
    await(client->personDetails(1));
    EXPECT_EQ(server.hits("/3/person/1"), 1);
    await(client->personDetails(601));
    EXPECT_EQ(TmdbClientTestAccess::cache().size(), 600);
    EXPECT_FALSE(TmdbClientTestAccess::cache().contains(TmdbClientTestAccess::address(*client, QStringLiteral("/person/1?language=en-US"))));
    // Person 1 is fetched again and goes in as the newest entry. That pushes out filler 2, by now
    // the oldest, and leaves filler 3 next in line.
    await(client->personDetails(1));
    EXPECT_EQ(server.hits("/3/person/1"), 2);
    EXPECT_FALSE(TmdbClientTestAccess::cache().contains(QStringLiteral("https://filler.example.test/2")));
    EXPECT_TRUE(TmdbClientTestAccess::cache().contains(QStringLiteral("https://filler.example.test/3")));
}

TEST_F(TmdbCacheTest, DiskFilesHoldRawBodiesAndLastAWeek) {
    TmdbClient::initDiskCache(dir.path());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("tmdb_cache"))).isDir());
    // Must match what details() asks for to the letter, query included, since the file name is a
    // hash of the address.
    const QString path = QStringLiteral("/movie/550?language=en-US");
    const QString file = fileFor(path);

    ASSERT_TRUE(await(client->details(550, false)).has_value());
    // The file is written apart from the answer and may appear only after await has returned.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(file); }));
    QFile sample(QStringLiteral(KESTROVA_SHARED_DATA "/tmdb/c-eg_themoviedbapi/movies/details.json"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), sample.readAll());
    stored.close();

    // Six days old: used without the network.
    writeAged(file, R"({"runtime":61})", 6);
    forgetMemory();
    server.clearRequests();
    // 61 exists only in the planted file, while the server's sample says 139, so the number tells
    // which source answered.
    EXPECT_EQ(await(client->details(550, false))->runtime, 61);
    EXPECT_TRUE(server.requests().empty());

    // Eight days old: fetched again and replaced.
    writeAged(file, R"({"runtime":62})", 8);
    forgetMemory();
    EXPECT_EQ(await(client->details(550, false))->runtime, 139);
    EXPECT_EQ(server.hits("/3/movie/550"), 1);
    // The planted body has 14 bytes, so a larger file is the fetched one. Waiting also keeps this
    // late write from replacing the damaged file planted next.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(file).size() > 100; }));

    // A damaged file falls through to the network.
    writeAged(file, R"({"runtime":)", 0);
    forgetMemory();
    EXPECT_EQ(await(client->details(550, false))->runtime, 139);
    EXPECT_EQ(server.hits("/3/movie/550"), 2);
}

TEST_F(TmdbCacheTest, UnwritableCacheDirectoryLosesNothing) {
    TmdbClient::initDiskCache(dir.path());
    // The directory turns into a file after start-up: every write fails.
    const QString cacheDir = dir.file(QStringLiteral("tmdb_cache"));
    ASSERT_TRUE(QDir(cacheDir).removeRecursively());
    QFile blocker(cacheDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_EQ(await(client->trendingMovies()).size(), 20);
    // The failing write runs on the worker pool; it is over once the pool is idle.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // The answer reached the memory cache although its file could not be written, so the second
    // call needs no request.
    EXPECT_EQ(TmdbClientTestAccess::cache().size(), 1);
    EXPECT_EQ(await(client->trendingMovies()).size(), 20);
    EXPECT_EQ(server.hits("/3/trending/movie/week"), 1);
}

TEST_F(TmdbCacheTest, DiskCacheStaysOffWhenItCannotBeMade) {
    QFile blocker(dir.file(QStringLiteral("tmdb_cache")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TmdbClient::initDiskCache(dir.path());
    // An empty directory path is what marks the disk cache as off.
    EXPECT_TRUE(TmdbClientTestAccess::diskDir().isEmpty());

    // Neither "new" nor "deeper" exists yet, so the whole path has to be made. It also shows that
    // a failed start does not rule out a later one.
    TmdbClient::initDiskCache(dir.file(QStringLiteral("new/deeper")));
    EXPECT_EQ(TmdbClientTestAccess::diskDir(), dir.file(QStringLiteral("new/deeper/tmdb_cache")));
    EXPECT_EQ(await(client->trendingMovies()).size(), 20);
}
