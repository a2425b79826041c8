#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/recovery/UnappliedReservation.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using pryltradestorage::TradeJournalAction;
using pryltradestorage::TradeJournalSnapshot;
using DisposalError = TradeRecoveryError::Case;

namespace {

void requireDisposalHistory(bool condition)
{
    if (!condition)
        throw TradeRecoveryError(DisposalError::localHistoryRequired);
}

// The newest journaled intent of `action`; localHistoryRequired when the journal holds none.
pryltradestorage::TradeJournalActionIntent lastIntent(
    const TradeJournalSnapshot& snapshot, TradeJournalAction action)
{
    const auto found = std::find_if(snapshot.actions.rbegin(), snapshot.actions.rend(),
        [&](const auto& record) { return record.intent.action == action; });
    requireDisposalHistory(found != snapshot.actions.rend());
    return found->intent;
}

} // namespace

QCoro::Task<TradeJournalSnapshot> TradeRecoveryCoordinator::disposed(TradeJournalSnapshot snapshot,
    std::optional<pryltrade::ServiceLedgerTradeRequest> pending, SaveReconciliationAccount account,
    std::uint64_t epoch, bool tradedElsewhere)
{
    // Only a reservation that never reached a trade may be given up.
    requireDisposalHistory(!snapshot.debt
        && (snapshot.phase == pryltradestorage::TradeJournalPhase::reserved
            || snapshot.phase == pryltradestorage::TradeJournalPhase::requested));
    const bool accepting = snapshot.intent.intentCase == pryltradestorage::TradeJournalIntent::Case::accept;
    const auto tell = [&](std::string peer, EndedTradeRequest::Ending ending) {
        if (!tradedElsewhere)
            m_endedRequests.push_back({ std::move(peer), ending, {}, {} });
    };
    if (!pending) {
        // The request is no longer open at the ledger; when nothing this reservation sent took effect, it
        // was answered elsewhere (another device, the peer, its expiry) and nothing is left to cancel.
        if (auto released = releasedWithoutEffect(*m_journal, snapshot)) {
            check(epoch);
            if (accepting)
                tell(snapshot.intent.peer, EndedTradeRequest::Ending::acceptNotMade);
            co_return std::move(*released);
        }
    }

    // An accept nothing was sent for cancels the ledger's request once it fits; else the request the
    // reservation made is cancelled, which the ledger's must be.
    const bool acceptUnsent = snapshot.actions.empty() && accepting;
    std::optional<pryltrade::ServiceLedgerTradeRequest> request = pending;
    if (acceptUnsent) {
        TradeRecoveryValidation::require(snapshot.intent.peer == pending->from.scope.playerID
            && snapshot.intent.requestID == pending->requestID
            && TradeRecoveryValidation::scope(pending->to, snapshot.scope));
    } else {
        request = co_await originalRequest(snapshot, account, epoch);
        TradeRecoveryValidation::require(!pending || *pending == *request);
    }
    const bool ownRequest = TradeRecoveryValidation::scope(request->from, snapshot.scope);
    const pryltrade::ServiceSaveScope side = ownRequest ? request->from.scope : request->to.scope;
    const std::string peer = ownRequest ? request->to.scope.playerID : request->from.scope.playerID;
    auto cancelled
        = co_await cancelRequest(std::move(snapshot), std::move(*request), side, std::move(account), epoch);
    // Only a request still open here was withdrawn by this recovery; the ledger's answer to one that ended
    // elsewhere is only recorded.
    using Ending = EndedTradeRequest::Ending;
    tell(peer, !ownRequest ? Ending::acceptNotMade : pending ? Ending::withdrawn : Ending::endedElsewhere);
    co_return cancelled;
}

QCoro::Task<TradeRecoveryOutcome> TradeRecoveryCoordinator::committedTrade(TradeJournalSnapshot snapshot,
    pryltrade::ServiceLedgerTradeWork::Debt work, SaveReconciliationSelection selection,
    SaveReconciliationAccount account, std::uint64_t epoch)
{
    const pryltrade::ServiceLedgerTradeDebt& debt = work.debt;
    // A trade taken over was proven against the service's save when it was journaled; it has no request of
    // its own here.
    if (!adopted(snapshot)) {
        const pryltrade::ServiceLedgerTradeRequest original
            = co_await originalRequest(snapshot, account, epoch);
        TradeRecoveryValidation::debt(debt, original, debt.baseline.scope);
    }

    if (!snapshot.debt) {
        // The ledger committed the trade before the journal heard of it.
        const auto expected = pryltradestorage::TradeJournalDebt::make(debt.requestID, debt.tradeID,
            debt.incoming, debt.given, account.credentialRevision, debt.evolution);
        if (snapshot.intent.intentCase == pryltradestorage::TradeJournalIntent::Case::accept) {
            const auto accept = lastIntent(snapshot, TradeJournalAction::accept);
            // This device's acceptance never took effect: another device of the player's committed the
            // trade and holds its history.
            requireDisposalHistory(!snapshot.hasAbortProof(accept.operationID));
            const auto reply = co_await send(
                { pryltrade::ServiceLedgerTradeAction::Operation { snapshot.recoveredMutation(accept) } },
                epoch);
            snapshot = admit(reply, accept, snapshot, account);
        } else {
            const auto reserve = lastIntent(snapshot, TradeJournalAction::reserve);
            snapshot = m_journal->recordPeerDebt(
                expected, reserve.operationID, reserve.requestDigest, snapshot.scope, snapshot.token);
        }
        check(epoch);
    }
    const auto& journaled = snapshot.debt;
    TradeRecoveryValidation::require(journaled && journaled->tradeID == debt.tradeID
        && journaled->requestID == debt.requestID
        && std::ranges::equal(journaled->incoming, debt.incoming.bytes())
        && std::ranges::equal(journaled->gave, debt.given.bytes()) && journaled->evolution == debt.evolution);

    if (work.stage == pryltrade::ServiceLedgerTradeStage::committed) {
        TradeRecoveryValidation::require(!work.accepted);
    } else {
        // A delivered trade continues only from the delivered save the journal recorded as accepted. With
        // none recorded, the delivery the ledger accepted came from another device of the player's, which
        // may be gone for good: it is taken over here from the delivered save the service holds.
        if (!snapshot.deliveredServerSave)
            snapshot = co_await adopt(work, selection, account, epoch);
        requireDisposalHistory(work.accepted.has_value());
        requireDisposalHistory(pryltradestorage::TradeServerSaveReceipt::make(snapshot.scope, *work.accepted)
            == *snapshot.deliveredServerSave);
    }
    co_return co_await restore(std::move(snapshot), debt, work.stage, work.accepted, std::move(selection),
        std::move(account), epoch);
}

} // namespace prylsavecoordinator
