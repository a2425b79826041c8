/*
 * Runs a callback at a steady rate on its own thread, with the lock released during the callback.
 */
#include "QuorHost/battle/BattleTicker.hpp"

#include <chrono>

namespace quorhost {

namespace {

constexpr std::chrono::nanoseconds tickInterval { 16'666'667 };

} // namespace

BattleTicker::BattleTicker(std::function<void()> tick)
    : m_thread([this, tick = std::move(tick)] {
        auto next = std::chrono::steady_clock::now();
        std::unique_lock guard(m_lock);
        while (!m_stopping) {
            guard.unlock();
            tick();
            guard.lock();
            // Counted from the last deadline, not from now: after a 40 ms tick the next two follow
            // without a rest, until the schedule is caught up.
            next += tickInterval;
            m_changed.wait_until(guard, next, [this] { return m_stopping; });
        }
    })
{
}

BattleTicker::~BattleTicker()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

} // namespace quorhost
