/*
 * Hands a migration policy to the native core, withdraws it again and reports how it was used.
 * Applying and retiring both compare the policy with the loaded cartridge's generation and ROM,
 * then read the native status, because the call that follows needs the native layer's own
 * generation number. m_migrationPolicy remembers the accepted policy, and retiring demands that
 * same policy back.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "VeskCore/VeskMigrationObedience.h"

namespace prylruntime {

namespace op = sessionoperation;

namespace {

MigrationObedienceError migrationOwnerChanged()
{
    return MigrationObedienceError(MigrationObedienceError::Case::ownerChanged);
}

} // namespace

// No reservation, pause or quiet save: the policy only answers the game's own obedience test.
SessionOperationResult EmulatorOwner::perform(op::ApplyMigrationObedience& operation)
{
    const auto& policy = operation.policy;
    // The generation is compared as well as the ROM, so a policy bound to another generation is
    // refused even when the ROM matches.
    if (!m_loaded || policy.generation() != m_generation || policy.romID() != m_romSHA1)
        throw migrationOwnerChanged();
    VeskMigrationObedienceStatus status {};
    check(vesk_core_migration_obedience_status(m_core.get(), &status));
    const auto& identity = policy.identity();
    check(vesk_core_apply_migration_obedience(m_core.get(), status.generation, policy.scopeDigest().data(),
        policy.scopeDigest().size(), policy.provenanceDigest().data(), policy.provenanceDigest().size(),
        policy.revision(), identity.nativeName().data(), identity.nativeName().size(), identity.gender(),
        identity.trainerID().data(), identity.trainerID().size(), policy.entries().data(),
        policy.entries().size()));
    // Recorded after the native call, so a refused policy leaves the earlier record in place.
    m_migrationPolicy = policy;
    return sessionresult::Completed {};
}

SessionOperationResult EmulatorOwner::perform(op::RetireMigrationObedience& operation)
{
    const auto& policy = operation.policy;
    // An empty m_migrationPolicy equals no policy, so retiring twice, or before anything was
    // applied, also throws ownerChanged.
    if (!m_loaded || policy.generation() != m_generation || policy.romID() != m_romSHA1
        || m_migrationPolicy != policy)
        throw migrationOwnerChanged();
    VeskMigrationObedienceStatus status {};
    check(vesk_core_migration_obedience_status(m_core.get(), &status));
    check(vesk_core_retire_migration_obedience(m_core.get(), status.generation, policy.revision(),
        policy.scopeDigest().data(), policy.scopeDigest().size()));
    // Cleared last: if the native layer refuses, the same policy can still be retired later.
    m_migrationPolicy.reset();
    return sessionresult::Completed {};
}

// Without a cartridge the native layer refuses the empty handle, and that refusal is the answer.
SessionOperationResult EmulatorOwner::perform(op::MigrationObedienceStatus&)
{
    VeskMigrationObedienceStatus status {};
    check(vesk_core_migration_obedience_status(m_core.get(), &status));
    return MigrationObedienceStatus { m_generation, m_romSHA1, status.revision, status.checks, status.grants,
        status.entry_count, status.active != 0 };
}

} // namespace prylruntime
