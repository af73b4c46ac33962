// Programme guides: import (parse + store) of generated guides, beside the Node parser @iptv/xmltv,
// and reads of a stored guide.
//   BM_ImportGuide/2000     2,000 channels x 7 days (~370k programmes, ~105 MB), plain
//   BM_ImportGuide/20000    20,000 channels x 7 days (~3.7M programmes, ~1 GB), plain
//   BM_ImportGuideGz/2000   the small guide gzipped
//   BM_RefreshGuide/2000    the small guide imported again over itself (every schedule replaced)
//   BM_NodeXmltvParse/2000  parseXmltv() of @iptv/xmltv on the small guide, in its own Node process
//   BM_NowNext20k           now/next of all 20,000 channels from the store
//   BM_NowNext20kMoving     the same at a later time each run, so nothing remembered applies
//   BM_GuideOpenStored      the guide's first screen from a stored guide: channels, matching, now/next of 20 rows
// Each import reports rss_growth_mb: the peak resident memory during it above the memory before it.
// Targets: small import >= 10x faster than the Node parse alone; gzip adds <= 15 %; the large import
// <= 15 s; rss_growth_mb <= 150; now/next of 20k channels <= 50 ms; first screen <= 100 ms.
//
//   npm install --prefix build/node @iptv/xmltv    (once; without it the Node side is skipped)
//   bench_xmltv [benchmark flags]                   (guides are generated once into build/bench-data)
#include "bench_main.h"
#include "guide_generator.h"

#include "core/store/store.h"
#include "core/xmltv/guide_import.h"
#include "core/xmltv/guide_match.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace {

constexpr int kDays = 7;
constexpr qint64 kNow = benchgen::kGuideStart + 3 * 86400 + 5400; // mid-guide

QString dataDir() {
    const QString dir = QStringLiteral(KESTROVA_BINARY_DIR "/bench-data");
    QDir().mkpath(dir);
    return dir;
}

struct GuideFiles {
    QString plain, gz;
};

GuideFiles guideFiles(int channels) {
    GuideFiles f{dataDir() + QStringLiteral("/guide-%1.xml").arg(channels),
                 dataDir() + QStringLiteral("/guide-%1.xml.gz").arg(channels)};
    if (!QFileInfo::exists(f.plain) || !QFileInfo::exists(f.gz)) {
        std::fprintf(stderr, "generating %s ...\n", qPrintable(f.plain));
        benchgen::writeGuide(f.plain, channels, kDays, f.gz);
    }
    return f;
}

template <typename T>
T await(QCoro::Task<T>&& task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    QEventLoop loop;
    auto runner = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(inner);
            result = true;
        } else {
            result = co_await std::move(inner);
        }
        loop.quit();
    };
    auto wrapper = runner(std::move(task));
    if (!result)
        loop.exec();
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Sets the peak resident size back to the current one.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct StoredGuide {
    qint64 profile = 0;
    qint64 source = 0;
};

StoredGuide prepare(Store& store, const QString& dbPath) {
    await(store.open(dbPath));
    const QList<Profile> profiles = await(store.listProfiles());
    StoredGuide g;
    g.profile = profiles.isEmpty()
                    ? await(store.upsertProfile(Profile{0, "Bench", "h", "u", ProfileType::m3u}))
                    : profiles.first().id;
    g.source = await(store.syncGuideSources(g.profile, {QStringLiteral("http://bench/guide.xml")})).first().id;
    return g;
}

struct ImportRun {
    double seconds = 0;
    double rssGrowthMb = 0;
    qint64 programmes = 0;
};

// The program's path without the network: the body read in pieces through the import (unpacking,
// parsing, scratch file), then stored in one transaction on the store's thread.
ImportRun importGuide(Store& store, const StoredGuide& g, const QString& file, const QString& scratch) {
    const qint64 before = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<xmltv::ParsedGuide> guide;
    {
        xmltv::GuideImport import("en", scratch, 0);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        QByteArray piece(256 * 1024, Qt::Uninitialized);
        for (qint64 n; (n = f.read(piece.data(), piece.size())) > 0;)
            import.feed(std::string_view(piece.constData(), std::size_t(n)));
        guide = import.finish();
    }
    const GuideSource saved = await(store.saveGuide(g.source, guide, kNow, 0));
    ImportRun run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.rssGrowthMb = double(statusKb("VmHWM:") - before) / 1024.0;
    run.programmes = saved.programmes;
    return run;
}

void runImport(benchmark::State& state, bool gzipped) {
    const int channels = int(state.range(0));
    const GuideFiles files = guideFiles(channels);
    for (auto _ : state) {
        QTemporaryDir dir(dataDir() + QStringLiteral("/import-XXXXXX"));
        ImportRun run;
        {
            Store store;
            const StoredGuide g = prepare(store, dir.filePath(QStringLiteral("kestrova.db")));
            run = importGuide(store, g, gzipped ? files.gz : files.plain, dir.path());
        }
        state.SetIterationTime(run.seconds);
        state.counters["rss_growth_mb"] = run.rssGrowthMb;
        state.counters["programmes"] = double(run.programmes);
    }
}

void BM_ImportGuide(benchmark::State& state) { runImport(state, false); }
BENCHMARK(BM_ImportGuide)->Arg(2000)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportGuide)->Arg(20000)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The daily refresh at its heaviest: the same guide again over a stored one, so every channel's
// schedule is replaced from its first programme on. Only the second import is timed.
void BM_RefreshGuide(benchmark::State& state) {
    const GuideFiles files = guideFiles(int(state.range(0)));
    for (auto _ : state) {
        QTemporaryDir dir(dataDir() + QStringLiteral("/import-XXXXXX"));
        ImportRun run;
        {
            Store store;
            const StoredGuide g = prepare(store, dir.filePath(QStringLiteral("kestrova.db")));
            importGuide(store, g, files.plain, dir.path());
            run = importGuide(store, g, files.plain, dir.path());
        }
        state.SetIterationTime(run.seconds);
        state.counters["rss_growth_mb"] = run.rssGrowthMb;
    }
}
BENCHMARK(BM_RefreshGuide)->Arg(2000)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_ImportGuideGz(benchmark::State& state) { runImport(state, true); }
BENCHMARK(BM_ImportGuideGz)->Arg(2000)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

QString nodeModules() {
    const QString given = qEnvironmentVariable("KESTROVA_NODE_MODULES");
    return given.isEmpty() ? QStringLiteral(KESTROVA_BINARY_DIR "/node/node_modules") : given;
}

// One Node process per repetition, parsing the same file three times; the median of the three is the time.
void BM_NodeXmltvParse(benchmark::State& state) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(nodeModules() + QStringLiteral("/@iptv/xmltv"))) {
        state.SkipWithError("Node or @iptv/xmltv missing: npm install --prefix build/node @iptv/xmltv");
        return;
    }
    const GuideFiles files = guideFiles(int(state.range(0)));
    for (auto _ : state) {
        QProcess peer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NODE_PATH"), nodeModules());
        peer.setProcessEnvironment(env);
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(node, {QStringLiteral("--max-old-space-size=8192"),
                          QStringLiteral(KESTROVA_SOURCE_DIR "/bench/node_xmltv_parse.js"), files.plain,
                          QStringLiteral("3")});
        const bool finished = peer.waitForFinished(600000);
        const QList<QByteArray> parts = peer.readAllStandardOutput().trimmed().split(' ');
        if (!finished || peer.exitCode() != 0 || parts.size() != 4) {
            state.SkipWithError("the Node parser failed");
            return;
        }
        std::vector<double> times{parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()};
        std::sort(times.begin(), times.end());
        state.SetIterationTime(times[1] / 1000.0);
        state.counters["programmes"] = parts[0].toDouble();
    }
}
BENCHMARK(BM_NodeXmltvParse)->Arg(2000)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The large guide stored once in the build folder and reused by the read benchmarks.
Store& storedLarge(StoredGuide& g) {
    // Never destroyed: a store must close on a running event loop, and statics outlive the application.
    static Store& store = *new Store;
    static StoredGuide stored;
    static bool ready = false;
    if (!ready) {
        const QString db = dataDir() + QStringLiteral("/guide-20000.db");
        const bool existed = QFileInfo::exists(db);
        stored = prepare(store, db);
        if (!existed || await(store.guideSources(stored.profile)).first().programmes == 0) {
            std::fprintf(stderr, "storing the 20,000-channel guide once ...\n");
            importGuide(store, stored, guideFiles(20000).plain, dataDir());
        }
        ready = true;
    }
    g = stored;
    return store;
}

// The key of every channel of the large stored guide, as the matcher would give them.
QList<GuideKey> largeGuideKeys(Store& store, const StoredGuide& g) {
    QHash<QString, qint64> numbers;
    for (const GuideChannel& c : await(store.guideChannels(g.profile)))
        numbers.insert(c.id, c.channel);
    QList<GuideKey> keys;
    for (int i = 0; i < 20000; ++i)
        keys.append(GuideKey{g.source, numbers.value(benchgen::guideChannelId(i)), benchgen::guideChannelId(i), 0});
    return keys;
}

void BM_NowNext20k(benchmark::State& state) {
    StoredGuide g;
    Store& store = storedLarge(g);
    const QList<GuideKey> keys = largeGuideKeys(store, g);
    qint64 found = 0;
    for (auto _ : state) {
        const QList<NowNext> nn = await(store.nowNext(g.profile, keys, kNow));
        found = std::count_if(nn.begin(), nn.end(), [](const NowNext& n) { return n.now && n.next; });
    }
    state.counters["with_now_and_next"] = double(found);
}
BENCHMARK(BM_NowNext20k)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The same, each time two hours later than the time before: no channel's remembered answer still
// holds, so every one is read from the file.
void BM_NowNext20kMoving(benchmark::State& state) {
    StoredGuide g;
    Store& store = storedLarge(g);
    const QList<GuideKey> keys = largeGuideKeys(store, g);
    static qint64 at = kNow - 86400;
    qint64 found = 0;
    for (auto _ : state) {
        at += 7200;
        const QList<NowNext> nn = await(store.nowNext(g.profile, keys, at));
        found = std::count_if(nn.begin(), nn.end(), [](const NowNext& n) { return n.now && n.next; });
    }
    state.counters["with_now_and_next"] = double(found);
}
BENCHMARK(BM_NowNext20kMoving)->UseRealTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// What the guide's first screen needs once a stored guide exists: the guide channels, the matcher,
// and now/next of the first 20 rows (matched by tvg-id as a playlist gives it).
void BM_GuideOpenStored(benchmark::State& state) {
    StoredGuide g;
    Store& store = storedLarge(g);
    qint64 rows = 0;
    for (auto _ : state) {
        const QList<GuideChannel> channels = await(store.guideChannels(g.profile));
        const GuideMatcher matcher(channels);
        QList<GuideKey> keys;
        for (int i = 0; i < 20; ++i)
            keys.append(matcher.match(benchgen::guideChannelId(i).toUpper(), QString(), QString()).value_or(GuideKey{}));
        const QList<NowNext> nn = await(store.nowNext(g.profile, keys, kNow));
        rows = std::count_if(nn.begin(), nn.end(), [](const NowNext& n) { return bool(n.now); });
    }
    state.counters["rows_with_now"] = double(rows);
}
BENCHMARK(BM_GuideOpenStored)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void printSummary(const bench::Medians& value) {
    std::printf("Summary (medians):\n");
    const double small = value("BM_ImportGuide/2000");
    const double gz = value("BM_ImportGuideGz/2000");
    const double node = value("BM_NodeXmltvParse/2000");
    const double large = value("BM_ImportGuide/20000");
    if (small > 0)
        std::printf("  small guide, parse + store: %.0f ms (%.0f programmes)\n", small,
                    value("BM_ImportGuide/2000:programmes"));
    if (small > 0 && node > 0)
        std::printf("  Node parse alone / ours: %.1f (target >= 10)\n", node / small);
    if (small > 0 && gz > 0)
        std::printf("  gzip adds %.1f %% (target <= 15 %%)\n", (gz / small - 1) * 100);
    if (large > 0)
        std::printf("  large guide whole: %.1f s (target <= 15 s)\n", large / 1000);
    if (value("BM_RefreshGuide/2000") > 0)
        std::printf("  small guide again over itself: %.0f ms\n", value("BM_RefreshGuide/2000"));
    std::printf("  rss growth: small %.0f MB, gz %.0f MB, large %.0f MB (target <= 150)\n",
                value("BM_ImportGuide/2000:rss_growth_mb"), value("BM_ImportGuideGz/2000:rss_growth_mb"),
                value("BM_ImportGuide/20000:rss_growth_mb"));
    std::printf("  now/next of 20k channels: %.1f ms (target <= 50); first screen: %.1f ms (target <= 100)\n",
                value("BM_NowNext20k"), value("BM_GuideOpenStored"));
    std::printf("  now/next of 20k channels, none remembered: %.1f ms\n", value("BM_NowNext20kMoving"));
}

} // namespace

const bench::Program program{{.summary = printSummary}};
