#pragma once

#include "PrylNetwork/SpeechCancellation.hpp"

#include <functional>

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

class SystemSpeechScheduler final : public SpeechScheduler {
public:
    // The system's awake time since boot: it does not advance while the machine is suspended.
    double now() const override;
    SpeechCancellation schedule(double after, std::function<void()> action) override;
};

} // namespace prylnetwork
