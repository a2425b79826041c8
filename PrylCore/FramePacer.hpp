#pragma once

#include "PrylCore/CaseError.hpp"

#include <optional>

namespace prylcore {

struct FramePacerErrorCases {
    enum class Case { invalidFrameRate };
    static const char* text(Case errorCase) noexcept;
};
using FramePacerError = CaseError<FramePacerErrorCases>;

// Turns readings of a monotonic clock (seconds) into how many frames to emulate now, at a fixed rate and
// with a bounded catch-up: a backlog of three frames or more is dropped, not caught up. A reading is
// valid when it is finite and not negative. Owned and used by the emulator thread only.
class FramePacer {
public:
    static constexpr double framesPerSecond = 60.0;
    static constexpr int maximumFramesPerTick = 2;

    // Both start paused, with no accepted time and no fraction.
    FramePacer() = default;
    // Throws FramePacerError unless the rate is positive and finite.
    explicit FramePacer(double framesPerSecond);

    double rate() const { return m_rate; }
    bool isPaused() const { return m_isPaused; }
    std::optional<double> lastAcceptedTime() const { return m_lastAcceptedTime; }
    // May be very slightly negative after a reading just short of a frame boundary.
    double fractionalFrames() const { return m_fractionalFrames; }

    void pause();
    // Returns whether the pacer runs afterwards: not for an invalid reading or a clock gone backwards.
    bool resume(double at);
    // Nothing while paused or for an unusable reading; 0 when a frame is due now.
    std::optional<double> secondsUntilNextFrame(double at) const;
    // 0, 1 or 2. Time passed while paused is never caught up later.
    int framesDue(double at);

    bool operator==(const FramePacer&) const = default;

private:
    double m_rate = framesPerSecond;
    bool m_isPaused = true;
    std::optional<double> m_lastAcceptedTime;
    double m_fractionalFrames = 0;
};

} // namespace prylcore
