#include "PrylNetwork/SpeechScheduler.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cmath>

namespace prylnetwork {

namespace {

// QTimer counts whole milliseconds in an int; longer delays wait as long as it can.
int delayMilliseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    double milliseconds = std::ceil(seconds * 1000);
    return milliseconds >= INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

} // namespace

double SystemSpeechScheduler::now() const
{
    // steady_clock is CLOCK_MONOTONIC on Linux, which stops while the system is suspended.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

SpeechCancellation SystemSpeechScheduler::schedule(double after, std::function<void()> action)
{
    // Parented to the application so that a timer still pending at exit is released with it.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        timer->deleteLater();
        action();
    });
    timer->start(delayMilliseconds(after));
    return SpeechCancellation([guard = QPointer<QTimer>(timer)] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

} // namespace prylnetwork
