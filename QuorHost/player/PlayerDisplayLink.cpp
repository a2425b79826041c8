#include "QuorHost/player/PlayerDisplayLink.hpp"

#include "QuorHost/display/DisplayClock.hpp"

#include <algorithm>
#include <cmath>

namespace quorhost {

namespace {

// Deadlines are sums of periods; a wake-up exactly on one must not miss it by a rounding error.
constexpr double deadlineRounding = 1e-6;

} // namespace

FramePacer::FramePacer(double framesPerSecond)
    : m_period(1 / framesPerSecond)
{
}

bool FramePacer::take(double now)
{
    if (m_next && now < *m_next - deadlineRounding)
        return false;
    const bool fellBehind = !m_next || now - *m_next >= m_period;
    m_next = (fellBehind ? now : *m_next) + m_period;
    return true;
}

double FramePacer::delay(double now) const
{
    return m_next ? std::max(0.0, *m_next - now) : 0.0;
}

double PlayerDisplayLink::preferredFramesPerSecond(double screenFramesPerSecond)
{
    if (!std::isfinite(screenFramesPerSecond) || screenFramesPerSecond <= 0)
        return maximumFramesPerSecond;
    return std::min(screenFramesPerSecond, maximumFramesPerSecond);
}

PlayerDisplayLink::PlayerDisplayLink(
    double framesPerSecond, std::function<void(double interval, double target)> update)
    : m_pacer(preferredFramesPerSecond(framesPerSecond))
    , m_update(std::move(update))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
}

void PlayerDisplayLink::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused) {
        m_timer.stop();
        m_pacer.reset();
    } else {
        scheduleNext();
    }
}

void PlayerDisplayLink::fire()
{
    const double now = displayClockSeconds();
    if (m_pacer.take(now))
        m_update(m_pacer.period(), now + m_pacer.period());
    // The update may have paused the link.
    if (!m_paused)
        scheduleNext();
}

void PlayerDisplayLink::scheduleNext()
{
    // Timers round to whole milliseconds; rounding up keeps an early wake-up from costing a whole period.
    const double seconds = m_pacer.delay(displayClockSeconds());
    m_timer.start(static_cast<int>(std::ceil(seconds * 1000)));
}

} // namespace quorhost
