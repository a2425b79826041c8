#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What every benchmark program shares: it runs the benchmarks the command line selects, prints them as
// usual, checks its own limits on what they measured and exits non-zero when a benchmark reported an
// error or a limit was missed, so that a broken run cannot pass for a measured one.
namespace benchverdict {

// The runs' figures by benchmark: of a repeated benchmark its median, of any other its one run.
class Figures {
public:
    void keep(const benchmark::BenchmarkReporter::Run& run);

    // The counter `name` of `benchmark` (its function's name), none when it did not run or failed.
    std::optional<double> counter(const std::string& benchmark, const std::string& name) const;
    // Whether `benchmark` ran and reported no error.
    bool ran(const std::string& benchmark) const { return find(benchmark) != nullptr; }
    // Seconds of real time per iteration (the manual time where the benchmark sets it).
    std::optional<double> seconds(const std::string& benchmark) const;
    // The errors the benchmarks reported, each with the benchmark's name.
    const std::vector<std::string>& errors() const { return m_errors; }

private:
    const benchmark::BenchmarkReporter::Run* find(const std::string& benchmark) const;

    std::map<std::string, benchmark::BenchmarkReporter::Run> m_runs;
    std::vector<std::string> m_errors;
};

enum class Bound { atMost, atLeast };

// One limit: the figure as printed, how it is measured from the runs (none when not measured, as when
// the command line left its benchmarks out), the bound it must keep, and the benchmarks it is measured
// from: a figure they did not give once they all ran misses its limit.
struct Limit {
    std::string figure;
    std::function<std::optional<double>(const Figures&)> measure;
    Bound bound;
    double limit;
    std::vector<std::string> benchmarks {};
};

// A limit on the counter `name` of `benchmark`.
Limit counterLimit(std::string figure, std::string benchmark, std::string name, Bound bound, double limit);

// A limit on the time per iteration of `benchmark` over that of `base`.
Limit timeRatioLimit(std::string figure, std::string benchmark, std::string base, Bound bound, double limit);

// `measured` over `base`, each a figure; none unless both were measured and `base` is not zero.
std::optional<double> ratio(std::optional<double> measured, std::optional<double> base);

struct Options {
    // Every selected benchmark repeated `rounds` times, the rounds of all interleaved, so that a busy
    // machine slows each alike; their figures are the medians. One round runs each once, as declared.
    int rounds = 1;
    // Prints further figures once the benchmarks ran.
    std::function<void(const Figures&)> report;
};

// Prints each limit's figure against its bound; 1 when a benchmark reported an error, a measured figure
// misses its limit or the benchmarks of a limit ran without giving its figure, otherwise 0.
int verdict(const Figures& figures, const std::vector<Limit>& limits);

// Runs the benchmarks the command line selects and returns the verdict over `limits`, 1 also when none
// ran; a program's main returns it.
int run(int argc, char** argv, const std::vector<Limit>& limits = {}, const Options& options = {});

// The limits of a program whose main is one of the shared ones (CoreBenchmarkMain, GuiBenchmarkMain);
// each such program defines them.
std::vector<Limit> programLimits();

} // namespace benchverdict
