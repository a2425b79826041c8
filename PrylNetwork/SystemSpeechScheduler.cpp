#include "PrylNetwork/SpeechScheduler.hpp"

#include <QPointer>

#include <utility>

namespace prylnetwork {

SystemSpeechScheduler::SystemSpeechScheduler(std::shared_ptr<SchedulerClock> clock)
    : m_clock(std::move(clock))
{
}

double SystemSpeechScheduler::now() const
{
    return m_clock->awakeSeconds();
}

SpeechCancellation SystemSpeechScheduler::schedule(double after, std::function<void()> action)
{
    const double delay = after > 0 ? after : 0;
    // The alarm owns the action; cancelling clears it first, so an alarm already due that rings
    // before its deferred deletion runs nothing.
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    QObject* alarm = m_clock->alarm(m_clock->sinceBootSeconds() + delay, [pending] {
        if (auto run = std::exchange(*pending, nullptr))
            run();
    });
    return SpeechCancellation([weak = std::weak_ptr(pending), guard = QPointer(alarm)] {
        if (auto cleared = weak.lock())
            *cleared = nullptr;
        if (guard)
            guard->deleteLater();
    });
}

} // namespace prylnetwork
