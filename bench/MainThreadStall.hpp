#pragma once

#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace benchfloor {

// The longest the main thread went without turning its event loop while watched: a precise 1 ms timer on
// the main thread notes the largest gap between two of its ticks, and from the last tick to the end of the
// watch. A frame lasts 16 ms; a longer gap is a frame the app could not present. A gap leaves out the time
// the thread was ready to run but waited for a core (the kernel's count of it for the thread), which is
// the machine's load rather than a wait the app's work made, so that the figure is the same on a busy
// machine as on a quiet one.
class MainThreadStall {
public:
    using Clock = std::chrono::steady_clock;

    // Made on the main thread.
    MainThreadStall()
        : m_schedulerStatistics(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    ~MainThreadStall()
    {
        if (m_schedulerStatistics >= 0)
            ::close(m_schedulerStatistics);
    }
    MainThreadStall(const MainThreadStall&) = delete;
    MainThreadStall& operator=(const MainThreadStall&) = delete;

    void start()
    {
        m_longest = {};
        m_last = Clock::now();
        m_lastWaitForCore = waitedForCore();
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
        const std::chrono::nanoseconds waited = waitedForCore();
        m_longest = std::max(m_longest, now - m_last - (waited - m_lastWaitForCore));
        m_last = now;
        m_lastWaitForCore = waited;
    }

    // The main thread's time ready to run but waiting for a core so far; none where the kernel keeps no
    // such count.
    std::chrono::nanoseconds waitedForCore() const
    {
        char text[96] {};
        if (m_schedulerStatistics < 0 || ::pread(m_schedulerStatistics, text, sizeof text - 1, 0) <= 0)
            return {};
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
            return {};
        return std::chrono::nanoseconds(waiting);
    }

    QTimer m_timer;
    int m_schedulerStatistics;
    Clock::time_point m_last;
    std::chrono::nanoseconds m_lastWaitForCore {};
    Clock::duration m_longest {};
};

} // namespace benchfloor
