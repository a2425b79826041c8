/*
 * Settles a journaled mutation whose answer is missing, and finds the request that a reservation's
 * trade is about. resolve asks the ledger for the operation and admits the answer; if the ledger
 * does not hold it, an abort is journaled, sent and admitted instead. originalRequest looks in the
 * journal first where it can, and itself writes nothing there. Both are coroutines that use their
 * arguments after suspending, so they take them by value, and both repeat check(revision) before
 * returning a ledger answer.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradeMutation;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalSnapshot;

namespace {

// The ledger's answer to an operation query for an operation it does not hold.
bool operationNotHeld(const pryltrade::ServiceLedgerTradeError& error)
{
    return error.errorCase() == pryltrade::ServiceLedgerTradeError::Case::httpStatus && error.code() == 404;
}

// The journaled abort of `mutation` still waiting for its answer; a record that does not rebuild fails.
std::optional<TradeJournalActionIntent> pendingAbort(
    const TradeJournalSnapshot& snapshot, const ServiceLedgerTradeMutation& mutation)
{
    for (const auto& record : snapshot.actions) {
        const auto journaled = record.recoveredMutation();
        const auto* abort = std::get_if<ServiceLedgerTradeMutation::Abort>(&journaled.value());
        // Answered aborts are passed over. Finding a waiting one lets a repeated attempt send the
        // same operation id again instead of adding another abort.
        if (abort && *abort->original == mutation && !record.completion)
            return record.intent;
    }
    return std::nullopt;
}

// The request an accept or cancel carries; none for the other mutations.
std::optional<pryltrade::ServiceLedgerTradeRequest> carriedRequest(const ServiceLedgerTradeMutation& mutation)
{
    if (const auto* accept = std::get_if<ServiceLedgerTradeMutation::Accept>(&mutation.value()))
        return accept->request;
    if (const auto* cancel = std::get_if<ServiceLedgerTradeMutation::Cancel>(&mutation.value()))
        return cancel->request;
    return std::nullopt;
}

} // namespace

QCoro::Task<TradeJournalSnapshot> TradeRecoveryCoordinator::resolve(TradeJournalActionIntent intent,
    TradeJournalSnapshot snapshot, SaveReconciliationAccount account, std::uint64_t revision)
{
    const auto mutation = snapshot.recoveredMutation(intent);
    try {
        const auto reply = co_await send({ ServiceLedgerTradeAction::Operation { mutation } }, revision);
        auto admitted = admit(reply, intent, snapshot, account);
        check(revision);
        co_return admitted;
    } catch (const pryltrade::ServiceLedgerTradeError& error) {
        // Only a 404 counts as the operation not being held; a 500, say, leaves that open, so it
        // is passed on and nothing is aborted. The abort is sent after this handler because
        // co_await is not allowed inside one.
        if (!operationNotHeld(error))
            throw;
    }
    check(revision);

    // The ledger never saw the mutation: abort it so that it can never take effect later.
    auto abortIntent = pendingAbort(snapshot, mutation);
    if (!abortIntent) {
        const auto operationID = m_ports.newOperationID();
        check(revision);
        abortIntent = TradeJournalActionIntent::make(
            snapshot.scope, ServiceLedgerTradeMutation::abort(mutation, operationID));
        // Journaled before it is sent, so an interruption in between leaves a record that
        // pendingAbort can find. The returned snapshot must replace the old one: the send below
        // rebuilds the abort from it, and abortCompletion accepts a proof only for an abort it
        // holds.
        snapshot = m_journal->prepareAction(*abortIntent, snapshot.scope, snapshot.token);
        check(revision);
    }
    // What is sent is what the journal holds.
    const auto reply = co_await send(
        { ServiceLedgerTradeAction::Mutate { snapshot.recoveredMutation(*abortIntent) } }, revision);
    // The answer may be the abort's proof or, if the mutation arrived after the query, that
    // mutation's result; admit takes either.
    auto admitted = admit(reply, *abortIntent, snapshot, account);
    check(revision);
    co_return admitted;
}

QCoro::Task<pryltrade::ServiceLedgerTradeRequest> TradeRecoveryCoordinator::originalRequest(
    TradeJournalSnapshot snapshot, SaveReconciliationAccount account, std::uint64_t revision)
{
    const auto& actions = snapshot.actions;
    // The newest accept or cancel carries the whole request, so no ledger call is needed. Without
    // one, the search goes on to the reserve below.
    if (snapshot.intent.intentCase == pryltradestorage::TradeJournalIntent::Case::accept) {
        for (auto record = actions.rbegin(); record != actions.rend(); ++record) {
            if (auto request = carriedRequest(record->recoveredMutation()))
                co_return *request;
        }
    }
    const auto reserve = std::find_if(actions.rbegin(), actions.rend(), [](const auto& record) {
        return record.intent.action == pryltradestorage::TradeJournalAction::reserve && record.completion;
    });
    if (reserve == actions.rend())
        throw TradeRecoveryError(TradeRecoveryError::Case::localHistoryRequired);
    const auto mutation = reserve->recoveredMutation();
    const auto reply = co_await send({ ServiceLedgerTradeAction::Operation { mutation } }, revision);
    // This reply does not pass through admit, so the same account checks are made here.
    TradeRecoveryValidation::require(reply.playerID == account.playerID
        && reply.credentialRevision == account.credentialRevision
        && reply.accountID == snapshot.scope.accountID);
    const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&reply.state);
    TradeRecoveryValidation::require(result != nullptr && result->request.has_value());
    // Called for its checks alone; the outcome it returns is dropped.
    TradeRecoveryValidation::outcome(*result, mutation, snapshot.scope);
    check(revision);
    co_return pryltrade::ServiceLedgerTradeRequest(*result->request);
}

} // namespace prylsavecoordinator
