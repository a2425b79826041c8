/*
 * Runs a callback on a repeating Qt timer whose own active state is the only record of being
 * paused.
 */
#include "Platform/FallbackTick.hpp"

namespace platform {

FallbackTick::FallbackTick(std::function<void()> tick, QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(intervalMilliseconds);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, std::move(tick));
}

void FallbackTick::setPaused(bool paused)
{
    // Starting an active QTimer restarts its interval, so a repeated resume leaves it alone and
    // the next tick is not delayed.
    if (paused)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

} // namespace platform
