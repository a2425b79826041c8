#pragma once

#include "PrylRuntime/saves/AuthoritativeRestore.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace prylruntime {

// The deciding coordinator's revocable capability to replace one battery save. Shared between the
// coordinator, the emulator session and the store; any thread may call any member. Lock order: the
// operation lock before the store's locks; the state lock is innermost and held only to touch `valid`.
class AuthoritativeRestorePermit {
public:
    // Throws invalidContext for generation 0, contextMismatch when the gate's selection differs.
    AuthoritativeRestorePermit(AuthoritativeSaveContext context, std::uint64_t expectedGeneration,
        AuthoritativeRecoveryGate recovery);

    const AuthoritativeSaveContext& context() const { return m_context; }
    std::uint64_t expectedGeneration() const { return m_expectedGeneration; }
    const AuthoritativeRecoveryGate& recovery() const { return m_recovery; }

    bool isActive() const;
    // Ends the permit; returns after an operation running under it has finished.
    void revoke();
    // Runs `body` under the operation lock while valid; throws revoked otherwise.
    template <typename Body> auto whileValid(Body body) -> decltype(body())
    {
        std::lock_guard operation(m_operationLock);
        if (!isActive())
            throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::revoked);
        return body();
    }
    // Throws contextMismatch or recoveryMismatch unless the replacement belongs to this permit.
    void validateReplacement(const AuthoritativeBatteryReplacement& replacement) const;

private:
    AuthoritativeSaveContext m_context;
    std::uint64_t m_expectedGeneration;
    AuthoritativeRecoveryGate m_recovery;
    mutable std::mutex m_stateLock;
    std::mutex m_operationLock;
    bool m_valid = true;
};

// The emulator session's capability for one restore of a stopped cartridge; cancelled when the
// session abandons it. Lock order: the ticket's operation lock, then the permit's.
class AuthoritativeRestoreTicket {
public:
    AuthoritativeRestoreTicket(AuthoritativeBatteryReplacement replacement,
        std::shared_ptr<AuthoritativeRestorePermit> permit, std::vector<std::uint8_t> rom,
        std::optional<std::string> previousDigest, std::optional<std::vector<std::uint8_t>> randomizerSeed);

    const AuthoritativeBatteryReplacement& replacement() const { return m_replacement; }
    AuthoritativeRestorePermit& permit() const { return *m_permit; }
    const std::vector<std::uint8_t>& rom() const { return m_rom; }
    const std::optional<std::string>& previousDigest() const { return m_previousDigest; }
    const std::optional<std::vector<std::uint8_t>>& randomizerSeed() const { return m_randomizerSeed; }

    // True until `cancel`.
    bool isActive() const;
    // Ends the ticket; returns after an operation running under it has finished.
    void cancel();
    // Runs `body` under the ticket's and the permit's operation locks; throws notCurrent for a
    // cancelled ticket, the replacement's mismatch, or revoked.
    template <typename Body> auto whileActive(Body body) -> decltype(body())
    {
        std::lock_guard operation(m_operationLock);
        if (!isActive())
            throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::notCurrent);
        m_permit->validateReplacement(m_replacement);
        return m_permit->whileValid(body);
    }

private:
    AuthoritativeBatteryReplacement m_replacement;
    std::shared_ptr<AuthoritativeRestorePermit> m_permit;
    std::vector<std::uint8_t> m_rom;
    std::optional<std::string> m_previousDigest;
    std::optional<std::vector<std::uint8_t>> m_randomizerSeed;
    mutable std::mutex m_stateLock;
    std::mutex m_operationLock;
    bool m_valid = true;
};

} // namespace prylruntime
