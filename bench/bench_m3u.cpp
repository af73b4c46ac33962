// M3U parsing of a 125,000-entry playlist against a floor that only splits the text into trimmed
// line texts.
#include "catalogue_generator.h"

#include "core/m3u/m3u_parser.h"

#include <benchmark/benchmark.h>

namespace {

// The playlist is generated with this count and BM_ParseM3u checks its result against it, so one
// edit here keeps both in step.
constexpr int entryCount = 125000;

const QString& playlist() {
    // The text is built on the first call and kept, and both benchmarks make that call before
    // their loop, so neither generation nor decoding is timed.
    static const QString text = QString::fromUtf8(benchgen::m3uPlaylist(entryCount));
    return text;
}

// The lines as texts of their own, trimmed, empty ones dropped.
QStringList splitTrimmedLines(const QString& text) {
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

void BM_SplitTrimmedLines(benchmark::State& state) {
    const QString& text = playlist();
    for (auto _ : state)
        benchmark::DoNotOptimize(splitTrimmedLines(text).size());
    // The rate counts two bytes per UTF-16 unit held in memory; playlist_MB_utf8 gives the size of
    // the same list as a file.
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
    state.counters["playlist_MB_utf8"] = double(benchgen::m3uPlaylist(entryCount).size()) / 1e6;
}
BENCHMARK(BM_SplitTrimmedLines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ParseM3u(benchmark::State& state) {
    const QString& text = playlist();
    for (auto _ : state) {
        // The library dies at the end of each pass, so the time includes freeing it.
        const Library library = M3uParser::parse(text);
        if (library.live().size() + library.movies().size() + library.series().size() != entryCount)
            state.SkipWithError("wrong entry count");
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
    state.SetItemsProcessed(state.iterations() * entryCount);
}
BENCHMARK(BM_ParseM3u)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
