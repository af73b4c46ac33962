// The film list from outside. The real program restores a remembered profile whose catalogue is
// due for a refresh, against a provider on 127.0.0.1 serving 100,000 films; beside it the Node
// client @iptv/xtream-api fetches the same list from the same server (bench/node_xtream_client.js).
//   Program: from its film request reaching the server to its log's "section movie: ..." line.
//   Node: from getMovies() called to its answer, timed in its own process.
//   At 100 Mbit/s: from the list's last byte leaving the server to the same log line.
// Targets: the program at least 3x faster than the Node client; at most 30 ms after the last byte.
//
//   npm install --prefix build/node @iptv/xtream-api    (once; without it the Node side is skipped)
//   bench_from_outside [benchmark flags]
#include "bench_main.h"
#include "catalogue_generator.h"
#include "fake_server.h"
#include "player_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <optional>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kFilms = 100000;

const std::string& films() {
    static const std::string body = benchgen::vodStreamsJson(kFilms).toStdString();
    return body;
}

// The provider: sign-in, empty live and series sections, the film categories and the film list,
// paced to `mbits` on the wire (0: as fast as the loopback goes). Notes, in the log's clock, when
// a film request arrives and when its last byte has been handed to the socket.
class Provider {
public:
    explicit Provider(int mbits) {
        const std::string categories = benchgen::categoriesJson(Kind::movie).toStdString();
        _server.get("/player_api\\.php", [this, mbits, categories](const httplib::Request& req,
                                                                    httplib::Response& res) {
            const std::string action = req.has_param("action") ? req.get_param_value("action") : std::string();
            if (action.empty() || action == "get_profile") {
                res.set_content(R"({"user_info":{"auth":1,"status":"Active","exp_date":null,)"
                                R"("allowed_output_formats":["m3u8","ts"]},"server_info":{}})",
                                "application/json");
            } else if (action == "get_vod_categories") {
                res.set_content(categories, "application/json");
            } else if (action == "get_vod_streams") {
                _requestUs = benchplayer::nowUs();
                serveFilms(res, mbits);
            } else {
                res.set_content("[]", "application/octet-stream");
            }
        });
        _server.start();
    }

    fake::FakeServer& server() { return _server; }
    QString baseUrl() const { return _server.baseUrl(); }
    qint64 requestUs() const { return _requestUs; }
    qint64 lastByteUs() const { return _lastByteUs; }

private:
    void serveFilms(httplib::Response& res, int mbits) {
        auto startUs = std::make_shared<qint64>(0);
        // An octet-stream type keeps the server from compressing the answer by itself.
        res.set_content_provider(films().size(), "application/octet-stream",
                                 [this, mbits, startUs](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset == 0)
                                         *startUs = benchplayer::nowUs();
                                     const size_t n = std::min<size_t>(length, mbits > 0 ? 64 * 1024 : 256 * 1024);
                                     if (mbits > 0) {
                                         const double bytesPerUs = mbits * 1e6 / 8 / 1e6;
                                         const qint64 due = *startUs + qint64(double(offset + n) / bytesPerUs);
                                         std::this_thread::sleep_for(std::chrono::microseconds(
                                             std::max<qint64>(0, due - benchplayer::nowUs())));
                                     }
                                     sink.write(films().data() + offset, n);
                                     if (offset + n == films().size())
                                         _lastByteUs = benchplayer::nowUs();
                                     return true;
                                 });
    }

    fake::FakeServer _server;
    std::atomic<qint64> _requestUs{0};
    std::atomic<qint64> _lastByteUs{0};
};

struct ProgramRun {
    double requestToSectionMs = 0;
    double lastByteToSectionMs = 0;
};

// One start of the program on a new remembered profile (its catalogue a single channel, last
// refreshed long ago), ended once the film section is in.
std::optional<ProgramRun> runProgram(Provider& provider, std::string& error) {
    EntryFields channel;
    channel.url = QStringLiteral("http://127.0.0.1:1/live/bench/bench/1.ts");
    benchplayer::RememberedProfile profile(provider.server(), provider.baseUrl(),
                                           Library({Entry(Kind::live, QStringLiteral("Cached"), QString(), channel)},
                                                   {}, {}),
                                           0);
    if (!profile.error().empty()) {
        error = profile.error();
        return std::nullopt;
    }
    static const QRegularExpression section(QStringLiteral("section movie: %1 items").arg(kFilms));
    benchplayer::PlayerRun player(QStringLiteral(KESTROVA_PLAYER_BIN), profile);
    const std::optional<QString> log = player.waitForLog(section);
    const std::optional<QString> line = log ? benchplayer::lineOf(*log, section) : std::nullopt;
    const std::optional<qint64> at = line ? benchplayer::stampUs(*line) : std::nullopt;
    if (!at) {
        error = "no film section in the program's log";
        return std::nullopt;
    }
    return ProgramRun{double(*at - provider.requestUs()) / 1000.0, double(*at - provider.lastByteUs()) / 1000.0};
}

void BM_ProgramRequestToFilmSection(benchmark::State& state) {
    Provider provider(int(state.range(0)));
    std::vector<double> afterLastByte;
    for (auto _ : state) {
        std::string error;
        const std::optional<ProgramRun> run = runProgram(provider, error);
        if (!run) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(run->requestToSectionMs / 1000.0);
        afterLastByte.push_back(run->lastByteToSectionMs);
    }
    std::sort(afterLastByte.begin(), afterLastByte.end());
    if (!afterLastByte.empty())
        state.counters["last_byte_to_section_ms"] = afterLastByte[afterLastByte.size() / 2];
}
BENCHMARK(BM_ProgramRequestToFilmSection)
    ->ArgName("mbits")
    ->Arg(0)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

QString nodeModules() {
    const QString given = qEnvironmentVariable("KESTROVA_NODE_MODULES");
    return given.isEmpty() ? QStringLiteral(KESTROVA_BINARY_DIR "/node/node_modules") : given;
}

// Each repetition is a new Node process making one cold call and then warm ones on the same
// client: the cold call is timed as "cold_ms", the median of the warm ones as the time.
void BM_NodeGetMovies(benchmark::State& state) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(nodeModules() + QStringLiteral("/@iptv/xtream-api"))) {
        state.SkipWithError("Node or @iptv/xtream-api missing: npm install --prefix build/node @iptv/xtream-api");
        return;
    }
    Provider provider(0);
    constexpr int kCalls = 6;
    std::vector<double> cold;
    for (auto _ : state) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NODE_PATH"), nodeModules());
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(node, {QStringLiteral(KESTROVA_SOURCE_DIR "/bench/node_xtream_client.js"), provider.baseUrl(),
                            QStringLiteral("bench"), QStringLiteral("bench"), QString::number(kCalls)});
        const bool finished = client.waitForFinished(300000);
        const QList<QByteArray> parts = client.readAllStandardOutput().trimmed().split(' ');
        if (!finished || client.exitCode() != 0 || parts.size() != kCalls + 1 || parts[0].toInt() != kFilms) {
            state.SkipWithError("the Node client failed");
            return;
        }
        std::vector<double> warm;
        for (int i = 2; i <= kCalls; ++i)
            warm.push_back(parts[i].toDouble());
        std::sort(warm.begin(), warm.end());
        state.SetIterationTime(warm[warm.size() / 2] / 1000.0);
        cold.push_back(parts[1].toDouble());
    }
    std::sort(cold.begin(), cold.end());
    if (!cold.empty())
        state.counters["cold_ms"] = cold[cold.size() / 2];
}
BENCHMARK(BM_NodeGetMovies)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void printSummary(const bench::Medians& value) {
    std::printf("Summary (medians, %d films):\n", kFilms);
    const double program = value("BM_ProgramRequestToFilmSection/mbits:0");
    const double node = value("BM_NodeGetMovies");
    if (program > 0)
        std::printf("  program, request to film section: %.0f ms\n", program);
    if (node > 0)
        std::printf("  Node client getMovies: %.0f ms warm, %.0f ms cold\n", node,
                    value("BM_NodeGetMovies:cold_ms"));
    if (program > 0 && node > 0)
        std::printf("  Node / program: %.2f warm, %.2f cold (target >= 3)\n", node / program,
                    value("BM_NodeGetMovies:cold_ms") / program);
    const double paced = value("BM_ProgramRequestToFilmSection/mbits:100:last_byte_to_section_ms");
    if (paced > 0)
        std::printf("  at 100 Mbit/s, last byte to film section: %.1f ms (target <= 30)\n", paced);
}

} // namespace

const bench::Program program{{.summary = printSummary}};
