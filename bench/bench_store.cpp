// Store::saveLibrarySection and Store::readLibrarySection of a 100,000-film section against bare
// SQLite and against Python's sqlite3 module, side by side in one run.
//
// Bare save: prepared inserts of ready UTF-8 texts bound with SQLITE_STATIC, one transaction, the
// same schema, index and pragmas as the store. Bare read: the same select, each row copied out as
// ready UTF-8 texts (what the bare save starts from). Python: bench/sqlite_peer.py in a child
// process, executemany of the same rows in one transaction, timed by itself.
// Targets: save <= 1.3x the bare save and faster than Python; read <= 1.3x the bare read.
// Times are wall clock (the store works on its own thread) and process CPU; medians in the summary.
//
//   bench_store [--system-trim] [benchmark flags]
//   bench_store --write-rows=FILE   writes the rows for running sqlite_peer.py by hand
#include "bench_main.h"
#include "catalogue_generator.h"
#include "core/platform/platform.h"
#include "core/store/store.h"
#include "core/xtream/entry_section.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 100000;
constexpr qint64 kProfile = 1;

// One library row as ready UTF-8: name, url, logo, grp, tvg_id, series_id, stream_id.
struct Row {
    std::array<std::string, 7> texts;
    double rating = 0;
    qint64 added = 0;
};

// The rows of the entries through their JSON form, independent of the store's own encoding.
std::vector<Row> rowsOf(const EntryList& entries) {
    std::vector<Row> rows;
    rows.reserve(size_t(entries.size()));
    for (const Entry& e : entries) {
        const QJsonObject o = e.toJson();
        Row row;
        int c = 0;
        for (const char* key : {"name", "url", "logo", "group", "tvgId", "seriesId", "streamId"})
            row.texts[size_t(c++)] = o.value(QLatin1String(key)).toString().toStdString();
        row.rating = e.rating();
        row.added = e.added();
        rows.push_back(std::move(row));
    }
    return rows;
}

void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

class RawDb {
public:
    explicit RawDb(const QString& path) {
        check(nullptr,
              sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                              nullptr),
              "open");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    ~RawDb() { sqlite3_close(_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const char* sql) { check(_db, sqlite3_exec(_db, sql, nullptr, nullptr, nullptr), sql); }

    void save(const std::vector<Row>& rows) {
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt* del = prepare("DELETE FROM library WHERE profile_id = ? AND kind = ?");
        sqlite3_bind_int64(del, 1, kProfile);
        sqlite3_bind_text(del, 2, "movie", 5, SQLITE_STATIC);
        check(_db, sqlite3_step(del), "delete");
        sqlite3_finalize(del);
        sqlite3_stmt* ins = prepare("INSERT INTO library (profile_id, kind, ord, name, url, logo, grp, tvg_id, "
                                    "series_id, stream_id, rating, added) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_bind_int64(ins, 1, kProfile);
        sqlite3_bind_text(ins, 2, "movie", 5, SQLITE_STATIC);
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            sqlite3_bind_int64(ins, 3, qint64(i));
            for (int c = 0; c < 7; ++c) {
                const std::string& text = row.texts[size_t(c)];
                sqlite3_bind_text(ins, 4 + c, text.data(), int(text.size()), SQLITE_STATIC);
            }
            sqlite3_bind_double(ins, 11, row.rating);
            sqlite3_bind_int64(ins, 12, row.added);
            check(_db, sqlite3_step(ins), "insert");
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec("COMMIT");
    }

    std::vector<Row> read() {
        sqlite3_stmt* s = prepare("SELECT name, url, logo, grp, tvg_id, series_id, stream_id, rating, added FROM "
                                  "library WHERE profile_id = ? AND kind = ? ORDER BY ord");
        sqlite3_bind_int64(s, 1, kProfile);
        sqlite3_bind_text(s, 2, "movie", 5, SQLITE_STATIC);
        std::vector<Row> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            Row& row = rows.emplace_back();
            for (int c = 0; c < 7; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                if (text)
                    row.texts[size_t(c)].assign(text, size_t(sqlite3_column_bytes(s, c)));
            }
            row.rating = sqlite3_column_double(s, 7);
            row.added = sqlite3_column_int64(s, 8);
        }
        sqlite3_finalize(s);
        return rows;
    }

private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        check(_db, sqlite3_prepare_v2(_db, sql, -1, &s, nullptr), sql);
        return s;
    }

    sqlite3* _db = nullptr;
};

bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].texts != b[i].texts || a[i].rating != b[i].rating || a[i].added != b[i].added)
            return false;
    return true;
}

// An awaited future's watcher is deleted later and holds the answer until then: left to the next
// read, the previous list would be freed during it, on the main thread, against the store
// thread's allocations. Releasing it here keeps each iteration's work inside that iteration.
void releaseFinishedWatchers() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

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
    releaseFinishedWatchers();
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
    releaseFinishedWatchers();
}

// A database file with the store's schema, written and closed by a store.
void makeStoreFile(const QString& path) {
    Store maker;
    awaitTask(maker.open(path));
    awaitTask(maker.close());
}

bool writeRows(const std::vector<Row>& rows, const QString& path) {
    QJsonArray out;
    for (const Row& row : rows) {
        QJsonArray r;
        for (const std::string& text : row.texts)
            r.append(QString::fromStdString(text));
        r.append(row.rating);
        r.append(row.added);
        out.append(r);
    }
    QFile file(path);
    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

// bench/sqlite_peer.py in --serve mode: one command line in, one line of times out.
class PythonPeer {
public:
    bool start(const QString& rowsPath, const QString& dbPath) {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty()) {
            _error = "python3 not found";
            return false;
        }
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(python, {QStringLiteral(KESTROVA_SOURCE_DIR "/bench/sqlite_peer.py"), rowsPath, dbPath,
                                QStringLiteral("--serve")});
        return _process.waitForStarted() && line() == "ready";
    }
    ~PythonPeer() {
        if (_process.state() != QProcess::NotRunning) {
            _process.write("quit\n");
            _process.closeWriteChannel();
            if (!_process.waitForFinished(10000))
                _process.kill();
        }
    }
    // Wall and CPU seconds of one command, or nothing (then error() says why).
    std::optional<std::pair<double, double>> run(const char* command, int expectedRows) {
        _process.write(command);
        _process.write("\n");
        const QList<QByteArray> parts = line().split(' ');
        if (parts.size() != 3 || parts[2].toInt() != expectedRows) {
            _error = "unexpected answer from the Python peer";
            return std::nullopt;
        }
        return std::make_pair(parts[0].toDouble(), parts[1].toDouble());
    }
    const char* error() const { return _error; }

private:
    QByteArray line() {
        while (!_process.canReadLine())
            if (!_process.waitForReadyRead(-1))
                return {};
        return _process.readLine().trimmed();
    }

    QProcess _process;
    const char* _error = "the Python peer did not start";
};

struct Fixture {
    QTemporaryDir dir;
    EntryList entries = benchgen::movieEntries(kEntries);
    std::vector<Row> rows = rowsOf(entries);
    std::unique_ptr<Store> store;
    std::unique_ptr<RawDb> bare;
    std::unique_ptr<PythonPeer> peer;
    bool peerReady = false;
    std::string setupError;

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The three files get the same schema; the store's rows are checked against the bare rows once,
// so that every figure below is about the same bytes on disk.
void setUp() {
    Fixture& f = fixture();
    if (f.store)
        return;
    makeStoreFile(f.path("bare.db"));
    makeStoreFile(f.path("peer.db"));
    f.bare = std::make_unique<RawDb>(f.path("bare.db"));
    f.store = std::make_unique<Store>();
    awaitTask(f.store->open(f.path("store.db")));
    awaitTask(f.store->saveLibrarySection(kProfile, Kind::movie, f.entries));
    if (!sameRows(RawDb(f.path("store.db")).read(), f.rows))
        f.setupError = "the store wrote other rows than the bare baseline";
    f.peer = std::make_unique<PythonPeer>();
    // The peer's file gets its rows once, so that a read run on its own has a section to read.
    f.peerReady = writeRows(f.rows, f.path("rows.json")) && f.peer->start(f.path("rows.json"), f.path("peer.db")) &&
                  f.peer->run("save", kEntries);
}

bool ready(benchmark::State& state) {
    setUp();
    if (!fixture().setupError.empty()) {
        state.SkipWithError(fixture().setupError.c_str());
        return false;
    }
    return true;
}

void BM_StoreSave(benchmark::State& state) {
    if (!ready(state))
        return;
    Fixture& f = fixture();
    for (auto _ : state)
        awaitTask(f.store->saveLibrarySection(kProfile, Kind::movie, f.entries));
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

void BM_BareSave(benchmark::State& state) {
    if (!ready(state))
        return;
    Fixture& f = fixture();
    for (auto _ : state)
        f.bare->save(f.rows);
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

void BM_StoreRead(benchmark::State& state) {
    if (!ready(state))
        return;
    Fixture& f = fixture();
    for (auto _ : state) {
        EntryList back = awaitTask(f.store->readLibrarySection(kProfile, Kind::movie));
        if (back.size() != f.entries.size())
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

void BM_BareRead(benchmark::State& state) {
    if (!ready(state))
        return;
    Fixture& f = fixture();
    f.bare->save(f.rows);
    for (auto _ : state) {
        std::vector<Row> back = f.bare->read();
        if (back.size() != f.rows.size())
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

// Times come from the peer itself; its CPU time is a counter (this process only waits).
void peerRun(benchmark::State& state, const char* command) {
    if (!ready(state))
        return;
    Fixture& f = fixture();
    if (!f.peerReady) {
        state.SkipWithError(f.peer->error());
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const auto times = f.peer->run(command, kEntries);
        if (!times) {
            state.SkipWithError(f.peer->error());
            return;
        }
        state.SetIterationTime(times->first);
        cpu += times->second;
    }
    state.counters["peer_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_PythonSave(benchmark::State& state) { peerRun(state, "save"); }
void BM_PythonRead(benchmark::State& state) { peerRun(state, "read"); }

// What the store's UTF-8 encoding of the entries costs (part of its save figure).
void BM_EntryUtf8Only(benchmark::State& state) {
    Fixture& f = fixture();
    EntryUtf8 texts;
    for (auto _ : state)
        for (const Entry& e : f.entries) {
            texts.load(e);
            benchmark::DoNotOptimize(texts.text(EntryUtf8::name).data());
        }
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}

// What making the entries from ready UTF-8 rows costs (part of the store's read figure).
EntryList entriesFromRows(const std::vector<Row>& rows) {
    EntryList out;
    for (const Row& row : rows) {
        EntryUtf8Texts texts;
        texts.url = QByteArrayView(row.texts[1]);
        texts.logo = QByteArrayView(row.texts[2]);
        texts.tvgId = QByteArrayView(row.texts[4]);
        texts.seriesId = QByteArrayView(row.texts[5]);
        texts.streamId = QByteArrayView(row.texts[6]);
        texts.rating = row.rating;
        texts.added = row.added;
        out.append(Entry(Kind::movie, QByteArrayView(row.texts[0]), std::move(texts)));
    }
    return out;
}

void BM_EntriesFromUtf8Only(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        EntryList out = entriesFromRows(f.rows);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}
BENCHMARK(BM_EntriesFromUtf8Only)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same placed in one section, as the store's read places them: beside the figure above, what
// the shared blocks save.
void BM_EntriesFromUtf8InASection(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        EntrySection section;
        const EntrySection::Scope placing(section);
        EntryList out = entriesFromRows(f.rows);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * f.entries.size());
}
BENCHMARK(BM_EntriesFromUtf8InASection)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void configure(benchmark::internal::Benchmark* b) {
    // Process CPU time counts the store's thread too: on a loaded machine it is the steadier figure.
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(1.0)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}
void configurePeer(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(9)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_BareSave)->Apply(configure);
BENCHMARK(BM_StoreSave)->Apply(configure);
BENCHMARK(BM_PythonSave)->Apply(configurePeer);
BENCHMARK(BM_BareRead)->Apply(configure);
BENCHMARK(BM_StoreRead)->Apply(configure);
BENCHMARK(BM_PythonRead)->Apply(configurePeer);
BENCHMARK(BM_EntryUtf8Only)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void printSummary(const bench::Medians& median) {
    std::printf("Summary (medians, %d films; CPU of the peer is its own process):\n", kEntries);
    // The peer's CPU is counted in its own process.
    const auto cpu = [&](const std::string& name) {
        return median.has(name + ":peer_cpu_ms") ? median(name + ":peer_cpu_ms") : median(name + "@cpu");
    };
    for (const std::string op : {"Save", "Read"}) {
        const std::string store = "BM_Store" + op, bare = "BM_Bare" + op, python = "BM_Python" + op;
        if (!median.has(store) || !median.has(bare))
            continue;
        const bool peer = median.has(python);
        std::printf("  %s wall: store %.1f ms, bare %.1f ms, ratio %.3f (target <= 1.3)", op.c_str(), median(store),
                    median(bare), median(store) / median(bare));
        if (peer)
            std::printf("; python %.1f ms, store/python %.3f", median(python), median(store) / median(python));
        std::printf("\n  %s CPU:  store %.1f ms, bare %.1f ms, ratio %.3f", op.c_str(), cpu(store), cpu(bare),
                    cpu(store) / cpu(bare));
        if (peer)
            std::printf("; python %.1f ms, store/python %.3f", cpu(python), cpu(store) / cpu(python));
        std::printf("\n");
    }
}

} // namespace

// glibc gives the blocks of a freed list back to the system at once when they are larger than
// its smallest size classes, as entries are and the bare rows' texts are not; on this kind of
// virtual machine faulting them in again on the next repetition costs about as much as the read
// itself. Keeping freed memory makes both sides measure their own work (--system-trim: not so).
void keepFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

const bench::Program program{{
    .programHeaps = true,
    .interleave = true,
    .mode = [](int& argc, char** argv) -> std::optional<int> {
        bool systemTrim = false;
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], "--write-rows=", 13) == 0)
                return writeRows(fixture().rows, QString::fromLocal8Bit(argv[i] + 13)) ? 0 : 1;
            if (std::strcmp(argv[i], "--system-trim") == 0) {
                systemTrim = true;
                std::memmove(argv + i, argv + i + 1, sizeof(char*) * size_t(argc - i));
                --argc;
                --i;
            }
        }
        if (!systemTrim)
            keepFreedMemory();
        return std::nullopt;
    },
    .after =
        [] {
            Fixture& f = fixture();
            f.peer.reset();
            f.store.reset();
            f.bare.reset();
        },
    .summary = printSummary,
}};
