#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// The two sides of a ratio timed in alternation within one run: each pair times a turn of one side and then
// a turn of the other, back to back on the calling thread, every thread of the process held on one core
// (so a side's worker threads share it too), the side that goes first
// changing from pair to pair. Whatever load the machine has at that moment weighs on both turns of a pair
// alike, so the median of the pairs' ratios is the ratio of the two sides' work, not of the load.
namespace benchverdict {

struct PairedTimes {
    std::vector<double> measured;
    std::vector<double> base;

    // The median of the pairs' ratios of measured over base seconds.
    double medianRatio() const;
    double medianMeasured() const;
    double medianBase() const;

    // Times one more pair: a turn of each side back to back, the side that goes first changing from pair to
    // pair. Each turn runs on whatever threads and cores its work takes.
    void timePair(const std::function<double()>& measuredTurn, const std::function<double()>& baseTurn);
};

// Times `pairs` pairs; each side's turn returns the seconds its timed part took (`secondsOf` times a
// whole turn), so that a side can leave out what it prepares for the turn.
PairedTimes timeInPairs(
    int pairs, const std::function<double()>& measured, const std::function<double()>& base);

// The seconds `work` takes on the steady clock.
double secondsOf(const std::function<void()>& work);

double median(std::vector<double> values);

// Sets the counters `name` (the median ratio), `name`_measured_ms and `name`_base_ms (the sides' median
// turns).
void countPairs(benchmark::State& state, const std::string& name, const PairedTimes& times);

} // namespace benchverdict
