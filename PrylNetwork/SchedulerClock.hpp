#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace prylnetwork {

// The clocks behind SystemSpeechScheduler. Its `now` is the awake time, which stops while the machine
// is suspended; its timers count on the time since boot, which keeps running through a suspend, so a
// timer whose time passed while the machine slept fires as soon as it wakes.
class SchedulerClock {
public:
    virtual ~SchedulerClock() = default;

    // Seconds the system has been awake since boot; any thread may read it.
    virtual double awakeSeconds() const = 0;
    // Seconds since boot, suspended time included; any thread may read it.
    virtual double sinceBootSeconds() const = 0;

    // Rings once on the calling thread's event loop, never inside alarm() itself, as soon as
    // sinceBootSeconds() reaches `deadline`. The alarm is a child of the application (so one still
    // pending at exit is released with it) and deletes itself once it has rung; deleting it earlier
    // disarms it.
    virtual QObject* alarm(double deadline, std::function<void()> ring) = 0;
};

// CLOCK_MONOTONIC for the awake time, CLOCK_BOOTTIME for the time since boot and its alarms.
std::shared_ptr<SchedulerClock> systemSchedulerClock();

} // namespace prylnetwork
