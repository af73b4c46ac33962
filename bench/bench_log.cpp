// Cost of scrubbing one log line: every line passes through it on the UI thread.
#include "core/platform/log.h"

#include <benchmark/benchmark.h>

static void BM_ScrubPlainLine(benchmark::State& state) {
    const QString line = QStringLiteral("section live: 20412 entries parsed in 812 ms");
    for (auto _ : state)
        benchmark::DoNotOptimize(Log::scrub(line));
}
BENCHMARK(BM_ScrubPlainLine);

static void BM_ScrubStreamError(benchmark::State& state) {
    const QString line = QStringLiteral(
        "player error: Error transferring http://provider.example:8080/live/alice/s3cret/1234.m3u8 - "
        "server replied: Forbidden; auth http://provider.example:8080/player_api.php?username=alice&password=s3cret");
    for (auto _ : state)
        benchmark::DoNotOptimize(Log::scrub(line));
}
BENCHMARK(BM_ScrubStreamError);
