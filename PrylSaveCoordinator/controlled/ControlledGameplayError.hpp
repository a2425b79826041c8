/*
 * Defines the exception for a trade's hold on the running game, carrying a case that callers can
 * branch on, and a helper that throws it when a condition fails.
 */
#pragma once

#include <exception>

namespace prylsavecoordinator {

// Why holding, driving or saving the running game for a trade stopped.
class ControlledGameplayError : public std::exception {
public:
    enum class Case {
        busy,
        retired,
        unsupportedGame,
        deadline,
        notStable,
        changedIdentity,
        pendingBattery,
        unprovenBattery,
        changedBoundary,
        partialBatch,
        invalidNativeReceipt,
        invalidSaveProof,
        invalidStoredImage,
        changedPlan,
    };

    explicit ControlledGameplayError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override { return text(m_case); }
    static const char* text(Case errorCase) noexcept;
    bool operator==(const ControlledGameplayError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

using GameplayCase = ControlledGameplayError::Case;

// Throws `failure` unless `condition` holds.
inline void requireGameplay(bool condition, GameplayCase failure)
{
    // The caller evaluates the condition before the call, so a pointer or optional needs its own
    // earlier check before a condition may dereference it.
    if (!condition)
        throw ControlledGameplayError(failure);
}

} // namespace prylsavecoordinator
