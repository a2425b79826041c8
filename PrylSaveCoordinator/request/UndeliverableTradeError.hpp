#pragma once

#include "PrylTrade/TradeDeliveryError.hpp"

#include <exception>

namespace prylsavecoordinator {

// A trade refused before anything was reserved for it: the player's game would refuse to take the Pokémon
// it receives. Carries the delivery rule that refuses it.
class UndeliverableTradeError : public std::exception {
public:
    using Case = pryltrade::TradeDeliveryError::Case;

    explicit UndeliverableTradeError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override { return text(m_case); }
    // What is wrong and what the player can do, for a trade that was not made.
    static const char* text(Case errorCase) noexcept;
    bool operator==(const UndeliverableTradeError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace prylsavecoordinator
