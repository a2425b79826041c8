#pragma once

#include <exception>

namespace prylsavecoordinator {

// Why a trade preparation with the ledger stopped.
class TradePreparationError : public std::exception {
public:
    enum class Case {
        busy,
        retired,
        ineligible,
        invalidReply,
        invalidBaseline,
        preparationChanged,
        expired,
        recoveryRequired,
        leaseRequired,
    };

    explicit TradePreparationError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override { return text(m_case); }
    static const char* text(Case errorCase) noexcept;
    bool operator==(const TradePreparationError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// Whether `failure` is a TradePreparationError of `ineligible`: the host refused the preparation's claim.
bool isIneligibleFailure(const std::exception_ptr& failure);

} // namespace prylsavecoordinator
