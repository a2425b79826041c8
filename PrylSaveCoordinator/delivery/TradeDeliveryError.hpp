/*
 * Carries a single failure case as an exception, so that callers can branch on the case while
 * what() derives the message from it on demand.
 */
#pragma once

#include <exception>

namespace prylsavecoordinator {

// Why the delivery of a committed trade into the running game stopped.
class TradeDeliveryError : public std::exception {
public:
    enum class Case {
        busy,
        retired,
        ownershipChanged,
        invalidRecovery,
        invalidCompletion,
        recoveryRequired,
        unsealedPlan,
    };

    explicit TradeDeliveryError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    // The text comes from a string literal, so the returned pointer remains usable after the
    // exception object is gone.
    const char* what() const noexcept override { return text(m_case); }
    static const char* text(Case errorCase) noexcept;
    bool operator==(const TradeDeliveryError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace prylsavecoordinator
