/*
 * Carries out one pump command against the session coordinator, the recovery store and the driver
 * owner, and reports how it ended. The outer coroutine checks for an early stop, awaits the inner
 * one, and turns whatever that throws into a failure code. The inner one picks the steps by
 * command kind and builds its result from the state left after them. The mailbox receives either a
 * result or a failure, under the id of the command.
 */
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpDispatch.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeCheckpointRecovery.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpDriverOwner.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpMailbox.hpp"

namespace prylfeatures {
namespace {

using CommandKind = NuzlockePumpCommand::Kind;

// The common ending of the kinds that leave the service's snapshot: the run state (the snapshot's own when
// `fromSnapshot`, else the session's with its binding) and the snapshot's counters and flags.
NuzlockePumpResult snapshotCompletion(
    const NuzlockeServerSnapshot& snapshot, const NuzlockeSessionCoordinator& coordinator, bool fromSnapshot)
{
    // Fields not set here stay empty. With the state taken from the snapshot the coordinator is
    // not asked at all, so this form also works when no session is open; the binding is then left
    // out.
    NuzlockePumpResult result;
    if (fromSnapshot) {
        result.state = NuzlockeRunState::fromServer(snapshot);
    } else {
        result.state = coordinator.currentState();
        result.binding = coordinator.binding();
    }
    result.saveRevision = snapshot.saveRevision;
    result.serverSequence = snapshot.sequence;
    result.reconciledSequence = snapshot.reconciledSequence;
    result.terminal = snapshot.terminal;
    result.pendingCleanup = snapshot.pendingCleanup;
    return result;
}

// The run state and the pending recovery record after a step on the store.
NuzlockePumpResult stateAndRecovery(
    const NuzlockeSessionCoordinator& coordinator, const NuzlockeRecoveryStore& recovery)
{
    NuzlockePumpResult result;
    result.state = coordinator.currentState();
    result.recovery = recovery.current();
    return result;
}

NuzlockePumpResult stateOnly(const NuzlockeSessionCoordinator& coordinator)
{
    NuzlockePumpResult result;
    result.state = coordinator.currentState();
    return result;
}

// The job is taken by value, so it lives in the coroutine frame and the references below stay
// valid across each co_await.
QCoro::Task<NuzlockePumpResult> performPumpCommand(NuzlockePumpJob job)
{
    const NuzlockePumpCommand& command = job.command;
    NuzlockeSessionCoordinator& coordinator = *job.coordinator;
    NuzlockeRecoveryStore& recovery = *job.recovery;
    switch (command.kind) {
    case CommandKind::open:
        co_return snapshotCompletion(co_await coordinator.openSession(), coordinator, false);
    case CommandKind::flush:
        co_return snapshotCompletion(co_await coordinator.flush(), coordinator, false);
    case CommandKind::reconcile: {
        // The service is asked first, because the pending record is accepted with the save
        // revision and sequence that its snapshot returns. Without a pending record the receipt
        // fields are not looked at, and a command that lacks them still succeeds.
        const NuzlockeServerSnapshot snapshot = co_await coordinator.reconcileAcceptedSave(*command.revision);
        if (const std::optional<NuzlockeRecoveryRecord> record = recovery.current()) {
            requirePump(command.receiptDigest && command.receiptOperation);
            recovery.accept(record->checkpointSHA256, snapshot.saveRevision, snapshot.sequence,
                *command.receiptDigest, *command.receiptOperation);
        }
        co_return snapshotCompletion(snapshot, coordinator, false);
    }
    case CommandKind::close:
        // The state comes from the returned snapshot, since the coordinator has no run state to
        // give without an open session.
        co_return snapshotCompletion(co_await coordinator.closeSession(), coordinator, true);
    case CommandKind::state:
        co_return stateOnly(coordinator);
    case CommandKind::seed: {
        NuzlockePumpResult result;
        result.binding = coordinator.binding();
        // Computed from the binding just stored in the result, without awaiting the service.
        result.seed = result.binding->seed(*command.rom);
        co_return result;
    }
    case CommandKind::replayColdEncounters:
        co_return snapshotCompletion(
            co_await coordinator.replayColdReplacementEncounters(*command.rom), coordinator, false);
    // The same reconciliation as above, but a pending recovery record is neither read nor
    // accepted.
    case CommandKind::verifyRecovery:
        co_return snapshotCompletion(
            co_await coordinator.reconcileAcceptedSave(*command.revision), coordinator, false);
    case CommandKind::prepareAcquisitions: {
        const bool required = job.driver->acquisitions(command, coordinator, recovery);
        // Read after the driver owner's step, so a record it has just prepared is already part of
        // the result.
        NuzlockePumpResult result = stateAndRecovery(coordinator, recovery);
        result.acquisitionRequired = required;
        co_return result;
    }
    case CommandKind::openRecovery: {
        const NuzlockeServerSnapshot snapshot = co_await coordinator.openRecoverySession();
        // A snapshot without a session supplies the run state itself; with one, the state and
        // binding come from the coordinator.
        co_return snapshotCompletion(snapshot, coordinator, !snapshot.session);
    }
    case CommandKind::recoveryState: {
        NuzlockePumpResult result;
        try {
            result.state = coordinator.currentState();
        } catch (...) {
            // Without an open session there is no run state to show; the record alone is the answer.
        }
        result.recovery = recovery.current();
        co_return result;
    }
    case CommandKind::projectRecovery:
        co_await NuzlockeCheckpointRecovery::project(*command.recovered, coordinator, recovery);
        co_return stateAndRecovery(coordinator, recovery);
    case CommandKind::sealRecovery: {
        const std::optional<NuzlockeRecoveryRecord> record = recovery.current();
        // All three checks come before the seal, so a refused command leaves the store unchanged.
        // The digest is compared only after its presence is established, and it must be the hash
        // of the very image that the command carries.
        requirePump(record.has_value());
        requirePump(command.receiptOperation && command.receiptDigest);
        requirePump(*command.receiptDigest == NuzlockeRecoveryStore::hash(command.recovered->image));
        recovery.seal(
            record->checkpointSHA256, *command.recovered, *command.receiptOperation, *command.sealedRequest);
        co_return stateAndRecovery(coordinator, recovery);
    }
    case CommandKind::attachDriver:
        // The shared pointers themselves are handed over, because the driver outlives this job and
        // goes on using both components.
        job.driver->attach(command, job.coordinator, job.recovery);
        co_return stateOnly(coordinator);
    case CommandKind::prepareColdOwner:
        co_await job.driver->prepare(*command.revision);
        co_return stateOnly(coordinator);
    case CommandKind::processNative: {
        const NuzlockeNativeDecision decision = co_await job.driver->process(
            *command.event, *command.revision, command.checkpoint, command.authorization);
        NuzlockePumpResult result = stateOnly(coordinator);
        result.nativeDecision = NuzlockePumpNativeDecision {
            .captureAllowed = decision.captureAllowed,
            .requestSave = decision.requestSave,
            .runEnded = decision.runEnded,
        };
        co_return result;
    }
    // Because of this label the compiler does not report a kind that lacks a case; such a command
    // fails here at run time.
    default:
        throw NuzlockePumpFailure(NuzlockePumpFailure::Case::invalidCommand);
    }
}

} // namespace

QCoro::Task<> runNuzlockePumpJob(NuzlockePumpJob job, std::stop_token stop)
{
    // Copied out before the job is moved into the inner coroutine, as both are needed afterwards
    // to record the outcome.
    const std::shared_ptr<NuzlockePumpMailbox> mailbox = job.mailbox;
    const std::string id = job.command.id;
    std::optional<NuzlockePumpResult> result;
    std::optional<NuzlockePumpFailure::Case> failure;
    // Tested once, before any step. A cancellation that arrives later shows up through the
    // mailbox, which records it in place of the result.
    if (stop.stop_requested()) {
        failure = NuzlockePumpFailure::Case::cancelled;
    } else {
        try {
            result = co_await performPumpCommand(std::move(job));
        } catch (...) {
            failure = nuzlockePumpFailureOf(std::current_exception());
        }
    }
    // Outside the try block, so that success, failure and early stop all meet here with exactly
    // one of the two values set.
    mailbox->finish(id, std::move(result), failure);
}

} // namespace prylfeatures
