#pragma once

#include <chrono>

namespace prylruntime {

// Seconds of the monotonic clock: the time base of the frame pacer and of every wait of the session.
inline double systemUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace prylruntime
