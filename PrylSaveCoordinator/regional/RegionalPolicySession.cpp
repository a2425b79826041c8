/*
 * Turns one emulator session into a set of plain callables, so that callers work through the ports
 * and need not know the session's type.
 */
#include "PrylSaveCoordinator/regional/RegionalPolicySession.hpp"

#include "PrylRuntime/session/EmulatorSession.hpp"

namespace prylsavecoordinator {

RegionalPolicySession RegionalPolicySession::of(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    // The fields are filled by position, so the lambdas must keep the order in which the struct
    // declares them. Each captures its own copy of the shared pointer, so the session lives at
    // least as long as any one port.
    return { [session](
                 Reservation reservation) { return session->captureReservedMemory(std::move(reservation)); },
        [session](Permit permit, Reservation reservation, std::optional<std::uint64_t> frame) {
            return session->applyRegionalPolicy(std::move(permit), std::move(reservation), frame);
        },
        [session](Permit permit) { return session->retireRegionalPolicy(std::move(permit)); },
        [session](prylruntime::RegionalBattlePolicy policy) {
            return session->armLiquidCrystalContinue(std::move(policy));
        },
        [session] { return session->pendingBatterySave(); },
        [session](
            RecoveryPermit recovery) { return session->advanceRegionalSaveRecovery(std::move(recovery)); },
        [session](std::string digest, std::uint64_t generation) {
            return session->acknowledgeBatterySave(std::move(digest), generation);
        } };
}

} // namespace prylsavecoordinator
