/*
 * Cancels trade requests at the ledger, either for a journaled reservation or for a request that
 * has none. With a reservation, the cancel is journaled, sent, and its answer admitted to the
 * journal; a 409 answer leads to resolving the journaled operation instead. Without one, the reply
 * is checked here and the withdrawal is noted in memory, while a 409 is let pass. Other ledger
 * errors reach the caller in both cases.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

namespace prylsavecoordinator {
namespace {

// Whether the ledger answered that the cancel conflicts with what it holds.
bool cancelConflict(const pryltrade::ServiceLedgerTradeError& error)
{
    return error.errorCase() == pryltrade::ServiceLedgerTradeError::Case::httpStatus && error.code() == 409;
}

} // namespace

QCoro::Task<pryltradestorage::TradeJournalSnapshot> TradeRecoveryCoordinator::cancelRequest(
    pryltradestorage::TradeJournalSnapshot snapshot, pryltrade::ServiceLedgerTradeRequest request,
    pryltrade::ServiceSaveScope scope, SaveReconciliationAccount account, std::uint64_t epoch)
{
    check(epoch);
    assign(State::cancelling);
    // Assigning the state runs the change callback synchronously, and that may have retired this
    // operation, so the epoch is checked again.
    check(epoch);
    const auto operationID = m_ports.newOperationID();
    check(epoch);
    const auto intent = pryltradestorage::TradeJournalActionIntent::make(snapshot.scope,
        pryltrade::ServiceLedgerTradeMutation::Cancel { std::move(request), std::move(scope), operationID });
    // From here the snapshot carries the new token and the unanswered cancel, so a failed send
    // leaves an intent that can still be settled.
    snapshot = m_journal->prepareAction(intent, snapshot.scope, snapshot.token);
    co_await checkSettlementOwner(epoch);

    // A catch handler may not contain co_await, so the conflict is only noted there and resolved
    // after the handler has ended.
    bool conflict = false;
    try {
        const auto reply = co_await send(
            { pryltrade::ServiceLedgerTradeAction::Mutate { snapshot.recoveredMutation(intent) } }, epoch);
        // Admitted before the next ownership check, so an answer that arrived is recorded even if
        // the operation was retired during the wait.
        snapshot = admit(reply, intent, snapshot, account);
    } catch (const pryltrade::ServiceLedgerTradeError& error) {
        if (!cancelConflict(error))
            throw;
        conflict = true;
    }
    // The ledger holds something else under the request: what it did with the cancel is asked instead.
    if (conflict)
        snapshot = co_await resolve(intent, snapshot, account, epoch);
    co_await checkSettlementOwner(epoch);
    co_return pryltradestorage::TradeJournalSnapshot(snapshot);
}

QCoro::Task<> TradeRecoveryCoordinator::cancelUnaccountedRequest(pryltrade::ServiceLedgerTradeRequest request,
    SaveReconciliationAccount account, std::string ledgerAccount, std::uint64_t epoch)
{
    check(epoch);
    assign(State::cancelling);
    check(epoch);
    const auto operationID = m_ports.newOperationID();
    check(epoch);
    // These copies are taken before the request is moved into the cancel below.
    const std::string requestID = request.requestID;
    const pryltrade::ServiceSaveScope scope = request.from.scope;
    const std::string peer = request.to.scope.playerID;
    try {
        const auto reply = co_await send(
            { pryltrade::ServiceLedgerTradeAction::Mutate {
                pryltrade::ServiceLedgerTradeMutation::Cancel { std::move(request), scope, operationID } } },
            epoch);
        TradeRecoveryValidation::require(reply.playerID == account.playerID
            && reply.credentialRevision == account.credentialRevision && reply.accountID == ledgerAccount);
        const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&reply.state);
        TradeRecoveryValidation::require(result && result->kind == pryltrade::ServiceLedgerTradeKind::cancel
            && result->operationID == operationID && result->reference == requestID);
        // Reached only with a proven reply; a conflict jumps past it, so no withdrawal is reported
        // for a request that the ledger did not cancel.
        m_endedRequests.push_back({ peer, EndedTradeRequest::Ending::withdrawn, {}, {} });
    } catch (const pryltrade::ServiceLedgerTradeError& error) {
        if (!cancelConflict(error))
            throw;
    }
    check(epoch);
}

} // namespace prylsavecoordinator
