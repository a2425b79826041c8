/*
 * Makes the journal reservation a trade runs under and records the ledger's answer to the action
 * sent for it. reserveLocal() replaces an earlier snapshot directly when the server save has moved
 * on; otherwise it first has the ledger confirm how the earlier trade ended. complete() validates
 * an answer, stores it as a completion and then advances the journal according to the outcome.
 * Each journal write passes the token of the snapshot it builds on, so the order of the writes
 * matters.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

#include "Platform/DurableFile.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using pryltrade::ServiceLedgerTradeMutation;
using pryltradestorage::TradeJournalAction;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalReleaseReason;
using pryltradestorage::TradeJournalSnapshot;
using Outcome = pryltradestorage::TradeJournalActionOutcome;

namespace {

// The server save a reservation's trade ended on.
const pryltradestorage::TradeServerSaveReceipt& endHead(const TradeJournalSnapshot& snapshot)
{
    // A delivered save replaces the baseline's: with baseline A and delivery B the trade ended on
    // B, and without a delivery it ended on A.
    return snapshot.deliveredServerSave ? *snapshot.deliveredServerSave : snapshot.baseline.serverSave;
}

// The action whose recorded answer proves how the previous trade ended; recoveryRequired when its end does
// not let a new trade start on the same server save.
TradeJournalAction endingAction(const TradeJournalSnapshot& prior)
{
    if (prior.phase == TradeJournalPhase::collected)
        return TradeJournalAction::collect;
    if (prior.phase == TradeJournalPhase::released
        && prior.releaseReason == TradeJournalReleaseReason::cancelled)
        return TradeJournalAction::cancel;
    if (prior.phase == TradeJournalPhase::released
        && prior.releaseReason == TradeJournalReleaseReason::aborted)
        return TradeJournalAction::abort;
    // Open phases and other release reasons end here, because they offer no recorded answer to
    // prove the end with.
    throw TradeRequestError(TradeRequestError::Case::recoveryRequired);
}

// The newest record of `action`, which must have its answer recorded.
const pryltradestorage::TradeJournalActionRecord& endingRecord(
    const TradeJournalSnapshot& prior, TradeJournalAction action)
{
    // The search runs backwards and stops at the newest match. If an answered cancel is followed
    // by an unanswered one, the unanswered one is found and refused, rather than the older answer
    // being used.
    auto found = std::find_if(prior.actions.rbegin(), prior.actions.rend(),
        [&](const auto& record) { return record.intent.action == action; });
    if (found == prior.actions.rend() || !found->completion)
        throw TradeRequestError(TradeRequestError::Case::recoveryRequired);
    return *found;
}

// invalidReply unless the ledger's answer to `sent` reproduces the recorded `completion`.
void requireRecordedEnd(const pryltrade::ServiceLedgerTradeReply& reply,
    const ServiceLedgerTradeMutation& sent, const pryltradestorage::TradeJournalActionCompletion& completion,
    const pryltradestorage::TradeJournalScope& scope, const SaveReconciliationAccount& account)
{
    requireReply(reply.accountID == scope.accountID && reply.playerID == account.playerID
        && reply.credentialRevision == account.credentialRevision);
    if (completion.action != TradeJournalAction::abort) {
        const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&reply.state);
        requireReply(result != nullptr);
        // The fresh answer goes through the same validation that complete() uses, so equal
        // outcomes mean the ledger still tells the same story as the journal.
        requireReply(TradeRecoveryValidation::outcome(*result, sent, scope) == completion.outcome);
        return;
    }
    // An abort is answered with a proof instead of a result, so its parts are compared one by one
    // with the mutation that was sent and with the original mutation it aborted.
    const auto* proof = std::get_if<pryltrade::ServiceLedgerTradeAbort>(&reply.state);
    const auto* abort = std::get_if<ServiceLedgerTradeMutation::Abort>(&sent.value());
    requireReply(proof != nullptr && abort != nullptr);
    const auto& original = *abort->original;
    requireReply(proof->scope == original.scope());
    requireReply(proof->abortOperationID == sent.operationID());
    requireReply(proof->targetOperationID == original.operationID());
    // Binds the proof to the content of the original mutation, not just to its operation id.
    requireReply(proof->intentDigest == TradeRecoveryValidation::digest(original.canonicalBody()));
    requireReply(
        Outcome { Outcome::Aborted { proof->targetOperationID, proof->intentDigest } } == completion.outcome);
}

} // namespace

QCoro::Task<TradeJournalSnapshot> TradeRequestCoordinator::reserveLocal(TradeRequestBaseline baseline,
    pryltrade::PartyMon offered, pryltradestorage::TradeJournalIntent intent,
    std::optional<TradeJournalSnapshot> prior, std::uint64_t revision, bool lease)
{
    const auto scope = baseline.scope();
    const auto reservationID = m_ports.newReservationID();
    check(revision, baseline.account());
    const auto head = pryltradestorage::TradeServerSaveReceipt::make(scope, baseline.head());
    // If the earlier trade ended on save B and the new baseline is at C, the old snapshot is
    // simply replaced by its token. If the baseline is still at B, the save alone cannot show that
    // the earlier trade is over, and the steps below have to prove it.
    if (!prior || endHead(*prior) != head) {
        std::optional<pryltradestorage::TradeJournalToken> replacing;
        if (prior)
            replacing = prior->token;
        co_return m_journal->reserve(
            scope, reservationID, intent, baseline.journalBaseline(offered), replacing);
    }

    const auto action = endingAction(*prior);
    const auto& record = endingRecord(*prior, action);
    const auto completion = *record.completion;
    // The mutation is rebuilt from the journal record, so the ledger is asked about the very
    // operation whose answer was stored.
    const auto sent = record.recoveredMutation();
    const auto reply
        = co_await m_ports.trade({ pryltrade::ServiceLedgerTradeAction::Operation { sent } }, std::nullopt);
    // The game may have moved on during the wait, so the baseline is proved again before its
    // bytes, digest and party go into the new reservation.
    co_await checkBaseline(baseline, revision, lease, std::nullopt);
    requireRecordedEnd(reply, sent, completion, scope, baseline.account());

    const auto reconciliationID = platform::randomUuid();
    const auto& saveBytes = baseline.saveBytes();
    const auto& storageDigest = baseline.storageDigest();
    const auto& party = baseline.party();
    switch (action) {
    case TradeJournalAction::collect:
        co_return m_journal->reserveAfterCollected(scope, reservationID, intent, saveBytes, storageDigest,
            party, offered, { completion, head, reconciliationID }, prior->token);
    case TradeJournalAction::cancel:
        co_return m_journal->reserveAfterCancelled(scope, reservationID, intent, saveBytes, storageDigest,
            party, offered, { completion, head, reconciliationID }, prior->token);
    // This is the abort case, as endingAction() returns only collect, cancel or abort.
    default:
        co_return m_journal->reserveAfterAborted(scope, reservationID, intent, saveBytes, storageDigest,
            party, offered, { completion, head, reconciliationID }, prior->token);
    }
}

TradeJournalSnapshot TradeRequestCoordinator::complete(const pryltrade::ServiceLedgerTradeReply& reply,
    const pryltradestorage::TradeJournalActionIntent& intent, const TradeJournalSnapshot& snapshot,
    const SaveReconciliationAccount& account)
{
    const auto& scope = snapshot.scope;
    requireReply(reply.playerID == account.playerID && reply.credentialRevision == account.credentialRevision
        && reply.accountID == scope.accountID);
    const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&reply.state);
    requireReply(result != nullptr);
    // The outcome is judged against the mutation held in the journal snapshot, which ties the
    // completion to what was prepared before sending.
    const auto proven = snapshot.proven(intent);
    auto outcome = TradeRecoveryValidation::outcome(*result, proven->checked.mutation, scope);
    const auto completion = pryltradestorage::TradeJournalActionCompletion::make(*proven, outcome);
    // The completion is stored before the follow-up write, so the answer is kept even if that
    // write fails. The follow-up has to use answered.token, since the snapshot's own token belongs
    // to the state before this write.
    const auto answered = m_journal->recordActionCompletion(completion, scope, snapshot.token);
    if (const auto* reserved = std::get_if<Outcome::Reserved>(&outcome.value))
        return m_journal->noteRequest(reserved->requestID, scope, answered.token);
    // The debt is taken from the result and stored with the reply's credential revision. An
    // Accepted outcome without a debt does not enter here and ends as invalidReply.
    if (std::holds_alternative<Outcome::Accepted>(outcome.value) && result->debt) {
        const auto& debt = *result->debt;
        auto record = pryltradestorage::TradeJournalDebt::make(debt.requestID, debt.tradeID, debt.incoming,
            debt.given, reply.credentialRevision, debt.evolution);
        return m_journal->recordDebt(record, scope, answered.token);
    }
    // The release reason stored here is what endingAction() later reads to allow a new reservation
    // on the same server save.
    if (std::holds_alternative<Outcome::Cancelled>(outcome.value))
        return m_journal->release(TradeJournalReleaseReason::cancelled, scope, answered.token);
    throw TradeRequestError(TradeRequestError::Case::invalidReply);
}

} // namespace prylsavecoordinator
