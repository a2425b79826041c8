/*
 * Turns a ledger reply into journal state. admit checks the reply against the account and the
 * mutation it answers, records a completion for the journaled action it settles, and hands the
 * snapshot to materialize, which carries out the journal steps that completed actions call for. An
 * abort proof completes the abort's record, a result the record of the mutation itself. Each
 * journal write takes the scope and token of the newest snapshot and returns the next one, so
 * callers must go on with the snapshot they get back.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using pryltrade::ServiceLedgerTradeMutation;
using pryltradestorage::TradeJournalActionCompletion;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalActionRecord;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;
using FollowUpOutcome = pryltradestorage::TradeJournalActionOutcome;

namespace {

void requireJournaledAbort(bool condition)
{
    if (!condition)
        throw TradeRecoveryError(TradeRecoveryError::Case::localHistoryRequired);
}

// The first journaled action of `operationID`, or nothing.
const TradeJournalActionRecord* journaledAction(
    const TradeJournalSnapshot& snapshot, std::string_view operationID)
{
    const auto found = std::ranges::find_if(snapshot.actions,
        [&](const TradeJournalActionRecord& record) { return record.intent.operationID == operationID; });
    // The pointer reaches into snapshot.actions, so it must not be used once that snapshot has
    // been replaced.
    return found == snapshot.actions.end() ? nullptr : &*found;
}

// The completion that the ledger's abort proof gives the journaled abort of `target`; localHistoryRequired
// unless the journal holds that very abort and the proof names its target, scope and digest.
TradeJournalActionCompletion abortCompletion(const pryltrade::ServiceLedgerTradeAbort& proof,
    const ServiceLedgerTradeMutation& sent, const ServiceLedgerTradeMutation& target,
    const TradeJournalSnapshot& snapshot)
{
    // Looked up by the id in the proof, not by what was sent: a query for the target itself can
    // also be answered with the proof of an abort journaled earlier.
    const auto* record = journaledAction(snapshot, proof.abortOperationID);
    requireJournaledAbort(record != nullptr);
    const auto journaled = record->recoveredMutation();
    const auto* abort = std::get_if<ServiceLedgerTradeMutation::Abort>(&journaled.value());
    requireJournaledAbort(abort != nullptr && *abort->original == target);
    requireJournaledAbort(proof.scope == target.scope());
    requireJournaledAbort(proof.targetOperationID == target.operationID());
    requireJournaledAbort(proof.intentDigest == TradeRecoveryValidation::digest(target.canonicalBody()));
    // If an abort was sent, the proof must be for that one; another journaled abort of the same
    // target would pass the checks above.
    if (std::holds_alternative<ServiceLedgerTradeMutation::Abort>(sent.value()))
        TradeRecoveryValidation::require(sent.operationID() == proof.abortOperationID);
    return TradeJournalActionCompletion::make(
        *record->proven(), { FollowUpOutcome::Aborted { proof.targetOperationID, proof.intentDigest } });
}

} // namespace

TradeJournalSnapshot TradeRecoveryCoordinator::materialize(TradeJournalSnapshot snapshot)
{
    // Copied because the loop replaces snapshot, which would pull the records out from under the
    // iteration.
    const auto answered = snapshot.actions;
    for (const auto& record : answered) {
        if (!record.completion)
            continue;
        const auto& outcome = record.completion->outcome.value;
        // Read anew for each record, so a step taken for one record can open the way for the next.
        // The phase guards also pass over steps already done: at phase delivered, a Reserved
        // completion writes nothing, while a Delivered one records its receipt. Accepted and
        // Aborted completions have no step here.
        const auto phase = snapshot.phase;
        const auto& scope = snapshot.scope;
        if (const auto* reserved = std::get_if<FollowUpOutcome::Reserved>(&outcome)) {
            if (phase == TradeJournalPhase::reserved && !snapshot.requestID)
                snapshot = m_journal->noteRequest(reserved->requestID, scope, snapshot.token);
        } else if (std::holds_alternative<FollowUpOutcome::Cancelled>(outcome)) {
            if (phase == TradeJournalPhase::reserved || phase == TradeJournalPhase::requested)
                snapshot = m_journal->release(
                    pryltradestorage::TradeJournalReleaseReason::cancelled, scope, snapshot.token);
        } else if (const auto* delivered = std::get_if<FollowUpOutcome::Delivered>(&outcome)) {
            if (phase == TradeJournalPhase::delivered)
                snapshot = m_journal->recordServerSynchronizedSave(delivered->receipt, scope, snapshot.token);
        } else if (std::holds_alternative<FollowUpOutcome::Collected>(outcome)) {
            if (phase == TradeJournalPhase::synchronized)
                snapshot = m_journal->confirmCollected(scope, snapshot.token);
        }
    }
    return snapshot;
}

TradeJournalSnapshot TradeRecoveryCoordinator::admit(const pryltrade::ServiceLedgerTradeReply& reply,
    const TradeJournalActionIntent& sent, TradeJournalSnapshot snapshot,
    const SaveReconciliationAccount& account)
{
    TradeRecoveryValidation::require(reply.playerID == account.playerID
        && reply.credentialRevision == account.credentialRevision
        && reply.accountID == snapshot.scope.accountID);
    const auto sentMutation = snapshot.recoveredMutation(sent);
    const auto* abort = std::get_if<ServiceLedgerTradeMutation::Abort>(&sentMutation.value());
    // A reply to an abort is judged by the mutation it was meant to stop. If that mutation reached
    // the ledger first, the reply is its result and completes its record, not the abort's.
    const ServiceLedgerTradeMutation& target = abort ? *abort->original : sentMutation;

    if (const auto* proof = std::get_if<pryltrade::ServiceLedgerTradeAbort>(&reply.state)) {
        const auto completion = abortCompletion(*proof, sentMutation, target, snapshot);
        snapshot = m_journal->recordActionCompletion(completion, snapshot.scope, snapshot.token);
        return materialize(std::move(snapshot));
    }
    const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&reply.state);
    TradeRecoveryValidation::require(result != nullptr);
    const auto* record = journaledAction(snapshot, target.operationID());
    TradeRecoveryValidation::require(record != nullptr);
    // A matching operation id is not enough: the journaled action must also hold the same
    // persisted form as the mutation being settled.
    TradeRecoveryValidation::require(record->intent.persistenceData == target.persistenceData());
    auto outcome = TradeRecoveryValidation::outcome(*result, target, snapshot.scope);
    // A settlement takes only the very request it settles as the one a reserve created.
    if (m_settlement && std::holds_alternative<FollowUpOutcome::Reserved>(outcome.value)
        && result->request != m_settlement->request)
        throw TradeRecoveryError(TradeRecoveryError::Case::requestChanged);

    // Read now because the next statement moves outcome away.
    const bool accepted = std::holds_alternative<FollowUpOutcome::Accepted>(outcome.value);
    const auto completion = TradeJournalActionCompletion::make(*record->proven(), std::move(outcome));
    snapshot = m_journal->recordActionCompletion(completion, snapshot.scope, snapshot.token);
    // The completion is written first, so a stop between the two writes leaves an answered accept
    // without a debt; repaired then queries that operation and comes back here to add it. Testing
    // snapshot.debt keeps a reply admitted again from recording a second one.
    if (accepted && result->debt && !snapshot.debt) {
        const auto& debt = *result->debt;
        const auto journaled = pryltradestorage::TradeJournalDebt::make(debt.requestID, debt.tradeID,
            debt.incoming, debt.given, account.credentialRevision, debt.evolution);
        snapshot = m_journal->recordDebt(journaled, snapshot.scope, snapshot.token);
    }
    return materialize(std::move(snapshot));
}

} // namespace prylsavecoordinator
