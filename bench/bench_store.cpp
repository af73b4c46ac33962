// Store::saveLibrarySection and Store::readLibrarySection of a 100,000-entry film section, each
// against a bare baseline in this program: the same inserts / the same select on the SQLite C
// API with no abstraction (same pragmas, same schema, same text conversions; the read baseline
// also builds Entry objects). Target: the store within 1.3x of its baseline. Times are wall
// clock (the store works on its own thread); the summary prints medians, the ratio and rows/s.
#include "catalogue_generator.h"
#include "core/store/store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 100000;
constexpr qint64 kProfile = 1;

struct Fixture {
    QTemporaryDir dir;
    EntryList entries = benchgen::movieEntries(kEntries);
    std::unique_ptr<Store> store;
    sqlite3* raw = nullptr;

    QString storePath() const { return dir.filePath(QStringLiteral("store.db")); }
    QString rawPath() const { return dir.filePath(QStringLiteral("baseline.db")); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs the event loop until the task is done (the store answers through it).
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

void check(int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errstr(rc));
}

void rawExec(const char* sql) { check(sqlite3_exec(fixture().raw, sql, nullptr, nullptr, nullptr), sql); }

// Same extraction as the store: packed fields through toJson so entries stay compact.
void entryTexts(const Entry& e, std::array<QByteArray, 7>& out) {
    const QJsonObject o = e.toJson();
    auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString().toUtf8(); };
    out[0] = e.name().toUtf8();
    out[1] = text("url");
    out[2] = text("logo");
    out[3] = e.group().toUtf8();
    out[4] = text("tvgId");
    out[5] = text("seriesId");
    out[6] = text("streamId");
}

void setUp() {
    Fixture& f = fixture();
    if (f.store)
        return;
    f.store = std::make_unique<Store>();
    awaitTask(f.store->open(f.storePath()));
    // The baseline file gets the same schema from a store, then a bare connection with the
    // store's pragmas.
    {
        Store maker;
        awaitTask(maker.open(f.rawPath()));
        awaitTask(maker.close());
    }
    check(sqlite3_open_v2(QFile::encodeName(f.rawPath()).constData(), &f.raw,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
          "open baseline");
    rawExec("PRAGMA journal_mode=WAL");
    rawExec("PRAGMA synchronous=NORMAL");
}

void baselineSave(const EntryList& entries) {
    sqlite3* db = fixture().raw;
    rawExec("BEGIN IMMEDIATE");
    sqlite3_stmt* del = nullptr;
    check(sqlite3_prepare_v2(db, "DELETE FROM library WHERE profile_id = ? AND kind = ?", -1, &del, nullptr), "prep");
    sqlite3_bind_int64(del, 1, kProfile);
    sqlite3_bind_text(del, 2, "movie", 5, SQLITE_STATIC);
    check(sqlite3_step(del), "delete");
    sqlite3_finalize(del);
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO library (profile_id, kind, ord, name, url, logo, grp, tvg_id, series_id, "
                             "stream_id, rating, added) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             -1, &ins, nullptr),
          "prep");
    sqlite3_bind_int64(ins, 1, kProfile);
    sqlite3_bind_text(ins, 2, "movie", 5, SQLITE_STATIC);
    std::array<QByteArray, 7> texts;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        entryTexts(e, texts);
        sqlite3_bind_int64(ins, 3, i);
        for (int c = 0; c < 7; ++c)
            sqlite3_bind_text(ins, 4 + c, texts[size_t(c)].constData(), int(texts[size_t(c)].size()), SQLITE_STATIC);
        sqlite3_bind_double(ins, 11, e.rating());
        sqlite3_bind_int64(ins, 12, e.added());
        check(sqlite3_step(ins), "insert");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    rawExec("COMMIT");
}

QString columnText(sqlite3_stmt* s, int c) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, c)) : QString();
}

EntryList baselineRead() {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(fixture().raw,
                             "SELECT name, url, logo, grp, tvg_id, series_id, stream_id, rating, added FROM library "
                             "WHERE profile_id = ? AND kind = ? ORDER BY ord",
                             -1, &s, nullptr),
          "prep");
    sqlite3_bind_int64(s, 1, kProfile);
    sqlite3_bind_text(s, 2, "movie", 5, SQLITE_STATIC);
    EntryList out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        EntryFields f;
        f.url = columnText(s, 1);
        f.group = columnText(s, 3);
        f.tvgId = columnText(s, 4);
        f.seriesId = columnText(s, 5);
        f.streamId = columnText(s, 6);
        f.rating = sqlite3_column_double(s, 7);
        f.added = sqlite3_column_int64(s, 8);
        out.append(Entry(Kind::movie, columnText(s, 0), columnText(s, 2), std::move(f)));
    }
    sqlite3_finalize(s);
    return out;
}

void BM_StoreSaveLibrarySection(benchmark::State& state) {
    setUp();
    Fixture& f = fixture();
    for (auto _ : state)
        awaitTask(f.store->saveLibrarySection(kProfile, Kind::movie, f.entries));
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

void BM_BaselineSaveLibrarySection(benchmark::State& state) {
    setUp();
    Fixture& f = fixture();
    for (auto _ : state)
        baselineSave(f.entries);
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

void BM_StoreReadLibrarySection(benchmark::State& state) {
    setUp();
    Fixture& f = fixture();
    awaitTask(f.store->saveLibrarySection(kProfile, Kind::movie, f.entries));
    for (auto _ : state) {
        EntryList back = awaitTask(f.store->readLibrarySection(kProfile, Kind::movie));
        if (back.size() != f.entries.size())
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

void BM_BaselineReadLibrarySection(benchmark::State& state) {
    setUp();
    Fixture& f = fixture();
    baselineSave(f.entries);
    for (auto _ : state) {
        EntryList back = baselineRead();
        if (back.size() != f.entries.size())
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

// What the text extraction alone costs (part of both save figures).
void BM_EntryTextsOnly(benchmark::State& state) {
    setUp();
    Fixture& f = fixture();
    std::array<QByteArray, 7> texts;
    for (auto _ : state)
        for (const Entry& e : f.entries) {
            entryTexts(e, texts);
            benchmark::DoNotOptimize(texts);
        }
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

void configure(benchmark::internal::Benchmark* b) {
    // Process CPU time counts the store's thread too: on a loaded machine it is the steadier figure.
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(1.0)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_BaselineSaveLibrarySection)->Apply(configure);
BENCHMARK(BM_StoreSaveLibrarySection)->Apply(configure);
BENCHMARK(BM_BaselineReadLibrarySection)->Apply(configure);
BENCHMARK(BM_StoreReadLibrarySection)->Apply(configure);
BENCHMARK(BM_EntryTextsOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Console output plus a closing summary of the medians: store against baseline.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                _median[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSummary (medians, %d entries):\n", kEntries);
        for (const char* op : {"Save", "Read"}) {
            const std::string store = std::string("BM_Store") + op + "LibrarySection";
            const std::string base = std::string("BM_Baseline") + op + "LibrarySection";
            if (!_median.count(store) || !_median.count(base))
                continue;
            const Times s = _median[store], b = _median[base];
            std::printf("  %s wall: store %.1f ms (%.0f rows/s), baseline %.1f ms (%.0f rows/s), ratio %.3f "
                        "(target <= 1.3)\n",
                        op, s.wallMs, kEntries / (s.wallMs / 1000.0), b.wallMs, kEntries / (b.wallMs / 1000.0),
                        s.wallMs / b.wallMs);
            std::printf("  %s process CPU: store %.1f ms, baseline %.1f ms, ratio %.3f\n", op, s.cpuMs, b.cpuMs,
                        s.cpuMs / b.cpuMs);
        }
    }

private:
    struct Times {
        double wallMs = 0;
        double cpuMs = 0;
    };
    std::map<std::string, Times> _median;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Repetitions of store and baseline run interleaved in random order, so that the load of a
    // shared machine drifting over the run weighs on both sides alike (a flag given wins).
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    argc = count;
    argv = args.data();
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Fixture& f = fixture();
    f.store.reset();
    sqlite3_close(f.raw);
    return 0;
}
