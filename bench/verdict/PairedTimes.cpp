#include "bench/verdict/PairedTimes.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace benchverdict {
namespace {

// Holds the calling thread on the core it runs on, and lets it go back to the cores it was allowed.
class HeldOnItsCore {
public:
    HeldOnItsCore()
    {
        m_held = ::sched_getaffinity(0, sizeof m_allowed, &m_allowed) == 0;
        const int core = ::sched_getcpu();
        if (!m_held || core < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        m_held = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~HeldOnItsCore()
    {
        if (m_held)
            ::sched_setaffinity(0, sizeof m_allowed, &m_allowed);
    }
    HeldOnItsCore(const HeldOnItsCore&) = delete;
    HeldOnItsCore& operator=(const HeldOnItsCore&) = delete;

private:
    cpu_set_t m_allowed {};
    bool m_held = false;
};

} // namespace

double median(std::vector<double> values)
{
    if (values.empty())
        throw std::logic_error("The median of no values was asked for.");
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double PairedTimes::medianRatio() const
{
    std::vector<double> ratios;
    for (std::size_t pair = 0; pair < measured.size(); ++pair)
        ratios.push_back(measured[pair] / base[pair]);
    return median(std::move(ratios));
}

double PairedTimes::medianMeasured() const
{
    return median(measured);
}

double PairedTimes::medianBase() const
{
    return median(base);
}

PairedTimes timeInPairs(
    int pairs, const std::function<double()>& measured, const std::function<double()>& base)
{
    const HeldOnItsCore held;
    PairedTimes times;
    for (int pair = 0; pair < pairs; ++pair) {
        if (pair % 2 == 0) {
            times.measured.push_back(measured());
            times.base.push_back(base());
        } else {
            times.base.push_back(base());
            times.measured.push_back(measured());
        }
    }
    return times;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void countPairs(benchmark::State& state, const std::string& name, const PairedTimes& times)
{
    state.counters[name] = times.medianRatio();
    state.counters[name + "_measured_ms"] = times.medianMeasured() * 1000;
    state.counters[name + "_base_ms"] = times.medianBase() * 1000;
}

} // namespace benchverdict
