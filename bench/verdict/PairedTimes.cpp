#include "bench/verdict/PairedTimes.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace benchverdict {
namespace {

// Every thread of the process, the id of each.
std::vector<pid_t> processThreads()
{
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
        threads.push_back(static_cast<pid_t>(std::stoi(task.path().filename().string())));
    return threads;
}

// Holds every thread of the process on the core the calling thread runs on, so that a side whose work runs
// on a thread of its own (a session's emulator, a worker) shares the core as the other side's does; then
// lets every thread back onto the cores the calling thread was allowed.
class HeldOnOneCore {
public:
    HeldOnOneCore()
    {
        const int core = ::sched_getcpu();
        if (::sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0 || core < 0)
            return;
        m_held = true;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        for (const pid_t thread : processThreads())
            ::sched_setaffinity(thread, sizeof one, &one);
    }
    ~HeldOnOneCore()
    {
        if (!m_held)
            return;
        for (const pid_t thread : processThreads())
            ::sched_setaffinity(thread, sizeof m_allowed, &m_allowed);
    }
    HeldOnOneCore(const HeldOnOneCore&) = delete;
    HeldOnOneCore& operator=(const HeldOnOneCore&) = delete;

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

void PairedTimes::timePair(
    const std::function<double()>& measuredTurn, const std::function<double()>& baseTurn)
{
    if (measured.size() % 2 == 0) {
        measured.push_back(measuredTurn());
        base.push_back(baseTurn());
    } else {
        base.push_back(baseTurn());
        measured.push_back(measuredTurn());
    }
}

PairedTimes timeInPairs(
    int pairs, const std::function<double()>& measured, const std::function<double()>& base)
{
    const HeldOnOneCore held;
    PairedTimes times;
    for (int pair = 0; pair < pairs; ++pair)
        times.timePair(measured, base);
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
