// Time from the last byte of a 100,000-film list leaving the server to `onSection` for films,
// through the real client (streamed inflate, digest, UTF-8 check, parse while downloading) on
// 127.0.0.1.
//
//   bench_load [benchmark flags]
//   bench_load --write-json=FILE   writes the film list (and FILE.categories.json) for node_baseline.js
#include "bench_main.h"
#include "catalogue_generator.h"
#include "core/platform/platform.h"
#include "core/xtream/list_stream.h"
#include "core/xtream/xtream_client.h"
#include "fake_server.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <optional>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int filmCount = 100000;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const QByteArray& films() {
    static const QByteArray body = benchgen::vodStreamsJson(filmCount);
    return body;
}

// Serves the sign-in, empty live and series sections, the film categories and the film list,
// paced to `mbits` megabits per second on the wire (0: as fast as the loopback goes); notes when
// the film list's last byte has been handed to the socket.
void installRoutes(fake::FakeServer& server, bool gzip, int mbits, std::atomic<qint64>* lastByteNs) {
    auto body = std::make_shared<std::string>(gzip ? fake::FakeServer::gzip(films().toStdString())
                                                   : films().toStdString());
    const std::string categories = benchgen::categoriesJson(Kind::movie).toStdString();
    server.get("/player_api\\.php", [=](const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.has_param("action") ? req.get_param_value("action") : std::string();
        if (action.empty()) {
            res.set_content(R"({"user_info":{"auth":1,"status":"Active","exp_date":null}})",
                            "application/json");
        } else if (action == "get_vod_categories") {
            res.set_content(categories, "application/json");
        } else if (action == "get_vod_streams") {
            if (gzip)
                res.set_header("Content-Encoding", "gzip");
            // An octet-stream type keeps the server from compressing the answer by itself.
            auto startNs = std::make_shared<qint64>(0);
            res.set_content_provider(
                body->size(), "application/octet-stream",
                [body, lastByteNs, mbits, startNs](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset == 0)
                        *startNs = nowNs();
                    const size_t n = std::min<size_t>(length, mbits > 0 ? 64 * 1024 : 256 * 1024);
                    if (mbits > 0) {
                        const double bytesPerNs = mbits * 1e6 / 8 / 1e9;
                        const auto due = *startNs + static_cast<qint64>(double(offset + n) / bytesPerNs);
                        std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<qint64>(0, due - nowNs())));
                    }
                    sink.write(body->data() + offset, n);
                    if (offset + n == body->size())
                        lastByteNs->store(nowNs());
                    return true;
                });
        } else {
            res.set_content("[]", "application/octet-stream");
        }
    });
}

void BM_LastByteToFilmSection(benchmark::State& state) {
    const bool gzip = state.range(0) != 0;
    const int mbits = static_cast<int>(state.range(1));
    fake::FakeServer server;
    std::atomic<qint64> lastByteNs{0};
    installRoutes(server, gzip, mbits, &lastByteNs);
    server.start();
    XtreamClient client(server.baseUrl(), QStringLiteral("bench"), QStringLiteral("bench"));
    qsizetype parsed = 0;
    for (auto _ : state) {
        qint64 sectionNs = 0;
        auto onSection = [&](Kind kind, const EntryList& entries, bool, bool) {
            if (kind == Kind::movie) {
                sectionNs = nowNs();
                parsed = entries.size();
            }
        };
        // The longest the UI thread went without serving its event loop during the load.
        QTimer tick;
        qint64 lastTickNs = nowNs(), worstGapNs = 0;
        QObject::connect(&tick, &QTimer::timeout, [&]() {
            const qint64 now = nowNs();
            worstGapNs = std::max(worstGapNs, now - lastTickNs);
            lastTickNs = now;
        });
        tick.start(2);
        const qint64 startNs = nowNs();
        testing_support::await(client.loadProgressive(onSection, {}));
        tick.stop();
        state.counters["ui_stall_ms"] = static_cast<double>(worstGapNs) / 1e6;
        state.SetIterationTime(static_cast<double>(sectionNs - lastByteNs.load()) / 1e9);
        // The whole sign-in and download too, so that a shorter wait after the last byte is
        // never bought with a slower download.
        state.counters["load_ms"] = static_cast<double>(sectionNs - startNs) / 1e6;
    }
    state.counters["entries"] = static_cast<double>(parsed);
    state.counters["body_MB"] = static_cast<double>(films().size()) / 1e6;
    client.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
// Unpaced, the loopback delivers the list faster than one core parses it; providers send such
// lists over the Internet, so the paced runs show what a viewer waits for.
BENCHMARK(BM_LastByteToFilmSection)
    ->ArgNames({"gzip", "mbits"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1000})
    ->Args({0, 400})
    ->Args({0, 100})
    ->Args({1, 100})
    ->Args({1, 50})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The parse alone, inline, for comparison with the figure above.
void BM_ParseFilmsOnly(benchmark::State& state) {
    ParsePayload payload;
    payload.body = films();
    payload.base = QStringLiteral("http://127.0.0.1:8470");
    payload.username = QStringLiteral("bench");
    payload.password = QStringLiteral("bench");
    for (auto _ : state) {
        EntryList entries = parseMovies(payload);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_ParseFilmsOnly)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The worker's own pace: the whole list fed in network-sized chunks as fast as they can be
// copied, until its entries are ready. A link slower than this leaves only the last piece
// for after the last byte.
void BM_ParseFilmsWhileArriving(benchmark::State& state) {
    ParsePayload account;
    account.base = QStringLiteral("http://127.0.0.1:8470");
    account.username = QStringLiteral("bench");
    account.password = QStringLiteral("bench");
    const QByteArray& body = films();
    constexpr qsizetype chunk = 64 * 1024;
    qsizetype parsed = 0;
    for (auto _ : state) {
        xtream_detail::ListStream stream(Kind::movie, account);
        for (qsizetype at = 0; at < body.size(); at += chunk)
            stream.feed(body.constData() + at, std::min(chunk, body.size() - at));
        QFuture<std::optional<EntryList>> future = stream.finish();
        future.waitForFinished();
        parsed = future.result() ? future.result()->size() : -1;
    }
    if (parsed != filmCount)
        state.SkipWithError("the list was not parsed on the way");
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_ParseFilmsWhileArriving)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

bool writeJson(const char* path) {
    QFile list(QString::fromLocal8Bit(path));
    QFile categories(QString::fromLocal8Bit(path) + QStringLiteral(".categories.json"));
    return list.open(QIODevice::WriteOnly) && list.write(films()) == films().size() &&
           categories.open(QIODevice::WriteOnly) &&
           categories.write(benchgen::categoriesJson(Kind::movie)) > 0;
}

} // namespace

const bench::Program program{{
    .programHeaps = true,
    .mode = [](int& argc, char** argv) -> std::optional<int> {
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], "--write-json=", 13) == 0)
                return writeJson(argv[i] + 13) ? 0 : 1;
        }
        return std::nullopt;
    },
}};
