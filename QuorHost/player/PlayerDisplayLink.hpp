#pragma once

#include <QTimer>

#include <functional>
#include <optional>

namespace quorhost {

// Deadlines of a clock that runs at a fixed rate: a tick is due once its deadline has come, and the next
// deadline follows one period later, so no span of time ever holds more ticks than the rate allows (plus
// the one at its start). A clock that fell behind by more than a period starts afresh instead of catching up.
class FramePacer {
public:
    explicit FramePacer(double framesPerSecond);

    double period() const { return m_period; }
    // Whether a tick is due at `now` (seconds); a due tick is taken and the next deadline set.
    bool take(double now);
    // Seconds from `now` until the next tick is due (0 when it is due already).
    double delay(double now) const;
    void reset() { m_next.reset(); }

private:
    double m_period;
    std::optional<double> m_next;
};

// A frame clock on a precise timer: fires on the main thread at the screen's rate capped at 60 a second.
// The player runs its own while the view is off screen, and the view's frame link runs on one while it is
// on screen. Created paused.
class PlayerDisplayLink {
public:
    static constexpr double maximumFramesPerSecond = 60;
    // The link's rate on a screen that refreshes `screenFramesPerSecond` times a second.
    static double preferredFramesPerSecond(double screenFramesPerSecond);

    // `update` receives the display interval and the target timestamp of the refresh.
    PlayerDisplayLink(double framesPerSecond, std::function<void(double interval, double target)> update);

    double framesPerSecond() const { return 1 / m_pacer.period(); }
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

private:
    void fire();
    void scheduleNext();

    FramePacer m_pacer;
    std::function<void(double, double)> m_update;
    QTimer m_timer;
    bool m_paused = true;
};

} // namespace quorhost
