/*
 * Drives the log through its static calls and reads log.txt back from a temporary directory, so
 * the file tests check what reached the disk. The fixture gives each of its tests a new directory
 * and shuts the log down afterwards, because init, write and shutdown act on one log shared by the
 * whole process. The file is read while the log is still open, so a write has to be readable as
 * soon as it returns. The table of scrub cases works on strings alone and needs no file.
 */
#include "core/platform/log.h"
#include "test_env.h"

#include <QFile>
#include <QRegularExpression>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

using testing_support::TempSupportDir;

namespace {

// A file that can't be opened gives the same empty list as an empty one, so callers check the size
// before they index. SkipEmptyParts drops the empty piece after the last newline, which would
// otherwise raise each count by one.
QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class LogTest : public ::testing::Test {
protected:
    // TearDown runs before the fixture's members are destroyed, so the log is shut down while its
    // directory still exists.
    void TearDown() override { Log::shutdown(); }
    TempSupportDir dir;
};

} // namespace

TEST_F(LogTest, FirstLineAndTimestampedLinesWithContinuation) {
    Log::init(dir.path());
    Log::write(QStringLiteral("app start"));
    Log::write(QStringLiteral("UNCAUGHT: boom\n#0 frame one\n#1 frame two"));
    const QStringList lines = readLines(dir.file(QStringLiteral("log.txt")));
    // One banner, one line from the first write and three from the second, whose text holds two
    // newlines. ASSERT ends the test here on a shorter list, where lines[4] would be out of range.
    ASSERT_EQ(lines.size(), 5);
    static const QRegularExpression first(
        QStringLiteral(R"(^=== Kestrova Player log \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6} ===$)"));
    EXPECT_TRUE(first.match(lines[0]).hasMatch()) << lines[0].toStdString();
    static const QRegularExpression stamped(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}  (.*)$)"));
    // A line without a valid stamp has an empty capture and fails the comparison, so this checks
    // the stamp and the text together.
    EXPECT_EQ(stamped.match(lines[1]).captured(1), QStringLiteral("app start"));
    EXPECT_EQ(stamped.match(lines[2]).captured(1), QStringLiteral("UNCAUGHT: boom"));
    // Continuation lines carry no timestamp of their own.
    EXPECT_EQ(lines[3], QStringLiteral("#0 frame one"));
    EXPECT_EQ(lines[4], QStringLiteral("#1 frame two"));
}

TEST_F(LogTest, EachRunStartsAFreshFile) {
    Log::init(dir.path());
    Log::write(QStringLiteral("first run line"));
    // Shutdown followed by init on the same directory stands for a second start. Appending to the
    // old file would leave four lines instead of two.
    Log::shutdown();
    Log::init(dir.path());
    Log::write(QStringLiteral("second run line"));
    const QStringList lines = readLines(dir.file(QStringLiteral("log.txt")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("=== Kestrova Player log ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("second run line")));
}

TEST_F(LogTest, ReadOnlyDirectoryMeansNoLogAndNoFailure) {
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Log::init(dir.path());
    Log::write(QStringLiteral("goes nowhere"));
    const bool created = QFile::exists(dir.file(QStringLiteral("log.txt")));
    // Write permission returns before the check, so that the directory's contents can be removed
    // later.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root ignores directory permissions; then the file exists and the point is moot.
    if (!created) {
        EXPECT_TRUE(Log::path().isEmpty());
    }
}

TEST_F(LogTest, WritesBeforeInitGoNowhere) {
    Log::write(QStringLiteral("early"));
    Log::init(dir.path());
    // The one line is the banner. Early text is dropped rather than held back for init, which
    // would give two lines.
    EXPECT_EQ(readLines(dir.file(QStringLiteral("log.txt"))).size(), 1);
}

// A query is cut from its question mark to the next space, and only in http and https addresses,
// whatever the case of the scheme. After live, timeshift, movie or series the next two path
// segments become ***, while a name and password before the @ become a single ***.
TEST(LogScrub, RemovesQueriesAndMasksStreamAccounts) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"GET http://p.example:8080/player_api.php?username=al&password=pw failed",
         "GET http://p.example:8080/player_api.php failed"},
        {"Error transferring https://p.example/player_api.php?username=al&password=pw - server replied: 502",
         "Error transferring https://p.example/player_api.php - server replied: 502"},
        {"two http://a.example/x?q=1 and HTTPS://b.example/y?k=2&z=3", "two http://a.example/x and HTTPS://b.example/y"},
        {"open http://p.example:8080/live/alice/s3cret/123.m3u8",
         "open http://p.example:8080/live/***/***/123.m3u8"},
        {"catch-up http://p.example/timeshift/al/pw/120/2026-03-01:18-00/9.ts",
         "catch-up http://p.example/timeshift/***/***/120/2026-03-01:18-00/9.ts"},
        {"film http://p.example/movie/al/pw/77.mkv?token=abc", "film http://p.example/movie/***/***/77.mkv"},
        {"episode http://p.example/series/al/pw/5.mp4", "episode http://p.example/series/***/***/5.mp4"},
        {"no address? keep the question", "no address? keep the question"},
        {"ftp://p.example/a?b stays", "ftp://p.example/a?b stays"},
        {"list http://al:pw@p.example/get.php?type=m3u", "list http://***@p.example/get.php"},
        {"mail me@p.example stays", "mail me@p.example stays"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::scrub(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A stray line from a worker must neither tear a line of the interface thread nor be lost.
TEST_F(LogTest, LinesFromSeveralThreadsStayWhole) {
    Log::init(dir.path());
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t]() {
            // The address holds account segments, so the pattern below also shows that write masks
            // them. The pattern allows one digit for the worker, which limits threads to ten.
            for (int i = 0; i < perThread; ++i)
                Log::write(QStringLiteral("worker %1 line %2 http://p.example/live/al/pw/1.ts").arg(t).arg(i));
        });
    for (std::thread& w : workers)
        w.join();
    const QStringList lines = readLines(dir.file(QStringLiteral("log.txt")));
    // 1 + 4 * 200 = 801 lines. A lost line lowers the count, and a torn one fails the pattern; the
    // order between workers is left open.
    ASSERT_EQ(lines.size(), 1 + threads * perThread);
    static const QRegularExpression whole(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}  worker \d line \d+ http://p\.example/live/\*\*\*/\*\*\*/1\.ts$)"));
    for (int i = 1; i < lines.size(); ++i)
        ASSERT_TRUE(whole.match(lines[i]).hasMatch()) << lines[i].toStdString();
}
