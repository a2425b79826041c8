/*
 * Decides whether a journal snapshot belongs to the request being settled and is still early
 * enough to withdraw. settlementSnapshots picks the one snapshot of the account or player, and
 * matchSettlement compares it with the request: scope, baseline, offer, intent and then each
 * journaled action. unresolved finds the next action that still lacks an answer. Two errors keep
 * the causes apart: requestChanged for a snapshot of something else, recoveryRequired for a trade
 * that has gone too far.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using pryltrade::ServiceLedgerTradeMutation;
using pryltradestorage::TradeJournalActionOutcome;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;

namespace {

void requireSameRequest(bool condition)
{
    if (!condition)
        throw TradeRecoveryError(TradeRecoveryError::Case::requestChanged);
}

void requireRequestStage(bool condition)
{
    if (!condition)
        throw TradeRecoveryError(TradeRecoveryError::Case::recoveryRequired);
}

// That a journaled mutation was made for `expected` from the side of `own`.
void matchSettlementMutation(const ServiceLedgerTradeMutation& mutation,
    const pryltrade::ServiceLedgerTradeRequest& expected, const pryltrade::ServiceSaveReceipt& own)
{
    // The scope is tested before the kind, so an action from another save fails as requestChanged
    // whatever it is.
    requireSameRequest(mutation.scope() == own.scope);
    const auto& value = mutation.value();
    if (const auto* reserve = std::get_if<ServiceLedgerTradeMutation::Reserve>(&value)) {
        // A reserve is made by the sender only, so one found in the receiver's journal cannot
        // belong to this request.
        requireSameRequest(own == expected.from);
        requireSameRequest(reserve->evolution.has_value() == expected.evolutionPolicy.has_value());
        requireSameRequest(!expected.evolutionPolicy
            || expected.evolutionPolicy == pryltrade::ServiceTradeEvolutionAuthorization::policy);
        // request reports a mismatch as invalidReply, but here the journal is being compared and
        // not a reply, so the error is turned into requestChanged.
        try {
            TradeRecoveryValidation::request(expected, reserve->quote);
        } catch (const TradeRecoveryError&) {
            throw TradeRecoveryError(TradeRecoveryError::Case::requestChanged);
        }
    } else if (const auto* accept = std::get_if<ServiceLedgerTradeMutation::Accept>(&value)) {
        requireSameRequest(accept->request == expected);
    } else if (const auto* cancel = std::get_if<ServiceLedgerTradeMutation::Cancel>(&value)) {
        requireSameRequest(cancel->request == expected);
    } else if (const auto* abort = std::get_if<ServiceLedgerTradeMutation::Abort>(&value)) {
        // An abort is judged by the mutation it aborts. An abort of a cancel passes if that cancel
        // names the request, while an abort of a delivery ends in recoveryRequired.
        matchSettlementMutation(*abort->original, expected, own);
    } else {
        // A settlement never covers a trade that reached delivery.
        requireRequestStage(false);
    }
}

// The request id a reserved, accepted or cancelled answer names; none for the other answers.
const std::string* answeredRequestID(const TradeJournalActionOutcome& outcome)
{
    // The pointer leads into `outcome`, so it may be used only while that outcome lives.
    if (const auto* reserved = std::get_if<TradeJournalActionOutcome::Reserved>(&outcome.value))
        return &reserved->requestID;
    if (const auto* accepted = std::get_if<TradeJournalActionOutcome::Accepted>(&outcome.value))
        return &accepted->requestID;
    if (const auto* cancelled = std::get_if<TradeJournalActionOutcome::Cancelled>(&outcome.value))
        return &cancelled->requestID;
    return nullptr;
}

} // namespace

// Returns the first open action in journal order, or nothing when all are settled.
std::optional<pryltradestorage::TradeJournalActionIntent> TradeRecoveryCoordinator::unresolved(
    const TradeJournalSnapshot& snapshot)
{
    for (const auto& record : snapshot.actions) {
        // An answer or a proof of abort closes an action, so neither kind is sent to resolve
        // again.
        if (record.completion || snapshot.hasAbortProof(record.intent.operationID))
            continue;
        // An open abort is passed over and the search goes on, so aborts alone leave the result
        // empty.
        if (!std::holds_alternative<ServiceLedgerTradeMutation::Abort>(record.recoveredMutation().value()))
            return record.intent;
    }
    return std::nullopt;
}

std::vector<TradeJournalSnapshot> TradeRecoveryCoordinator::settlementSnapshots(
    const std::vector<TradeJournalSnapshot>& snapshots, const pryltrade::ServiceLedgerTradeRequest& expected,
    const pryltrade::ServiceSaveReceipt& own, const SaveReconciliationAccount& account)
{
    std::vector<TradeJournalSnapshot> kept;
    std::ranges::copy_if(snapshots, std::back_inserter(kept), [&](const TradeJournalSnapshot& snapshot) {
        const auto& scope = snapshot.scope;
        // Either the account or the player is enough to be picked. matchSettlement then demands
        // the full scope, so a snapshot that agrees in just one of them raises an error instead of
        // being overlooked.
        return scope.origin == account.origin && scope.pathPrefix == account.pathPrefix
            && (scope.accountID == own.scope.accountID || scope.playerID == account.playerID);
    });
    // Two candidates would leave it open which one to settle, so this is refused rather than
    // taking the first.
    requireSameRequest(kept.size() <= 1);
    if (!kept.empty())
        matchSettlement(kept.front(), expected, own);
    return kept;
}

void TradeRecoveryCoordinator::matchSettlement(const TradeJournalSnapshot& snapshot,
    const pryltrade::ServiceLedgerTradeRequest& expected, const pryltrade::ServiceSaveReceipt& own)
{
    requireSameRequest(TradeRecoveryValidation::scope(own, snapshot.scope));
    // The receipt is converted to the journal's own form first, because the baseline keeps its
    // server save in that form.
    requireSameRequest(
        pryltradestorage::TradeServerSaveReceipt::make(snapshot.scope, own) == snapshot.baseline.serverSave);
    // The id may still be missing, as when the reserve has no recorded answer; once present it
    // must agree.
    requireSameRequest(!snapshot.requestID || snapshot.requestID == expected.requestID);
    const bool sender = own == expected.from;
    const auto& given = sender ? expected.fromGiven : expected.toGiven;
    requireSameRequest(std::ranges::equal(snapshot.baseline.offered, given.bytes()));
    const auto& intent = snapshot.intent;
    // A request intent belongs to the sender and names the peer and the wanted slot, with no
    // request id to compare. The other intent belongs to the receiver and must name the request
    // id.
    if (intent.intentCase == pryltradestorage::TradeJournalIntent::Case::request)
        requireSameRequest(
            sender && intent.peer == expected.to.scope.playerID && intent.wantSlot == expected.toSlot);
    else
        requireSameRequest(own == expected.to && intent.peer == expected.from.scope.playerID
            && intent.requestID == expected.requestID);

    for (const auto& record : snapshot.actions) {
        matchSettlementMutation(record.recoveredMutation(), expected, own);
        if (!record.completion)
            continue;
        // Reserved, accepted and cancelled answers must name this request. Null means the answer
        // carries no request id, so there is nothing to compare.
        if (const auto* requestID = answeredRequestID(record.completion->outcome))
            requireSameRequest(*requestID == expected.requestID);
    }

    // The stage is examined after scope, baseline and intent, so a snapshot that differs in those
    // is reported as requestChanged even if it also holds a debt.
    requireRequestStage(!snapshot.debt);
    requireRequestStage(!snapshot.plan);
    requireRequestStage(!snapshot.deliveredSave);
    requireRequestStage(!snapshot.deliveredServerSave);
    // An accepted answer alone is enough to refuse, even when the snapshot has no debt recorded
    // yet.
    requireRequestStage(std::ranges::none_of(snapshot.actions, [](const auto& record) {
        return record.completion
            && std::holds_alternative<TradeJournalActionOutcome::Accepted>(record.completion->outcome.value);
    }));
    // Released is allowed because settle matches the snapshot again after its own release and then
    // uses that phase to finish.
    requireRequestStage(snapshot.phase == TradeJournalPhase::reserved
        || snapshot.phase == TradeJournalPhase::requested || snapshot.phase == TradeJournalPhase::released);
}

} // namespace prylsavecoordinator
