/*
 * Sends the requests that arm, cancel, renew and query the battle controls and the next wild
 * encounter. Both arming calls check the trainer ID's length before sending and hand the permit
 * over with the request; the remaining calls send their arguments unchecked. Arming answers with a
 * status, the same type that the matching status call returns later.
 */
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/EmulatorSessionRequest.hpp"

namespace prylruntime {

namespace op = sessionoperation;

QCoro::Task<BattleAdminStatus> EmulatorSession::armBattleAdmin(
    BattleAdminKind kind, std::shared_ptr<BattleAdminPermit> permit, Bytes trainerID, Reservation reservation)
{
    // Only the length is checked here, not whether the ID belongs to the running game. An empty or
    // 3-byte ID throws before the permit is handed on.
    if (trainerID.size() != CanonicalTrainerIdentity::trainerIDBytes)
        throw BattleAdminError(BattleAdminError::Case::invalidRequest);
    auto answer = requestResult<BattleAdminStatus>(
        op::ArmBattleAdmin { kind, std::move(permit), std::move(trainerID), std::move(reservation) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::cancelBattleAdmin(BattleAdminKind kind, Reservation reservation)
{
    auto answer = request(op::CancelBattleAdmin { kind, std::move(reservation) });
    co_await answer;
}

QCoro::Task<BattleAdminStatus> EmulatorSession::battleAdminStatus(BattleAdminKind kind)
{
    auto answer = requestResult<BattleAdminStatus>(op::BattleAdminStatus { kind });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::renewBattleXP5(std::shared_ptr<BattleAdminPermit> permit)
{
    auto answer = request(op::RenewBattleXP5 { std::move(permit) });
    co_await answer;
}

QCoro::Task<NextWildEncounterStatus> EmulatorSession::armNextWildEncounter(NextWildEncounterRequest request,
    std::shared_ptr<NextWildEncounterPermit> permit, Bytes trainerID, Reservation reservation)
{
    if (trainerID.size() != CanonicalTrainerIdentity::trainerIDBytes)
        throw NextWildEncounterError(NextWildEncounterError::Case::invalidRequest);
    // The parameter `request` hides the member function request() in this method, so a plain
    // request(...) call would not compile here; requestResult is unaffected.
    auto answer = requestResult<NextWildEncounterStatus>(
        op::ArmWild { std::move(request), std::move(permit), std::move(trainerID), std::move(reservation) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::cancelNextWildEncounter(Reservation reservation)
{
    auto answer = request(op::CancelWild { std::move(reservation) });
    co_await answer;
}

QCoro::Task<NextWildEncounterStatus> EmulatorSession::nextWildEncounterStatus()
{
    auto answer = requestResult<NextWildEncounterStatus>(op::WildStatus {});
    co_return co_await answer;
}

} // namespace prylruntime
