#pragma once

#include <chrono>
#include <stop_token>

namespace prylsavecoordinator {

// Whether one pending preparation may still be used. One instance is shared by the coordinator and by
// every prepared pair made from the preparation, so that ending it invalidates pairs already handed
// out. Only the coordinator changes it; main thread only.
class TradePreparationValidity {
public:
    using Clock = std::chrono::steady_clock;
    // How long a preparation stays usable after the coordinator starts holding it.
    static constexpr std::chrono::seconds lifetime { 120 };

    explicit TradePreparationValidity(Clock::time_point deadline)
        : m_deadline(deadline)
    {
    }

    bool active() const { return m_active; }
    Clock::time_point deadline() const { return m_deadline; }

    // For good: a validity never becomes active again.
    void deactivate() { m_active = false; }
    // Moves the deadline to `deadline` when that is earlier; never later.
    void shorten(Clock::time_point deadline);

    // retired when inactive or `stop` was requested.
    void requireOwned(std::stop_token stop = {}) const;
    // retired as requireOwned, then expired from the deadline on.
    void requireActive(std::stop_token stop = {}) const { requireActive(Clock::now(), stop); }
    void requireActive(Clock::time_point now, std::stop_token stop = {}) const;

private:
    bool m_active = true;
    Clock::time_point m_deadline;
};

} // namespace prylsavecoordinator
