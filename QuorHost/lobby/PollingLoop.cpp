/*
 * Runs a refresh, waits for it to finish and only then arms a single-shot timer for the next, so a
 * slow refresh postpones its successor and does not overlap with it.
 */
#include "QuorHost/lobby/PollingLoop.hpp"

#include <QPointer>

namespace quorhost {

PollingLoop::PollingLoop(std::chrono::milliseconds period, Refresh refresh, QObject* parent)
    : QObject(parent)
    , m_period(period)
    , m_refresh(std::move(refresh))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { pass(this, m_generation); });
}

void PollingLoop::follow(const QString& key, bool run)
{
    if (key == m_key)
        return;
    m_key = key;
    // Stopping the timer cannot end a refresh in flight, because the timer is not running then.
    // The new number does: a pass begun as 3 finds 4 when it resumes and leaves the timer alone.
    m_generation += 1;
    m_timer.stop();
    if (run && !key.isEmpty())
        pass(this, m_generation);
}

QCoro::Task<> PollingLoop::pass(QPointer<PollingLoop> loop, std::uint64_t generation)
{
    co_await loop->m_refresh();
    // The loop may have been replaced, or its panel gone, while the refresh ran.
    if (loop && loop->m_generation == generation)
        loop->m_timer.start(loop->m_period);
}

} // namespace quorhost
