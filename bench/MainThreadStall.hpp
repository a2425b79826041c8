#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace benchfloor {

// The longest the main thread went without turning its event loop while watched: a precise 1 ms timer on
// the main thread notes the largest gap between two of its ticks, and from the last tick to the end of the
// watch. A frame lasts 16 ms; a longer gap is a frame the app could not present.
class MainThreadStall {
public:
    using Clock = std::chrono::steady_clock;

    MainThreadStall()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }

    void start()
    {
        m_longest = {};
        m_last = Clock::now();
        m_timer.start();
    }
    // The longest gap since `start`, in milliseconds.
    double stop()
    {
        note();
        m_timer.stop();
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }

private:
    void note()
    {
        const Clock::time_point now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest {};
};

} // namespace benchfloor
