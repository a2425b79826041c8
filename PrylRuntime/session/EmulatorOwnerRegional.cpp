/*
 * Applies, retires and reports a regional policy on the emulator core, and decides how native
 * frames run while one is recorded. Applying checks the frame boundary and the cartridge, hands
 * the policy to the native layer and then records its permit in m_regionalPolicyPermit. While a
 * permit is recorded, ordinary frames run inside its active scope. Retiring ends the native policy
 * but leaves the permit recorded, because a save recovery has to present that same policy before
 * it may advance frames.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "VeskCore/VeskRegional.h"

namespace prylruntime {

namespace op = sessionoperation;

namespace {

RegionalBattlePolicyError regionalOwnerChanged()
{
    return RegionalBattlePolicyError(RegionalBattlePolicyError::Case::ownerChanged);
}

} // namespace

SessionOperationResult EmulatorOwner::perform(op::ApplyRegionalPolicy& operation)
{
    const auto& permit = operation.permit;
    const auto& reservation = operation.reservation;
    requireCurrent(reservation);
    // Without an expected sequence the policy applies at whatever frame is current. With one, a
    // decision tied to frame 120 cannot land after frame 121: it fails as a stale boundary. Zero
    // is refused like a missing frame.
    if (const auto expected = operation.expectedFrameSequence) {
        if (!m_lastFrameSequence || *expected == 0)
            throw EmulatorError(EmulatorError::Case::noFrame);
        if (*expected != *m_lastFrameSequence)
            throw InputReservationError::staleBoundary(*expected, *m_lastFrameSequence);
    }
    if (!permit)
        throw regionalOwnerChanged();
    reservation->whileActive([&] {
        permit->whileActive([&] {
            const auto& policy = permit->policy();
            if (policy.generation() != m_generation || policy.romID() != m_romSHA1)
                throw regionalOwnerChanged();
            // The restriction can be added or kept but not dropped: while a restricting permit is
            // recorded, a policy without the restriction is refused even if its generation and ROM
            // match. Retiring does not lift this, as the permit stays recorded.
            if (m_regionalPolicyPermit && m_regionalPolicyPermit->policy().restrictLiquidCrystalKanto()
                && !policy.restrictLiquidCrystalKanto())
                throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::invalidBinding);
            requireQuietSave();
            VeskRegionalPolicyStatus status {};
            // The native calls take the generation the core reports here, not m_generation, which
            // the policy was compared with above.
            check(vesk_core_regional_policy_status(m_core.get(), &status));
            const auto& identity = policy.identity();
            check(vesk_core_apply_regional_policy(m_core.get(), status.generation,
                policy.scopeDigest().data(), policy.scopeDigest().size(), policy.provenanceDigest().data(),
                policy.provenanceDigest().size(), policy.revision(), identity.nativeName().data(),
                identity.nativeName().size(), identity.gender(), identity.trainerID().data(),
                identity.trainerID().size(), policy.importedInstances().data(),
                policy.importedInstances().size(), policy.bindLiquidCrystalRival() ? 1 : 0));
            // A refusal from here on leaves the regional policy applied natively and the earlier permit
            // recorded.
            if (policy.restrictLiquidCrystalKanto())
                applyLiquidCrystalGeography(policy, status.generation);
        });
    });
    m_regionalPolicyPermit = permit;
    return sessionresult::Completed {};
}

// The permit was revoked by its holder before the request was sent; it stays recorded for the recovery.
SessionOperationResult EmulatorOwner::perform(op::RetireRegionalPolicy& operation)
{
    const auto& permit = operation.permit;
    // Compares the pointers, so a different permit that holds an equal policy is refused.
    if (!m_loaded || !permit || permit != m_regionalPolicyPermit
        || permit->policy().generation() != m_generation || permit->policy().romID() != m_romSHA1)
        throw regionalOwnerChanged();
    // Pausing lets a started battery write drain, but the drain is bounded and can end early, so
    // the check below still has to refuse a write that did not finish.
    pauseFinishingStartedSave(false);
    if ((m_batteryTracker && m_batteryTracker->writeInProgress()) || vesk_core_flash_busy(m_core.get()))
        throw EmulatorError(EmulatorError::Case::saveInProgress);
    const auto& policy = permit->policy();
    VeskRegionalPolicyStatus status {};
    check(vesk_core_regional_policy_status(m_core.get(), &status));
    check(vesk_core_retire_regional_policy(m_core.get(), status.generation, policy.revision(),
        policy.scopeDigest().data(), policy.scopeDigest().size()));
    if (policy.restrictLiquidCrystalKanto())
        retireLiquidCrystalGeography(policy, status.generation);
    return sessionresult::Completed {};
}

// Plays one batch of a recovery and returns the memory after its last frame. A fresh snapshot goes
// to recovery.next, and the batch it returns is compared with the current frame and memory before
// any key is set. A memory mismatch, a stop or an EmulatorError from a frame revokes the recovery.
SessionOperationResult EmulatorOwner::perform(op::AdvanceRegionalSaveRecovery& operation)
{
    auto& recovery = *operation.permit;
    const auto& reservation = recovery.reservation();
    requireCurrent(reservation);
    // A recovery is tied to the recorded policy and may run only after that policy was revoked.
    if (recovery.policy() != m_regionalPolicyPermit || recovery.policy()->isActive())
        throw regionalOwnerChanged();
    // A destructor lets the keys go on each way out from here, including the throws inside the
    // frame loop.
    struct ReleaseKeysOnExit {
        VeskCore* core;
        ~ReleaseKeysOnExit() { vesk_core_release_keys(core); }
    } releaseKeys { m_core.get() };

    const auto batch = reservation->whileActive([&] { return recovery.next(captureReservedMemory()); });
    reservation->whileActive([&] {
        // With no frame yet, the empty optional equals no sequence, so this throws too and reports
        // 0 as the current frame.
        if (m_lastFrameSequence != batch.expectedFrameSequence())
            throw InputReservationError::staleBoundary(
                batch.expectedFrameSequence(), m_lastFrameSequence.value_or(0));
        for (const auto& expectation : batch.expectations()) {
            if (readMemory(expectation.address(), expectation.bytes().size()) != expectation.bytes()) {
                recovery.revoke();
                throw RAMTransactionError::preimageMismatch(expectation.address());
            }
        }
    });
    for (const auto& step : batch.script().steps()) {
        // The stop and pending-save checks are repeated for each frame, so a step of 30 frames can
        // end after any of them.
        for (std::uint32_t frame = 0; frame < step.frameCount(); ++frame) {
            if (m_mailbox->isStopping()) {
                recovery.revoke();
                throw EmulatorError(EmulatorError::Case::stopped);
            }
            requireNoPendingSave();
            try {
                reservation->whileActive([&] {
                    recovery.whileActive(m_lastFrameSequence.value_or(0), [&] {
                        check(vesk_core_set_keys(m_core.get(), step.keys().rawValue));
                        captureFrame(NativeFrameProgression::reserved, &recovery);
                    });
                });
            } catch (const EmulatorError& error) {
                recovery.revoke();
                // Outside the reservation's scope: suspending cancels the reservation, which waits for it.
                suspend();
                m_mailbox->fail(error);
                throw;
            }
        }
    }
    return reservation->whileActive([this] { return captureReservedMemory(); });
}

// No loaded check: without a cartridge the native layer refuses the empty handle, and that is the answer.
SessionOperationResult EmulatorOwner::perform(op::RegionalPolicyStatus&)
{
    VeskRegionalPolicyStatus status {};
    check(vesk_core_regional_policy_status(m_core.get(), &status));
    using Phase = RegionalBattlePolicyStatus::Phase;
    // States up to 2 are cast directly; a larger one, such as 3, becomes failed instead of an
    // unchecked enum value.
    const auto phase = status.state <= 2 ? static_cast<Phase>(status.state) : Phase::failed;
    return RegionalBattlePolicyStatus { m_generation, m_romSHA1, status.revision, phase,
        status.obedience_checks, status.rival_checks };
}

// While a policy is installed every frame runs in its scope, so a revoked one stops ordinary play; only a
// started battery write may drain, and a recovery of the retired policy runs under its own permit.
void EmulatorOwner::runNativeFrameInRegionalScope(
    NativeFrameProgression progression, const RegionalSaveRecoveryPermit* saveRecovery)
{
    const auto installed = m_regionalPolicyPermit;
    if (!installed)
        return runNativeFrame();
    if (saveRecovery) {
        if (saveRecovery->policy() != installed || installed->isActive())
            throw regionalOwnerChanged();
        return runNativeFrame();
    }
    if (progression == NativeFrameProgression::saveDrain && m_batteryTracker
        && m_batteryTracker->writeInProgress())
        return runNativeFrame();
    installed->whileActive([this] { runNativeFrame(); });
}

} // namespace prylruntime
