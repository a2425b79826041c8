#pragma once

#include "PrylNetwork/SchedulerClock.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"

#include <functional>
#include <memory>

namespace prylnetwork {

// The clock and main-thread timer source handed to every service client and coordinator, shared by
// reference (std::shared_ptr).
class SpeechScheduler {
public:
    virtual ~SpeechScheduler() = default;

    // Seconds on a monotonic clock; any thread may read it.
    virtual double now() const = 0;

    // Runs the action once on the main thread after the delay (a negative or NaN delay counts as 0),
    // unless the token is cancelled first; never inside schedule() itself. Main thread only.
    virtual SpeechCancellation schedule(double after, std::function<void()> action) = 0;
};

// Timers keep counting while the machine is suspended: one whose delay passed meanwhile fires on waking.
class SystemSpeechScheduler final : public SpeechScheduler {
public:
    explicit SystemSpeechScheduler(std::shared_ptr<SchedulerClock> clock = systemSchedulerClock());

    // The system's awake time since boot: it does not advance while the machine is suspended.
    double now() const override;
    SpeechCancellation schedule(double after, std::function<void()> action) override;

private:
    std::shared_ptr<SchedulerClock> m_clock;
};

} // namespace prylnetwork
