/*
 * Runs a benchmark program from start to end. The program's declaration fills one shared setup
 * before main() begins; main() then creates the application, lets a special mode end the program,
 * parses the flags, runs the benchmarks and does the closing work. The reporter prints as usual
 * while it gathers medians, and hands them to the program's summary once all runs are done.
 */
#include "bench_main.h"

#include "core/platform/platform.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace bench {
namespace {

// A static inside a function exists from its first use, so a declaration in another source file
// can fill it whatever the order in which the files' globals are built.
Setup& declared() {
    static Setup setup;
    return setup;
}

} // namespace

Program::Program(Setup setup) { declared() = std::move(setup); }

// Console output, and the medians kept for the closing summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(const std::function<void(const Medians&)>& summary) : _summary(summary) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            // Built from name and arguments alone, giving "BM_ImportGuide/2000" without suffixes
            // such as the iteration count or the kind of time.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            _medians._values[name] = run.GetAdjustedRealTime();
            _medians._values[name + "@cpu"] = run.GetAdjustedCPUTime();
            for (const auto& [counter, value] : run.counters)
                _medians._values[name + ":" + counter] = value.value;
            if (!run.report_label.empty())
                _medians._label = run.report_label;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (_summary) {
            std::printf("\n");
            _summary(_medians);
        }
    }

private:
    std::function<void(const Medians&)> _summary;
    Medians _medians;
};

} // namespace bench

int main(int argc, char** argv) {
    const bench::Setup& setup = bench::declared();
    if (setup.programHeaps)
        platform::limitHeapsPerThread();
    if (setup.beforeApplication) {
        if (const auto code = setup.beforeApplication(argc, argv))
            return *code;
    }
    const std::unique_ptr<QCoreApplication> app =
        setup.application ? setup.application(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    if (setup.mode) {
        if (const auto code = setup.mode(argc, argv))
            return *code;
    }
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (setup.interleave)
        args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    if (setup.before)
        setup.before();
    bench::MedianReporter reporter(setup.summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (setup.after)
        setup.after();
    return 0;
}
