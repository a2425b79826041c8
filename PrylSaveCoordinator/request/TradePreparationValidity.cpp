/*
 * Guards the use of a preparation by throwing once it is inactive, stopped or at a deadline that
 * can move earlier but not later.
 */
#include "PrylSaveCoordinator/request/TradePreparationValidity.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

#include <algorithm>

namespace prylsavecoordinator {

void TradePreparationValidity::shorten(Clock::time_point deadline)
{
    m_deadline = std::min(m_deadline, deadline);
}

void TradePreparationValidity::requireOwned(std::stop_token stop) const
{
    if (!m_active || stop.stop_requested())
        throw TradePreparationError(TradePreparationError::Case::retired);
}

void TradePreparationValidity::requireActive(Clock::time_point now, std::stop_token stop) const
{
    // Retirement is reported before expiry, even past the deadline.
    requireOwned(stop);
    // The deadline itself counts as expired: with 120 s allowed, a call at 119 s passes and one at
    // 120 s throws.
    if (now >= m_deadline)
        throw TradePreparationError(TradePreparationError::Case::expired);
}

} // namespace prylsavecoordinator
