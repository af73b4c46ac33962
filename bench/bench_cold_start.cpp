// Process start to the first screen of the real program restoring a remembered profile whose
// catalogue (20,000 channels, 100,000 films, 15,000 series) is in its database, with the panel on
// 127.0.0.1. The program runs offscreen in its own data directories; both times come from its log:
// "first screen: home ..." for start-up, "cached library read: ..." for the restore. Beside them, a
// bare read of the same rows from the same file (plain UTF-8 rows, as in bench_store), once in a
// new process as the restore is, and repeated in this one.
// Targets: start-up at most 1 s; the restore at most 1.3x the bare read in a new process.
#include "bench_main.h"
#include "catalogue_generator.h"
#include "core/platform/huge_pages.h"
#include "fake_server.h"
#include "player_process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#ifdef __GLIBC__
#include <gnu/libc-version.h>
#endif
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kLive = 20000, kFilms = 100000, kSeries = 15000;

// The remembered profile, refreshed a moment ago, so the start restores without downloading anything.
struct World {
    fake::FakeServer server;
    std::unique_ptr<benchplayer::RememberedProfile> profile;

    World() {
        server.start();
        profile = std::make_unique<benchplayer::RememberedProfile>(
            server, server.baseUrl(),
            Library(benchgen::liveEntries(kLive), benchgen::movieEntries(kFilms), benchgen::seriesEntries(kSeries)),
            QDateTime::currentSecsSinceEpoch());
    }
    const std::string& error() const { return profile->error(); }
};

World& world() {
    static World w;
    return w;
}

struct Start {
    double firstScreenMs = 0;
    double restoreMs = 0;
    QString line;
};

// One start of the program, ended as soon as its first screen is up.
std::optional<Start> startOnce(std::string& error) {
    static const QRegularExpression firstScreen(QStringLiteral("  first screen: "));
    static const QRegularExpression restored(QStringLiteral("cached library read: (\\d+) entries in (\\d+) ms"));
    benchplayer::PlayerRun player(QStringLiteral(KESTROVA_PLAYER_BIN), *world().profile);
    const std::optional<QString> log = player.waitForLog(firstScreen);
    const std::optional<QString> line = log ? benchplayer::lineOf(*log, firstScreen) : std::nullopt;
    const std::optional<qint64> at = line ? benchplayer::stampUs(*line) : std::nullopt;
    if (!at || !player.startedUs()) {
        error = "no first screen in the log";
        return std::nullopt;
    }
    Start start;
    start.firstScreenMs = double(*at - *player.startedUs()) / 1000.0;
    start.line = line->mid(line->indexOf(QStringLiteral("first screen")));
    if (const std::optional<QString> read = benchplayer::lineOf(*log, restored))
        start.restoreMs = restored.match(*read).captured(2).toDouble();
    return start;
}

void BM_ColdStartToHome(benchmark::State& state) {
    if (!world().error().empty()) {
        state.SkipWithError(world().error().c_str());
        return;
    }
    double restore = 0;
    QString line;
    for (auto _ : state) {
        std::string error;
        const std::optional<Start> start = startOnce(error);
        if (!start) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(start->firstScreenMs / 1000.0);
        restore += start->restoreMs;
        line = start->line;
    }
    state.counters["restore_ms"] = benchmark::Counter(restore, benchmark::Counter::kAvgIterations);
    state.SetLabel(line.toStdString());
}
BENCHMARK(BM_ColdStartToHome)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The same rows as plain UTF-8, one select per kind as the restore makes them; the row count, or
// nothing when the file cannot be read.
std::optional<size_t> bareRead(sqlite3* db) {
    struct Row {
        std::array<std::string, 7> texts;
        double rating = 0;
        qint64 added = 0;
    };
    // Room for every row at once: growing by copies would charge the baseline for work a reader
    // that knows its count never does.
    std::vector<Row> rows;
    rows.reserve(size_t(kLive + kFilms + kSeries));
    for (const char* kind : {"live", "movie", "series"}) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT name, url, logo, grp, tvg_id, series_id, stream_id, rating, added FROM library "
                               "WHERE profile_id = 1 AND kind = ? ORDER BY ord",
                               -1, &s, nullptr) != SQLITE_OK)
            return std::nullopt;
        sqlite3_bind_text(s, 1, kind, -1, SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW) {
            Row& row = rows.emplace_back();
            for (int c = 0; c < 7; ++c)
                if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c)))
                    row.texts[size_t(c)].assign(text, size_t(sqlite3_column_bytes(s, c)));
            row.rating = sqlite3_column_double(s, 7);
            row.added = sqlite3_column_int64(s, 8);
        }
        sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(rows);
    return rows.size();
}

sqlite3* openCache(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

QString cachePath() { return world().profile->databasePath(); }

// Repeated in this process: the allocator and the page cache are warm after the first round.
void BM_BareReadOfTheCache(benchmark::State& state) {
    if (!world().error().empty()) {
        state.SkipWithError(world().error().c_str());
        return;
    }
    sqlite3* db = openCache(cachePath());
    if (!db) {
        state.SkipWithError("cannot open the database");
        return;
    }
    for (auto _ : state)
        if (bareRead(db) != size_t(kLive + kFilms + kSeries))
            state.SkipWithError("wrong row count");
    sqlite3_close(db);
}
BENCHMARK(BM_BareReadOfTheCache)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

const char* libraryVersion() {
#ifdef __GLIBC__
    return gnu_get_libc_version();
#else
    return "";
#endif
}

// Once per new process, as the program's restore runs: every page the rows take is touched for
// the first time (this program again, with --bare-read=FILE, printing "<ms> <rows>").
void BM_BareReadInANewProcess(benchmark::State& state) {
    if (!world().error().empty()) {
        state.SkipWithError(world().error().c_str());
        return;
    }
    // The heap on the same pages as the program's (its launcher's setting), so that both sides
    // fault their rows in alike.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QFile modeFile(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    const std::string mode = modeFile.open(QIODevice::ReadOnly) ? modeFile.readAll().toStdString() : std::string();
    const QByteArray given = env.value(QStringLiteral("GLIBC_TUNABLES")).toUtf8();
    if (const auto tunables = huge_pages::tunables(
            env.contains(QStringLiteral("GLIBC_TUNABLES")) ? given.constData() : nullptr, mode, libraryVersion()))
        env.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromStdString(*tunables));
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-read=") + cachePath()});
        const bool finished = child.waitForFinished(60000);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (!finished || child.exitCode() != 0 || parts.size() != 2 ||
            parts[1].toLongLong() != kLive + kFilms + kSeries) {
            state.SkipWithError("the bare read in a new process failed");
            return;
        }
        state.SetIterationTime(parts[0].toDouble() / 1000.0);
    }
}
BENCHMARK(BM_BareReadInANewProcess)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

int bareReadChild(const QString& path) {
    sqlite3* db = openCache(path);
    if (!db)
        return 1;
    const auto started = std::chrono::steady_clock::now();
    const std::optional<size_t> rows = bareRead(db);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    sqlite3_close(db);
    if (!rows)
        return 1;
    std::printf("%.3f %zu\n", ms, *rows);
    return 0;
}

void printSummary(const bench::Medians& median) {
    if (!median.has("BM_ColdStartToHome"))
        return;
    std::printf("Summary (medians, %d entries cached):\n", kLive + kFilms + kSeries);
    std::printf("  process start to the first screen: %.0f ms (target <= 1000) [%s]\n", median("BM_ColdStartToHome"),
                median.label().c_str());
    const double restore = median("BM_ColdStartToHome:restore_ms");
    if (median.has("BM_BareReadInANewProcess"))
        std::printf("  restore %.0f ms, bare read in a new process %.0f ms, ratio %.3f (target <= 1.3)\n", restore,
                    median("BM_BareReadInANewProcess"), restore / median("BM_BareReadInANewProcess"));
    if (median.has("BM_BareReadOfTheCache"))
        std::printf("  restore %.0f ms, bare read repeated in one process %.0f ms, ratio %.3f\n", restore,
                    median("BM_BareReadOfTheCache"), restore / median("BM_BareReadOfTheCache"));
}

} // namespace

const bench::Program program{{
    .beforeApplication = [](int argc, char** argv) -> std::optional<int> {
        if (argc == 2 && std::strncmp(argv[1], "--bare-read=", 12) == 0)
            return bareReadChild(QString::fromLocal8Bit(argv[1] + 12));
        return std::nullopt;
    },
    .summary = printSummary,
}};
