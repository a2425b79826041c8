/*
 * Defines the exception that carries the reason for refusing a wild encounter, with its message
 * looked up from that reason on demand.
 */
#pragma once

#include <exception>

namespace prylruntime {

// Why a leased next wild encounter was refused.
class NextWildEncounterError : public std::exception {
public:
    enum class Case {
        invalidRequest,
        invalidOwner,
        permitExpired,
        alreadyArmed,
    };

    explicit NextWildEncounterError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override { return text(m_case); }
    // The case is the whole state, so two errors with the same reason compare equal.
    bool operator==(const NextWildEncounterError& other) const noexcept { return m_case == other.m_case; }
    static const char* text(Case errorCase) noexcept;

private:
    Case m_case;
};

} // namespace prylruntime
