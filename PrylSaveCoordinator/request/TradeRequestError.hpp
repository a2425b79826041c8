/*
 * Defines an exception that carries one enum value and looks its message up on demand, so two
 * errors with the same case compare equal.
 */
#pragma once

#include <exception>

namespace prylsavecoordinator {

// Why a trade request operation with the ledger stopped.
class TradeRequestError : public std::exception {
public:
    enum class Case {
        busy,
        retired,
        staleReview,
        invalidReply,
        invalidBaseline,
        leaseRequired,
        recoveryRequired,
        playedOnSinceSave,
    };

    explicit TradeRequestError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    // Lets callers branch on the reason, as mutated() does to turn invalidBaseline into an
    // unreserved decline.
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override { return text(m_case); }
    static const char* text(Case errorCase) noexcept;
    bool operator==(const TradeRequestError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace prylsavecoordinator
