/*
 * Withdraws an open trade request until neither the ledger nor the journal holds it as unfinished.
 * settleRequest sets the request budget and runs settle inside operate. settle loops:
 * settledUpToDate brings the journal snapshot up to date, the ledger is asked for pending work,
 * and settleOnce releases or cancels what remains. The loop ends when the ledger reports nothing
 * pending and the snapshot is absent or released. Owner and epoch are tested again around the
 * waits, and a request that has turned into other work ends with an error.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/recovery/UnappliedReservation.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradeMutation;
using pryltrade::ServiceLedgerTradeRequest;
using pryltradestorage::TradeJournalSnapshot;
using RecoverySettlementCase = TradeRecoveryError::Case;

namespace {

constexpr int maximumSettlementPasses = 16;

void requireSettledRequest(bool condition)
{
    if (!condition)
        throw TradeRecoveryError(RecoverySettlementCase::requestChanged);
}

// Whether the ledger still reports the settled request as the player's pending work; the reply must be the
// account's, and any other pending work ends the settlement.
bool settledRequestPending(const pryltrade::ServiceLedgerTradeReply& reply,
    const ServiceLedgerTradeRequest& expected, const pryltrade::ServiceSaveReceipt& own,
    const SaveReconciliationAccount& account)
{
    TradeRecoveryValidation::require(reply.playerID == account.playerID
        && reply.credentialRevision == account.credentialRevision && reply.accountID == own.scope.accountID);
    const auto* work = std::get_if<pryltrade::ServiceLedgerTradeReply::Work>(&reply.state);
    TradeRecoveryValidation::require(work != nullptr);
    // No work at all is the normal end of a settlement, so it is an answer and not an error.
    if (!work->work)
        return false;
    // Work of another kind, such as a trade past the request stage, cannot be withdrawn here and
    // needs recovery.
    const auto* pending = std::get_if<pryltrade::ServiceLedgerTradeWork::Request>(&work->work->value);
    if (!pending)
        throw TradeRecoveryError(RecoverySettlementCase::recoveryRequired);
    // An outgoing request was made by this player, whose save is then `from`; otherwise it is
    // `to`.
    const auto& side = pending->direction == pryltrade::ServiceLedgerTradeDirection::outgoing
        ? pending->request.from
        : pending->request.to;
    requireSettledRequest(pending->request == expected && side == own);
    return true;
}

} // namespace

QCoro::Task<void> TradeRecoveryCoordinator::settleRequest(ServiceLedgerTradeRequest request,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, int maximumRequests,
    std::stop_token cancellation)
{
    // Values from 1 to 64 pass; 0 and 65 are refused before the operation starts.
    if (maximumRequests < 1 || maximumRequests > 64)
        throw TradeRecoveryError(RecoverySettlementCase::budgetExceeded);
    // The lambda refers to this coroutine's parameters, which stay alive in its frame while
    // operate is awaited.
    co_await operate(maximumRequests, std::move(cancellation), Settlement { request, selection, account },
        [&](std::uint64_t epoch) { return settle(request, selection, account, epoch); });
}

QCoro::Task<void> TradeRecoveryCoordinator::settle(ServiceLedgerTradeRequest expected,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch)
{
    const bool sender = account.playerID == expected.from.scope.playerID;
    const pryltrade::ServiceSaveReceipt own = sender ? expected.from : expected.to;
    // Refuses a player who is neither side. Without it such a player would be treated as the
    // receiver, because `own` falls back to expected.to.
    requireSettledRequest(sender || account.playerID == expected.to.scope.playerID);
    requireSettledRequest(own.scope.romSHA1 == selection.romSHA1);
    // The side is chosen by player id alone, so a request with the same player on both sides would
    // have no clear side.
    requireSettledRequest(expected.from.scope.playerID != expected.to.scope.playerID);
    requireSettledRequest(expected.from.scope.accountID != expected.to.scope.accountID);
    requireSettledRequest(
        pryltrade::ServiceLedgerTradeROMs::pairable(expected.from.scope.romSHA1, expected.to.scope.romSHA1));
    // A request the journal could not hold as a cancel is refused before anything is read or asked.
    ServiceLedgerTradeMutation(
        ServiceLedgerTradeMutation::Cancel { expected, own.scope, std::string(32, '0') })
        .canonicalBody();

    co_await checkSettlementOwner(epoch);
    check(epoch);
    assign(State::resolving);
    check(epoch);
    const auto active = m_journal->inspectActiveRecovery();
    co_await checkSettlementOwner(epoch);
    const auto first = co_await send({ ServiceLedgerTradeAction::Work {} }, epoch);
    co_await checkSettlementOwner(epoch);
    // The result is ignored on purpose: the call is made for its errors, so foreign or changed
    // work stops the settlement before a journal action is resolved.
    settledRequestPending(first, expected, own, account);

    std::optional<TradeJournalSnapshot> settled;
    // Having no matching snapshot is allowed here. It becomes an error below only if the ledger
    // still holds the request.
    if (auto claimed = settlementSnapshots(active, expected, own, account); !claimed.empty())
        settled = std::move(claimed.front());
    for (int pass = 1;; ++pass) {
        if (settled)
            settled = co_await settledUpToDate(*settled, expected, own, account, epoch);
        // Asked after the journal was brought up to date, because resolving an action can change
        // what the ledger has pending.
        const auto reply = co_await send({ ServiceLedgerTradeAction::Work {} }, epoch);
        co_await checkSettlementOwner(epoch);
        const bool pending = settledRequestPending(reply, expected, own, account);

        // Pending without a snapshot means this journal lacks the history to cancel; pending with
        // a released one means the two disagree. Only when nothing is pending can the settlement
        // finish.
        if (!settled || settled->phase == pryltradestorage::TradeJournalPhase::released) {
            if (pending)
                throw TradeRecoveryError(settled ? RecoverySettlementCase::requestChanged
                                                 : RecoverySettlementCase::localHistoryRequired);
            // The journal is read afresh because `active` dates from before the waits. A snapshot
            // for this account or player that is active by now prevents the clear state.
            const auto fresh = m_journal->inspectActiveRecovery();
            co_await checkSettlementOwner(epoch);
            requireSettledRequest(settlementSnapshots(fresh, expected, own, account).empty());
            check(epoch);
            assign(State::clear);
            check(epoch);
            co_return;
        }
        settled = co_await settleOnce(*settled, pending, expected, own, account, epoch);
        // The last pass can still finish at the test above, so at most 15 rounds of settleOnce
        // count. Work done in pass 16 is followed by this error, not by another look at the
        // ledger.
        if (pass == maximumSettlementPasses)
            throw TradeRecoveryError(RecoverySettlementCase::budgetExceeded);
    }
}

// Returns the snapshot with no action left for unresolved to report at the end of its loop,
// matched against the request after each change.
QCoro::Task<TradeJournalSnapshot> TradeRecoveryCoordinator::settledUpToDate(TradeJournalSnapshot snapshot,
    ServiceLedgerTradeRequest expected, pryltrade::ServiceSaveReceipt own, SaveReconciliationAccount account,
    std::uint64_t epoch)
{
    matchSettlement(snapshot, expected, own);
    // Each resolve yields a new snapshot, so the next open action is looked up in that one and not
    // in the old list.
    while (const auto intent = unresolved(snapshot)) {
        snapshot = co_await resolve(*intent, snapshot, account, epoch);
        co_await checkSettlementOwner(epoch);
        matchSettlement(snapshot, expected, own);
    }
    snapshot = materialize(std::move(snapshot));
    co_await checkSettlementOwner(epoch);
    matchSettlement(snapshot, expected, own);
    co_return snapshot;
}

QCoro::Task<TradeJournalSnapshot> TradeRecoveryCoordinator::settleOnce(TradeJournalSnapshot snapshot,
    bool pending, ServiceLedgerTradeRequest expected, pryltrade::ServiceSaveReceipt own,
    SaveReconciliationAccount account, std::uint64_t epoch)
{
    // Nothing of a reservation the ledger holds no open request of took effect: releasing it is enough.
    if (!pending) {
        // An empty result means the reservation could not be released this way, and control goes
        // on to the cancel.
        if (auto released = releasedWithoutEffect(*m_journal, snapshot)) {
            co_await checkSettlementOwner(epoch);
            co_return std::move(*released);
        }
    }
    // Only the sender made the reserve, so only there must the journal show its Reserved answer. A
    // receiver goes straight to the cancel.
    if (own == expected.from) {
        const bool reserved = std::ranges::any_of(snapshot.actions, [](const auto& record) {
            return record.completion
                && std::holds_alternative<pryltradestorage::TradeJournalActionOutcome::Reserved>(
                    record.completion->outcome.value);
        });
        if (!reserved)
            throw TradeRecoveryError(RecoverySettlementCase::localHistoryRequired);
        // Recovers the request as first made and compares it whole, so a cancel is not sent for a
        // different one.
        const auto original = co_await originalRequest(snapshot, account, epoch);
        co_await checkSettlementOwner(epoch);
        requireSettledRequest(original == expected);
    }

    // The ledger is not asked again here; the next pass of settle finds out whether the cancel
    // took hold.
    co_return co_await cancelRequest(std::move(snapshot), expected, own.scope, account, epoch);
}

} // namespace prylsavecoordinator
