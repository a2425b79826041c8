/*
 * Turns clock readings into whole frames by carrying the unspent part of a frame from one reading
 * to the next. `framesDue` moves the accepted time forward, while `secondsUntilNextFrame` does the
 * same sum without changing any state. No frame falls due until `resume` has accepted a reading.
 */
#include "PrylCore/FramePacer.hpp"

#include <algorithm>
#include <cmath>

namespace prylcore {
namespace {

// Lets a reading that lands a hair before a frame boundary count that frame.
constexpr double boundaryTolerance = 1e-9;
constexpr double backlogFrames = 3;

bool isValidReading(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0;
}

} // namespace

const char* FramePacerErrorCases::text(Case) noexcept
{
    return "The frame rate must be a positive, finite number of frames per second.";
}

FramePacer::FramePacer(double framesPerSecond)
    : m_rate(framesPerSecond)
{
    if (!std::isfinite(framesPerSecond) || !(framesPerSecond > 0))
        throw FramePacerError(FramePacerError::Case::invalidFrameRate);
}

void FramePacer::pause()
{
    m_isPaused = true;
    m_fractionalFrames = 0;
}

bool FramePacer::resume(double at)
{
    // Pausing first drops the old fraction and leaves the pacer paused if the reading is refused.
    pause();
    if (!isValidReading(at) || (m_lastAcceptedTime && *m_lastAcceptedTime > at))
        return false;
    m_lastAcceptedTime = at;
    m_isPaused = false;
    return true;
}

std::optional<double> FramePacer::secondsUntilNextFrame(double at) const
{
    if (m_isPaused || !isValidReading(at) || !m_lastAcceptedTime || *m_lastAcceptedTime > at)
        return std::nullopt;
    const double frames = m_fractionalFrames + (at - *m_lastAcceptedTime) * m_rate;
    if (std::isfinite(frames) && frames + boundaryTolerance < 1)
        return std::max(0.0, (1 - frames) / m_rate);
    return 0.0;
}

int FramePacer::framesDue(double at)
{
    if (!isValidReading(at) || (m_lastAcceptedTime && *m_lastAcceptedTime > at)) {
        m_fractionalFrames = 0;
        return 0;
    }
    const std::optional<double> previous = m_lastAcceptedTime;
    // Stored even while paused, so paused time is already behind when counting starts again.
    m_lastAcceptedTime = at;
    if (!previous || m_isPaused || at == *previous)
        return 0;
    const double frames = m_fractionalFrames + (at - *previous) * m_rate;
    if (!std::isfinite(frames) || frames >= backlogFrames) {
        m_fractionalFrames = 0;
        return maximumFramesPerTick;
    }
    // At 60 frames per second, 0.025 s from a zero fraction makes 1.5 frames: 1 is due and 0.5
    // carries over. The clamp matters just under 3, where the tolerance can round up to 3.
    const double due
        = std::clamp(std::floor(frames + boundaryTolerance), 0.0, double { maximumFramesPerTick });
    m_fractionalFrames = frames - due;
    return static_cast<int>(due);
}

} // namespace prylcore
