/*
 * Turns the trainer identity, cheat and migration obedience calls into mailbox requests, each
 * completing once its answer arrives. Calls that return a status or receipt go through
 * requestResult, whose template body comes from EmulatorSessionRequest.hpp; the others use
 * request() and drop the answer's value. Nothing is checked here before sending.
 */
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/EmulatorSessionRequest.hpp"

namespace prylruntime {

namespace op = sessionoperation;

QCoro::Task<> EmulatorSession::armTrainerIdentity(CanonicalTrainerIdentity identity, Reservation reservation)
{
    // The moves empty only this call's own parameters, so a caller that passed a copy of its
    // reservation still holds it while it polls trainerIdentityStatus.
    auto answer = request(op::ArmTrainerIdentity { std::move(identity), std::move(reservation) });
    co_await answer;
}

QCoro::Task<TrainerIdentityInitializationStatus> EmulatorSession::trainerIdentityStatus(
    Reservation reservation)
{
    auto answer = requestResult<TrainerIdentityInitializationStatus>(
        op::TrainerIdentityStatus { std::move(reservation) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::cancelTrainerIdentity(Reservation reservation)
{
    auto answer = request(op::CancelTrainerIdentity { std::move(reservation) });
    co_await answer;
}

QCoro::Task<CheatInstallationReceipt> EmulatorSession::replaceCheats(
    CheatCodeProgram program, std::shared_ptr<CheatExecutionPermit> permit, Reservation reservation)
{
    auto answer = requestResult<CheatInstallationReceipt>(
        op::ReplaceCheats { std::move(program), std::move(permit), std::move(reservation) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::clearCheats(Reservation reservation)
{
    auto answer = request(op::ClearCheats { std::move(reservation) });
    co_await answer;
}

QCoro::Task<> EmulatorSession::applyMigrationObedience(MigrationObediencePolicy policy)
{
    auto answer = request(op::ApplyMigrationObedience { std::move(policy) });
    co_await answer;
}

QCoro::Task<> EmulatorSession::retireMigrationObedience(MigrationObediencePolicy policy)
{
    auto answer = request(op::RetireMigrationObedience { std::move(policy) });
    co_await answer;
}

QCoro::Task<MigrationObedienceStatus> EmulatorSession::migrationObedienceStatus()
{
    // Two types share this name: the unqualified one is the answer, the one under `op::` is the
    // request.
    auto answer = requestResult<MigrationObedienceStatus>(op::MigrationObedienceStatus {});
    co_return co_await answer;
}

} // namespace prylruntime
