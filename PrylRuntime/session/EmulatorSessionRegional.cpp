/*
 * Turns regional-policy, save-recovery and Liquid Crystal calls into session operations and waits
 * for their answers as coroutines. Each method packs its arguments into one operation struct,
 * hands that to request or requestResult, and suspends on what comes back. Permits, reservations
 * and policies are moved along, so the session's queue side holds them from then on. Methods with
 * a result name the type that requestResult must find in the answer.
 */
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/EmulatorSessionRequest.hpp"

namespace prylruntime {

namespace op = sessionoperation;

QCoro::Task<> EmulatorSession::applyRegionalPolicy(std::shared_ptr<RegionalBattlePolicyPermit> permit,
    Reservation reservation, std::optional<std::uint64_t> expectedFrameSequence)
{
    auto answer = request(
        op::ApplyRegionalPolicy { std::move(permit), std::move(reservation), expectedFrameSequence });
    co_await answer;
}

QCoro::Task<> EmulatorSession::retireRegionalPolicy(std::shared_ptr<RegionalBattlePolicyPermit> permit)
{
    // Revoked first, so no ordinary frame runs under the policy while the request waits.
    if (permit)
        permit->revoke();
    // The move empties the local pointer, so the revocation has to stay above it. A null permit
    // skips only the revocation; the request is still sent.
    auto answer = request(op::RetireRegionalPolicy { std::move(permit) });
    co_await answer;
}

QCoro::Task<RegionalBattlePolicyStatus> EmulatorSession::regionalPolicyStatus()
{
    auto answer = requestResult<RegionalBattlePolicyStatus>(op::RegionalPolicyStatus {});
    co_return co_await answer;
}

QCoro::Task<ReservedEmulatorSnapshot> EmulatorSession::advanceRegionalSaveRecovery(
    std::shared_ptr<RegionalSaveRecoveryPermit> permit)
{
    auto answer
        = requestResult<ReservedEmulatorSnapshot>(op::AdvanceRegionalSaveRecovery { std::move(permit) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::armLiquidCrystalContinue(RegionalBattlePolicy policy)
{
    auto answer = request(op::ArmLiquidCrystalContinue { std::move(policy) });
    co_await answer;
}

QCoro::Task<LiquidCrystalGeographyStatus> EmulatorSession::liquidCrystalGeographyStatus()
{
    auto answer = requestResult<LiquidCrystalGeographyStatus>(op::LiquidCrystalStatus {});
    co_return co_await answer;
}

} // namespace prylruntime
