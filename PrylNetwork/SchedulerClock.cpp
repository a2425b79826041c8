#include "PrylNetwork/SchedulerClock.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace prylnetwork {

namespace {

double secondsOn(clockid_t clock)
{
    timespec time {};
    ::clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// A deadline as an absolute timer value. Zero would disarm the timer, so the earliest is one
// nanosecond; beyond about 30,000 years every deadline is the same.
timespec absoluteTime(double deadline)
{
    const double clamped = std::clamp(deadline, 1e-9, 1e12);
    const double whole = std::floor(clamped);
    return { static_cast<time_t>(whole), static_cast<long>((clamped - whole) * 1e9) };
}

// A timer file on CLOCK_BOOTTIME: the kernel keeps counting its deadline while the machine sleeps
// and reports it due on waking if it passed meanwhile.
class BootTimeAlarm final : public QObject {
public:
    BootTimeAlarm(int descriptor, std::function<void()> ring)
        : QObject(QCoreApplication::instance())
        , m_descriptor(descriptor)
        , m_notifier(descriptor, QSocketNotifier::Read, this)
        , m_ring(std::move(ring))
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            if (::read(m_descriptor, &expirations, sizeof expirations) < 0)
                return;
            m_notifier.setEnabled(false);
            deleteLater();
            m_ring();
        });
    }
    ~BootTimeAlarm() override { ::close(m_descriptor); }

private:
    int m_descriptor;
    QSocketNotifier m_notifier;
    std::function<void()> m_ring;
};

// Out of file descriptors, the alarm waits for the remaining time on Qt's monotonic timer, which
// stops while the machine sleeps, rather than not ringing at all.
QObject* monotonicAlarm(double seconds, std::function<void()> ring)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ring = std::move(ring)] {
        timer->deleteLater();
        ring();
    });
    const double milliseconds = std::ceil(std::max(seconds, 0.0) * 1000);
    timer->start(static_cast<int>(std::min(milliseconds, double(INT32_MAX))));
    return timer;
}

class SystemSchedulerClock final : public SchedulerClock {
public:
    double awakeSeconds() const override { return secondsOn(CLOCK_MONOTONIC); }
    double sinceBootSeconds() const override { return secondsOn(CLOCK_BOOTTIME); }

    QObject* alarm(double deadline, std::function<void()> ring) override
    {
        const int descriptor = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (descriptor < 0)
            return monotonicAlarm(deadline - secondsOn(CLOCK_BOOTTIME), std::move(ring));
        const itimerspec due { .it_interval = {}, .it_value = absoluteTime(deadline) };
        ::timerfd_settime(descriptor, TFD_TIMER_ABSTIME, &due, nullptr);
        return new BootTimeAlarm(descriptor, std::move(ring));
    }
};

} // namespace

std::shared_ptr<SchedulerClock> systemSchedulerClock()
{
    static const auto clock = std::make_shared<SystemSchedulerClock>();
    return clock;
}

} // namespace prylnetwork
