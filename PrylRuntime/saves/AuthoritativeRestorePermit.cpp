/*
 * Implements the validity flags and the waiting that let one thread withdraw a restore while
 * another may be running it. Permit and ticket each pair a state lock for the flag with an
 * operation lock held for a whole operation. The flag only goes from true to false, so withdrawing
 * twice is harmless.
 */
#include "PrylRuntime/saves/AuthoritativeRestorePermit.hpp"

namespace prylruntime {

AuthoritativeRestorePermit::AuthoritativeRestorePermit(
    AuthoritativeSaveContext context, std::uint64_t expectedGeneration, AuthoritativeRecoveryGate recovery)
    : m_context(std::move(context))
    , m_expectedGeneration(expectedGeneration)
    , m_recovery(std::move(recovery))
{
    if (m_expectedGeneration == 0)
        throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::invalidContext);
    const auto& trade = m_recovery.asTradeRecovery();
    if (trade && !(trade->selected() == m_context))
        throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::contextMismatch);
}

bool AuthoritativeRestorePermit::isActive() const
{
    std::lock_guard state(m_stateLock);
    return m_valid;
}

void AuthoritativeRestorePermit::revoke()
{
    {
        // The state lock is released before the wait below. A running whileValid holds the
        // operation lock and calls isActive, so keeping both here could deadlock.
        std::lock_guard state(m_stateLock);
        m_valid = false;
    }
    // A body run by whileValid must not call revoke itself, as its thread already holds this lock.
    std::lock_guard waitForRunningOperation(m_operationLock);
}

void AuthoritativeRestorePermit::validateReplacement(const AuthoritativeBatteryReplacement& replacement) const
{
    if (!(replacement.context() == m_context))
        throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::contextMismatch);
    if (replacement.tradeRecovery() != m_recovery.asTradeRecovery())
        throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::recoveryMismatch);
}

// Nothing is checked here. The permit must not be null, because whileActive dereferences it.
AuthoritativeRestoreTicket::AuthoritativeRestoreTicket(AuthoritativeBatteryReplacement replacement,
    std::shared_ptr<AuthoritativeRestorePermit> permit, std::vector<std::uint8_t> rom,
    std::optional<std::string> previousDigest, std::optional<std::vector<std::uint8_t>> randomizerSeed)
    : m_replacement(std::move(replacement))
    , m_permit(std::move(permit))
    , m_rom(std::move(rom))
    , m_previousDigest(std::move(previousDigest))
    , m_randomizerSeed(std::move(randomizerSeed))
{
}

bool AuthoritativeRestoreTicket::isActive() const
{
    std::lock_guard state(m_stateLock);
    return m_valid;
}

void AuthoritativeRestoreTicket::cancel()
{
    {
        std::lock_guard state(m_stateLock);
        m_valid = false;
    }
    std::lock_guard waitForRunningOperation(m_operationLock);
}

} // namespace prylruntime
