/*
 * Lets a planner steer the game for a limited run of frames once a regional policy has ended.
 * Construction ties the policy, the input reservation and the authorisation together, and each
 * guarded step tests them again under the lock because they can lapse in between. Ending is final,
 * as nothing sets the valid flag again.
 */
#include "PrylRuntime/session/RegionalSaveRecoveryPermit.hpp"

namespace prylruntime {

RegionalSaveRecoveryPermit::RegionalSaveRecoveryPermit(std::shared_ptr<RegionalBattlePolicyPermit> policy,
    std::shared_ptr<EmulatorInputReservation> reservation, std::uint64_t firstFrame,
    AuthorizationCurrent authorizationCurrent, Planner planner)
    : m_policy(std::move(policy))
    , m_reservation(std::move(reservation))
    , m_firstFrame(firstFrame)
    , m_authorizationCurrent(std::move(authorizationCurrent))
    , m_planner(std::move(planner))
{
    // The null and empty tests come first, so the calls after them have something to call.
    const bool bound = m_policy && m_reservation && m_authorizationCurrent && m_planner
        && !m_policy->isActive() && m_reservation->isActive() && m_firstFrame != 0
        && m_policy->policy().generation() == m_reservation->generation()
        && m_policy->policy().romID() == m_reservation->romID() && m_authorizationCurrent();
    if (!bound)
        throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::ownerChanged);
}

bool RegionalSaveRecoveryPermit::isActive() const
{
    std::lock_guard guard(m_lock);
    return isActiveLocked();
}

// The caller must already hold the lock, which cannot be taken twice.
bool RegionalSaveRecoveryPermit::isActiveLocked() const
{
    return m_valid && m_reservation->isActive() && !m_policy->isActive() && m_authorizationCurrent();
}

void RegionalSaveRecoveryPermit::revoke()
{
    std::lock_guard guard(m_lock);
    m_valid = false;
}

GuardedInputBatch RegionalSaveRecoveryPermit::next(const ReservedEmulatorSnapshot& snapshot)
{
    std::lock_guard guard(m_lock);
    if (!isActiveLocked() || !inWindow(snapshot.frameSequence))
        throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::revoked);
    if (snapshot.generation != m_reservation->generation() || snapshot.romID != m_reservation->romID())
        throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::ownerChanged);
    try {
        auto batch = m_planner(snapshot);
        // With first frame 1000 and a snapshot at 4500, 100 frames are left. The window check
        // above keeps the subtraction from wrapping.
        const std::uint64_t framesLeft = maximumFrames - (snapshot.frameSequence - m_firstFrame);
        // Thrown inside the try block so that an unsuitable batch ends the permit just as a
        // failing planner does.
        if (batch.expectedFrameSequence() != snapshot.frameSequence
            || batch.script().totalFrames() > framesLeft)
            throw InputReservationError(InputReservationError::Case::invalidFrameBudget);
        return batch;
    } catch (...) {
        m_valid = false;
        throw;
    }
}

} // namespace prylruntime
