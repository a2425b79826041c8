/*
 * Runs a coroutine step from a single-shot timer that is started again only after the step has
 * answered, so steps of one watch do not overlap however long one waits.
 */
#include "QuorHost/player/admin/AdminWatch.hpp"

#include <chrono>

namespace quorhost {

namespace {

constexpr std::chrono::seconds interval { 1 };

} // namespace

AdminWatch::AdminWatch(Step step)
    : m_step(std::move(step))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
}

AdminWatch::~AdminWatch()
{
    m_timer->stop();
    m_timer->deleteLater();
}

std::shared_ptr<AdminWatch> AdminWatch::start(Step step)
{
    auto watch = std::make_shared<AdminWatch>(std::move(step));
    // The timer holds the watch weakly: dropping the watch ends it even between steps.
    QObject::connect(watch->m_timer, &QTimer::timeout, [weak = std::weak_ptr<AdminWatch>(watch)] {
        if (auto watch = weak.lock())
            runStep(std::move(watch));
    });
    watch->m_timer->start(interval);
    return watch;
}

void AdminWatch::cancel()
{
    m_cancelled = true;
    m_timer->stop();
}

// Static, with the watch passed by value: the coroutine's own hold keeps it alive when the step
// drops the last other one.
QCoro::Task<> AdminWatch::runStep(std::shared_ptr<AdminWatch> watch)
{
    if (watch->m_cancelled)
        co_return;
    const bool goOn = co_await watch->m_step(watch);
    // Checked again because a cancel during the step would otherwise be undone by this restart.
    if (goOn && !watch->m_cancelled)
        watch->m_timer->start(interval);
}

} // namespace quorhost
