#include "PrylSaveCoordinator/regional/RegionalPolicySession.hpp"

#include "PrylRuntime/session/EmulatorSession.hpp"

namespace prylsavecoordinator {

RegionalPolicySession RegionalPolicySession::of(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    return { [session](
                 Reservation reservation) { return session->captureReservedMemory(std::move(reservation)); },
        [session](Permit permit, Reservation reservation, std::optional<std::uint64_t> frame) {
            return session->applyRegionalPolicy(std::move(permit), std::move(reservation), frame);
        },
        [session](Permit permit) { return session->retireRegionalPolicy(std::move(permit)); },
        [session](prylruntime::RegionalBattlePolicy policy) {
            return session->armLiquidCrystalContinue(std::move(policy));
        } };
}

} // namespace prylsavecoordinator
