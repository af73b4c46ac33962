// Process start to the first screen of the real program restoring a remembered profile whose
// catalogue (20,000 channels, 100,000 films, 15,000 series) is in its database, with the panel on
// 127.0.0.1. The program runs offscreen in its own data directories; both times come from its log:
// "first screen: home ..." for start-up, "cached library read: ..." for the restore. Beside them, a
// bare read of the same rows from the same file (plain UTF-8 rows, as in bench_store), once in a
// new process as the restore is, and repeated in this one.
// Targets: start-up at most 1 s; the restore at most 1.3x the bare read in a new process.
#include "catalogue_generator.h"
#include "core/secret.h"
#include "core/settings.h"
#include "core/store/store.h"
#include "fake_server.h"
#include "panel_routes.h"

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

template <typename T>
T awaitTask(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    auto runner = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
        result = co_await std::move(inner);
        loop.quit();
    };
    auto wrapper = runner(std::move(task));
    if (!result)
        loop.exec();
    return std::move(*result);
}

void awaitTask(QCoro::Task<void>&& task) {
    bool done = false;
    QEventLoop loop;
    auto runner = [&](QCoro::Task<void> inner) -> QCoro::Task<void> {
        co_await std::move(inner);
        done = true;
        loop.quit();
    };
    auto wrapper = runner(std::move(task));
    if (!done)
        loop.exec();
}

qint64 nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The log's local time stamp with microseconds ("2026-03-01T18:04:05.123456") as Unix microseconds.
std::optional<qint64> stampUs(const QString& line) {
    const QDateTime seconds = QDateTime::fromString(line.left(19), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    bool ok = false;
    const qint64 micros = line.mid(20, 6).toLongLong(&ok);
    if (!seconds.isValid() || !ok)
        return std::nullopt;
    return seconds.toMSecsSinceEpoch() * 1000 + micros;
}

// A support directory with a remembered profile, its catalogue, its sealed password, and a
// configuration that sends the panel to the fake one here.
struct World {
    QTemporaryDir root;
    QString data = root.filePath(QStringLiteral("data"));
    QString config = root.filePath(QStringLiteral("config"));
    QString support = data + QStringLiteral("/Kestrova/Kestrova Player");
    fake::FakeServer server;
    std::unique_ptr<fake::FakePanel> panel;
    std::string error;

    World() {
        QDir().mkpath(support);
        QDir().mkpath(config + QStringLiteral("/Kestrova"));
        panel = std::make_unique<fake::FakePanel>(server, "/panel");
        server.start();
        const QString host = server.baseUrl();
        fake::PanelPlaylistRecord playlist;
        playlist.id = 1;
        playlist.name = "Bench";
        playlist.host = host.toStdString();
        playlist.username = "bench";
        playlist.password = "bench";
        panel->setWelcomePlaylists({playlist});

        Store store;
        awaitTask(store.open(support + QStringLiteral("/kestrova.db")));
        const qint64 id = awaitTask(store.upsertProfile({{QStringLiteral("name"), QStringLiteral("Bench")},
                                                         {QStringLiteral("host"), host},
                                                         {QStringLiteral("username"), QStringLiteral("bench")},
                                                         {QStringLiteral("type"), QStringLiteral("xtream")}}));
        awaitTask(store.saveLibrarySection(id, Kind::live, benchgen::liveEntries(kLive)));
        awaitTask(store.saveLibrarySection(id, Kind::movie, benchgen::movieEntries(kFilms)));
        awaitTask(store.saveLibrarySection(id, Kind::series, benchgen::seriesEntries(kSeries)));
        awaitTask(store.close());

        Settings settings(std::make_unique<QSettings>(config + QStringLiteral("/Kestrova/Kestrova Player.conf"),
                                                      QSettings::NativeFormat));
        settings.setLastProfileId(id);
        // Refreshed a moment ago, so the start restores without downloading anything.
        settings.setLastRefresh(id, QDateTime::currentSecsSinceEpoch());
        Secret secret(settings);
        awaitTask(secret.init(support));
        awaitTask(secret.savePassword(id, QStringLiteral("bench")));
        settings.sync();

        QFile conf(support + QStringLiteral("/kestrova.conf"));
        const QByteArray text = "panelBase=" + panel->baseUrl().toUtf8() + "\ncountryProviders=" +
                                host.toUtf8() + "/geo\n";
        if (!conf.open(QIODevice::WriteOnly) || conf.write(text) != text.size())
            error = "cannot write kestrova.conf";
    }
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
    World& w = world();
    const QString logPath = w.support + QStringLiteral("/log.txt");
    QFile::remove(logPath);
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), w.data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), w.config);
    env.insert(QStringLiteral("HOME"), w.root.path());
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 startedUs = nowUs();
    player.start(QStringLiteral(KESTROVA_PLAYER_BIN), {});
    if (!player.waitForStarted(10000)) {
        error = "the player did not start";
        return std::nullopt;
    }
    static const QRegularExpression restored(QStringLiteral("cached library read: (\\d+) entries in (\\d+) ms"));
    std::optional<Start> result;
    const qint64 deadline = nowUs() + 120'000'000;
    while (!result && nowUs() < deadline && player.state() == QProcess::Running) {
        QThread::msleep(20);
        QFile log(logPath);
        if (!log.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (!line.contains(QStringLiteral("  first screen: ")))
                continue;
            const std::optional<qint64> at = stampUs(line);
            if (!at)
                continue;
            Start start;
            start.firstScreenMs = double(*at - startedUs) / 1000.0;
            start.line = line.mid(line.indexOf(QStringLiteral("first screen")));
            for (const QString& other : lines)
                if (const auto m = restored.match(other); m.hasMatch())
                    start.restoreMs = m.captured(2).toDouble();
            result = start;
            break;
        }
    }
    player.terminate();
    if (!player.waitForFinished(10000)) {
        player.kill();
        player.waitForFinished(10000);
    }
    if (!result)
        error = "no first screen in the log";
    return result;
}

void BM_ColdStartToHome(benchmark::State& state) {
    if (!world().error.empty()) {
        state.SkipWithError(world().error.c_str());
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

QString cachePath() { return world().support + QStringLiteral("/kestrova.db"); }

// Repeated in this process: the allocator and the page cache are warm after the first round.
void BM_BareReadOfTheCache(benchmark::State& state) {
    if (!world().error.empty()) {
        state.SkipWithError(world().error.c_str());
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

// Once per new process, as the program's restore runs: every page the rows take is touched for
// the first time (this program again, with --bare-read=FILE, printing "<ms> <rows>").
void BM_BareReadInANewProcess(benchmark::State& state) {
    if (!world().error.empty()) {
        state.SkipWithError(world().error.c_str());
        return;
    }
    for (auto _ : state) {
        QProcess child;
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

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.function_name;
            _median[name] = run.GetAdjustedRealTime();
            if (const auto it = run.counters.find("restore_ms"); it != run.counters.end())
                _median["restore"] = it->second.value;
            if (!run.report_label.empty())
                _label = run.report_label;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!_median.count("BM_ColdStartToHome"))
            return;
        std::printf("\nSummary (medians, %d entries cached):\n", kLive + kFilms + kSeries);
        std::printf("  process start to the first screen: %.0f ms (target <= 1000) [%s]\n",
                    _median["BM_ColdStartToHome"], _label.c_str());
        const double restore = _median["restore"];
        if (_median.count("BM_BareReadInANewProcess"))
            std::printf("  restore %.0f ms, bare read in a new process %.0f ms, ratio %.3f (target <= 1.3)\n", restore,
                        _median["BM_BareReadInANewProcess"], restore / _median["BM_BareReadInANewProcess"]);
        if (_median.count("BM_BareReadOfTheCache"))
            std::printf("  restore %.0f ms, bare read repeated in one process %.0f ms, ratio %.3f\n", restore,
                        _median["BM_BareReadOfTheCache"], restore / _median["BM_BareReadOfTheCache"]);
    }

private:
    std::map<std::string, double> _median;
    std::string _label;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--bare-read=", 12) == 0)
        return bareReadChild(QString::fromLocal8Bit(argv[1] + 12));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
