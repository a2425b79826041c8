/*
 * Resumes suspended coroutines by timer, by a completed callback, or all together when their owner
 * goes. The list holds the waits weakly, so a wait lives only as long as its awaitable or callback
 * keeps it.
 */
#include "QuorHost/support/OwnedWaits.hpp"

#include <algorithm>
#include <utility>

namespace quorhost {

OwnedWait::OwnedWait()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { wake(); });
}

void OwnedWait::wake()
{
    m_timer.stop();
    m_woken = true;
    // The resumed coroutine may let the wait go, so nothing of it is touched after that.
    if (auto waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

void OwnedWait::due()
{
    if (m_waiting)
        m_timer.start(0);
    else
        m_woken = true;
}

OwnedWaits::Wait OwnedWaits::rest(std::chrono::milliseconds duration)
{
    auto wait = add();
    wait->startTimer(duration);
    return Wait(std::move(wait));
}

void OwnedWaits::endAll()
{
    // The list is emptied before the loop because a resumed coroutine may begin a new wait, and
    // add() would then change the vector being walked.
    for (const auto& weak : std::exchange(m_waits, {}))
        if (const auto wait = weak.lock())
            wait->wake();
}

std::shared_ptr<OwnedWait> OwnedWaits::add()
{
    std::erase_if(m_waits, [](const std::weak_ptr<OwnedWait>& wait) { return wait.expired(); });
    auto wait = std::make_shared<OwnedWait>();
    m_waits.push_back(wait);
    return wait;
}

} // namespace quorhost
