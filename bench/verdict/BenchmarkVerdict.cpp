/*
 * Runs the registered benchmarks, keeps one run of figures for each benchmark function and turns
 * them into an exit code by checking limits. The reporter hands over each batch of runs as it is
 * printed, and the limits are checked once the benchmarks have finished. A limit carries a closure
 * that reads its value from the kept figures, so it can be built before anything is timed. A
 * missing value travels as nullopt up to the verdict, which decides whether it counts as a
 * failure.
 */
#include "bench/verdict/BenchmarkVerdict.hpp"

#include <algorithm>
#include <cstdio>

namespace benchverdict {

namespace {

// Keeps every run's figures while printing as usual.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    explicit KeepingReporter(Figures& figures)
        : m_figures(figures)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_figures.keep(run);
        ConsoleReporter::ReportRuns(runs);
    }

private:
    // Held by reference, so the figures must outlive the reporter; run declares them first.
    Figures& m_figures;
};

} // namespace

void Figures::keep(const benchmark::BenchmarkReporter::Run& run)
{
    if (run.error_occurred) {
        m_errors.push_back(run.benchmark_name() + ": " + run.error_message);
        return;
    }
    const bool median
        = run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate && !median)
        return;
    const std::string& name = run.run_name.function_name;
    // A repeated benchmark's median replaces its rounds.
    const auto kept = m_runs.find(name);
    // Without a median the latest round wins; once a median is kept, a later plain round cannot
    // displace it. The key leaves out benchmark arguments, so variants of one function share an
    // entry.
    if (median || kept == m_runs.end()
        || kept->second.run_type != benchmark::BenchmarkReporter::Run::RT_Aggregate)
        m_runs.insert_or_assign(name, run);
}

const benchmark::BenchmarkReporter::Run* Figures::find(const std::string& benchmark) const
{
    const auto run = m_runs.find(benchmark);
    return run == m_runs.end() ? nullptr : &run->second;
}

std::optional<double> Figures::counter(const std::string& benchmark, const std::string& name) const
{
    const auto* run = find(benchmark);
    if (!run)
        return std::nullopt;
    const auto counter = run->counters.find(name);
    if (counter == run->counters.end())
        return std::nullopt;
    return counter->second.value;
}

std::optional<double> Figures::seconds(const std::string& benchmark) const
{
    const auto* run = find(benchmark);
    if (!run || run->iterations == 0)
        return std::nullopt;
    // The accumulated time is the total over the iterations, in seconds whatever unit is
    // displayed: 3 s over 60 iterations gives 0.05.
    return run->real_accumulated_time / static_cast<double>(run->iterations);
}

Limit counterLimit(std::string figure, std::string benchmark, std::string name, Bound bound, double limit)
{
    // The closure copies the benchmark's name because the list at the end of this initializer,
    // evaluated later, still needs it.
    return { std::move(figure),
        [benchmark, name = std::move(name)](
            const Figures& figures) { return figures.counter(benchmark, name); },
        bound, limit, { benchmark } };
}

Limit timeRatioLimit(std::string figure, std::string benchmark, std::string base, Bound bound, double limit)
{
    return { std::move(figure),
        [benchmark, base](
            const Figures& figures) { return ratio(figures.seconds(benchmark), figures.seconds(base)); },
        bound, limit, { benchmark, base } };
}

std::optional<double> ratio(std::optional<double> measured, std::optional<double> base)
{
    if (!measured || !base || *base == 0)
        return std::nullopt;
    return *measured / *base;
}

int verdict(const Figures& figures, const std::vector<Limit>& limits)
{
    bool kept = figures.errors().empty();
    for (const std::string& error : figures.errors())
        std::printf("FAILED, the benchmark reported an error: %s\n", error.c_str());
    for (const Limit& limit : limits) {
        const char* bound = limit.bound == Bound::atMost ? "at most" : "at least";
        const std::optional<double> value = limit.measure(figures);
        if (!value) {
            // A limit whose benchmarks were filtered out is reported but does not fail. The empty
            // check matters because all_of is true for an empty list.
            const bool ran = !limit.benchmarks.empty()
                && std::ranges::all_of(limit.benchmarks, [&](const auto& name) { return figures.ran(name); });
            std::printf("%s: not measured (limit: %s %g)%s\n", limit.figure.c_str(), bound, limit.limit,
                ran ? " MISSED: its benchmarks ran without it" : "");
            kept = kept && !ran;
            continue;
        }
        // Limits are inclusive and compare the unrounded value: with at least 0.8, 0.7996 prints
        // as 0.800 and is still MISSED.
        const bool within = limit.bound == Bound::atMost ? *value <= limit.limit : *value >= limit.limit;
        std::printf("%s: %.3f (limit: %s %g)%s\n", limit.figure.c_str(), *value, bound, limit.limit,
            within ? "" : " MISSED");
        kept = kept && within;
    }
    return kept ? 0 : 1;
}

int run(int argc, char** argv, const std::vector<Limit>& limits, const Options& options)
{
    std::vector<char*> arguments(argv, argv + argc);
    // Named strings, because the argument vector holds bare pointers into them that Initialize
    // reads.
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(options.rounds);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (options.rounds > 1) {
        // Before the program's own arguments, so that the command line can still choose otherwise.
        arguments.insert(arguments.begin() + 1, { repetitions.data(), interleaving.data() });
    }
    // Counted before the closing null is added, as argc leaves out argv's terminator.
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    Figures figures;
    KeepingReporter reporter(figures);
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Checked apart, since with nothing run the limits could all be merely not measured and the
    // verdict would return 0.
    if (ran == 0) {
        std::printf(
            "FAILED, no benchmark ran: see that --benchmark_filter names one of --benchmark_list_tests.\n");
        return 1;
    }
    if (options.report)
        options.report(figures);
    return verdict(figures, limits);
}

} // namespace benchverdict
