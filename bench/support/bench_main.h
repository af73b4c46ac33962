#pragma once

// The one main() of every benchmark program (bench_main.cpp). A program that needs more than a
// plain run declares it once, at namespace scope: `const bench::Program program{{...}};`.

#include <QCoreApplication>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace bench {

// The medians of the run, by "BM_Name" or "BM_Name/args" (wall time in the benchmark's unit);
// counters as "BM_Name/args:counter", CPU time as "BM_Name/args@cpu". 0 for what did not run.
class Medians {
public:
    double operator()(const std::string& key) const {
        const auto it = _values.find(key);
        return it == _values.end() ? 0 : it->second;
    }
    bool has(const std::string& key) const { return _values.count(key) != 0; }
    // The label the last median run reported, if any.
    const std::string& label() const { return _label; }

private:
    friend class MedianReporter;
    std::map<std::string, double> _values;
    std::string _label;
};

struct Setup {
    // The application object; a QCoreApplication when not given.
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> application = nullptr;
    // One heap for every thread, as the program runs.
    bool programHeaps = false;
    // Repetitions run interleaved in random order, so that a shared machine's drifting load weighs
    // on every side alike (a flag given wins).
    bool interleave = false;
    // Modes of the program that are not a benchmark run (a child process, a data writer): an exit
    // code ends the program. `beforeApplication` runs with no application object yet; `mode` may
    // also take its own arguments out of argv.
    std::function<std::optional<int>(int argc, char** argv)> beforeApplication = nullptr;
    std::function<std::optional<int>(int& argc, char** argv)> mode = nullptr;
    // Runs before the benchmarks (a shared world) and after them, while the application still exists.
    std::function<void()> before = nullptr;
    std::function<void()> after = nullptr;
    // Closing lines after the console output.
    std::function<void(const Medians&)> summary = nullptr;
};

// Declares the setup of this program; at most one per program.
struct Program {
    explicit Program(Setup setup);
};

} // namespace bench
