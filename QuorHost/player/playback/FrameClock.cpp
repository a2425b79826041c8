/*
 * Drives tick and a draw from one of two clocks: the display's refresh callback, or the player's
 * own link while the display does not own the clock. When ownership changes, the own link is
 * paused or released, and displayLinkUpdate checks ownership again so that a late callback does
 * not run a second tick.
 */
#include "QuorHost/player/playback/PlayerPlayback.hpp"

#include "QuorHost/display/GameFrameSource.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace quorhost {

void PlayerPlayback::startFrameWork()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_displayLink = std::make_unique<PlayerDisplayLink>(
        screen ? screen->refreshRate() : PlayerDisplayLink::maximumFramesPerSecond,
        [this](double interval, double target) { displayLinkUpdate(interval, target); });
    m_displayFrames.onRefresh = [this](const DisplayRefresh&) {
        tick();
        m_displayFrames.draw();
    };
    m_displayFrames.clockOwnershipChanged = [this] { reconcileFallbackClock(); };
}

void PlayerPlayback::displayLinkUpdate(double, double)
{
    // The window's frame link drives the tick while it owns the clock.
    if (m_displayFrames.ownsDisplayClock())
        return;
    tick();
    m_displayFrames.draw();
}

void PlayerPlayback::reconcileFallbackClock()
{
    // The own link runs only with an active scene and a display that does not own the clock.
    if (m_displayLink)
        m_displayLink->setPaused(!m_core.sceneActive || m_displayFrames.ownsDisplayClock());
}

void PlayerPlayback::pauseDisplayLink(bool paused)
{
    if (m_displayLink)
        m_displayLink->setPaused(paused);
}

bool PlayerPlayback::fallbackClockRunning() const
{
    return m_displayLink && !m_displayLink->isPaused();
}

void PlayerPlayback::stopFrameWork()
{
    // Both callbacks capture this unguarded, and the frame source is only referenced here, so they
    // must be cleared before the player goes.
    m_displayFrames.onRefresh = nullptr;
    m_displayFrames.clockOwnershipChanged = nullptr;
    m_displayLink.reset();
}

} // namespace quorhost
