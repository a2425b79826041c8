#pragma once

#include <chrono>

namespace quorhost {

// Seconds of the monotonic clock: the time base of display refreshes and presentations (always above 0).
inline double displayClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace quorhost
