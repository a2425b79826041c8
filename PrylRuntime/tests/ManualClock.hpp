#pragma once

#include <chrono>

namespace sessiontest {

// A monotonic clock that moves only when the test moves it, so that leases and deadlines are checked
// exactly, however slowly the machine runs the test.
struct ManualClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ManualClock>;
    static constexpr bool is_steady = true;

    static time_point now() { return current; }
    static void advance(duration by) { current += by; }

private:
    static inline time_point current {};
};

} // namespace sessiontest
