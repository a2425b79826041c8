/*
 * Lets a game that has just saved run on until it stands still again, still under its reservation.
 * It first requires that the handoff's proof and the committed battery image agree, then leaves
 * the running to stableReserved.
 */
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"

namespace prylsavecoordinator {

QCoro::Task<void> ControlledTradeGameplay::settleCompletedSave(Lease lease)
{
    const auto self = shared_from_this();
    requireGameplay(!m_occupied, GameplayCase::busy);
    m_occupied = true;
    const auto revision = m_epoch;
    // A refusal in this block comes before the game runs, so it only gives up the admission; the
    // lease stays usable. Failures in the next block cancel it.
    try {
        owns(lease, revision);
        requireSavedCompletion(*lease);
        requirePendingBatteryNone();
    } catch (...) {
        m_occupied = false;
        throw;
    }
    try {
        const auto settled = co_await stableReserved(lease, revision, lease->saveCounter);
        owns(lease, revision);
        requireGameplay(settled.party == m_handoff->expectedParty, GameplayCase::changedPlan);
    } catch (...) {
        lease->reservation->cancel();
        lease->channel->cancel();
        if (m_epoch == revision)
            setState(State::recoveryRequired);
        m_occupied = false;
        throw;
    }
    m_occupied = false;
}

void ControlledTradeGameplay::requireSavedCompletion(const ControlledTradeLease& lease) const
{
    // The lease's counter must already be the saved one: after a save from 7 to 8, it has to read
    // 8 here.
    const auto proven = [&] {
        if (m_state != State::complete || !m_handoff || !(m_handoff->identity == lease.identity))
            return false;
        const auto& committed = m_handoff->committedBattery();
        const auto proof = m_handoff->latestProof();
        return committed && proof && proof->image.bytes == committed->stored.image.bytes()
            && proof->image.generation == lease.saveCounter;
    };
    requireGameplay(proven(), GameplayCase::invalidSaveProof);
}

} // namespace prylsavecoordinator
