/*
 * Drives the verdict end to end with tiny registered benchmarks whose counters are fixed,
 * comparing the exit code for each selection, then checks the median rules on figures and timings
 * it makes up itself. The benchmarks are tied to the limits and to the rows of the first test by
 * function name alone, so a renamed function must be renamed there too.
 */
#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using benchverdict::Bound;
using benchverdict::Figures;

void keepsItsLimit(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
    state.counters["ratio"] = 1.0;
}

void missesItsLimit(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
    // 3.0 is over the bound of 2.0 set in `limits`, where the 1.0 of keepsItsLimit is under it.
    state.counters["ratio"] = 3.0;
}

// As a benchmark whose measure was left out.
void missesItsFigure(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}

// As a benchmark whose work failed reports it, as the trade benchmark's trade that does not land.
void reportsAnError(benchmark::State& state)
{
    for (auto _ : state) {
        // SkipWithError does not leave a range-based loop by itself, hence the break.
        state.SkipWithError("A trade did not land in both games.");
        break;
    }
}

// A fixed iteration count adds "/iterations:2" to the benchmark's name, which the slash ending the
// filter in runSelecting relies on.
BENCHMARK(keepsItsLimit)->Iterations(2);
BENCHMARK(missesItsLimit)->Iterations(2);
BENCHMARK(missesItsFigure)->Iterations(2);
BENCHMARK(reportsAnError)->Iterations(2);

// The two limits written out leave `benchmarks` empty and measure nothing when their benchmark was
// not selected. The row expecting 1 for missesItsFigure needs the third, which knows the benchmark
// its counter should come from.
const std::vector<benchverdict::Limit> limits {
    { "kept ratio", [](const Figures& figures) { return figures.counter("keepsItsLimit", "ratio"); },
        Bound::atMost, 2.0 },
    { "missed ratio", [](const Figures& figures) { return figures.counter("missesItsLimit", "ratio"); },
        Bound::atMost, 2.0 },
    benchverdict::counterLimit("missing ratio", "missesItsFigure", "ratio", Bound::atMost, 2.0),
};

int runSelecting(const std::string& filter, int rounds)
{
    std::string program = "BenchmarkVerdictTests";
    // The parentheses keep the anchor and the slash on each alternative: "a|b" becomes "^(a|b)/".
    std::string selection = "--benchmark_filter=^(" + filter + ")/";
    std::vector<char*> arguments { program.data(), selection.data() };
    return benchverdict::run(
        static_cast<int>(arguments.size()), arguments.data(), limits, { .rounds = rounds });
}

TEST(BenchmarkVerdict, AnErrorOrAMissedLimitExitsNonZero)
{
    struct Row {
        const char* selected;
        int rounds;
        int exit;
    };
    const Row rows[] = {
        { "keepsItsLimit", 1, 0 },
        { "keepsItsLimit", 3, 0 },
        { "missesItsLimit", 1, 1 },
        { "missesItsLimit", 3, 1 },
        { "reportsAnError", 1, 1 },
        { "keepsItsLimit|reportsAnError", 1, 1 },
        { "keepsItsLimit|missesItsLimit", 3, 1 },
        { "noSuchBenchmark", 1, 1 },
        { "missesItsFigure", 1, 1 },
        { "keepsItsLimit|missesItsFigure", 3, 1 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(runSelecting(row.selected, row.rounds), row.exit) << row.selected << " in " << row.rounds;
}

TEST(BenchmarkVerdict, ARepeatedBenchmarkIsJudgedByItsMedian)
{
    Figures figures;
    benchmark::BenchmarkReporter::Run round;
    round.run_name.function_name = "repeated";
    round.iterations = 1;
    // The middle value comes first and the largest last, so keeping the last round would give 9
    // instead of 5.
    for (const double value : { 5.0, 1.0, 9.0 }) {
        round.counters["ratio"] = value;
        figures.keep(round);
    }
    benchmark::BenchmarkReporter::Run median = round;
    median.run_type = benchmark::BenchmarkReporter::Run::RT_Aggregate;
    median.aggregate_name = "median";
    median.counters["ratio"] = 5.0;
    figures.keep(median);
    // The mean arrives after the median with 99, which would show if any later aggregate replaced
    // the median.
    benchmark::BenchmarkReporter::Run mean = median;
    mean.aggregate_name = "mean";
    mean.counters["ratio"] = 99.0;
    figures.keep(mean);
    EXPECT_EQ(figures.counter("repeated", "ratio"), 5.0);
    EXPECT_EQ(figures.counter("absent", "ratio"), std::nullopt);
}

// A load that comes and goes slows whichever side runs while it lasts: a pair it ends in is off, the
// median of the pairs is not.
TEST(PairedTimes, TheRatioIsTheMedianOfThePairsTakenInAlternatingOrder)
{
    std::vector<std::string> order;
    int turn = 0;
    // The machine is three times slower for the first three turns.
    const auto side = [&](const char* name, double seconds) {
        // `name` and `seconds` are copied because they end when `side` returns; `order` and `turn`
        // stay shared, so both sides advance one count of turns.
        return [&, name, seconds] {
            order.push_back(name);
            return seconds * (turn++ < 3 ? 3 : 1);
        };
    };
    const benchverdict::PairedTimes times = benchverdict::timeInPairs(5, side("m", 2), side("b", 1));
    EXPECT_EQ(order, (std::vector<std::string> { "m", "b", "b", "m", "m", "b", "b", "m", "m", "b" }));
    // Measured turns take 6, 2, 2, 2, 2 and base turns 3, 3, 1, 1, 1. The second pair straddles
    // the end of the load and gives 2/3, the other four give 2.
    EXPECT_EQ(times.medianRatio(), 2);
    EXPECT_EQ(times.medianMeasured(), 2);
    EXPECT_EQ(times.medianBase(), 1);
    // An even count takes the mean of the middle two, here 2 and 3.
    EXPECT_EQ(benchverdict::median({ 4, 1, 3, 2 }), 2.5);
}

} // namespace
