/*
 * Withdraws a reviewed outgoing request in a fixed order: find the reservation, journal the cancel
 * under its token, send it, then hand the answer to complete. The epoch taken from the review goes
 * along to the checks and state transitions on the way. withdrawalPending reads the same journal
 * for a cancel of the request that has no completion yet, which is how a withdrawal cut off after
 * the journal write shows up.
 */
#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using Error = TradeRequestError::Case;
using pryltrade::ServiceLedgerTradeDirection;
using pryltrade::ServiceLedgerTradeMutation;

QCoro::Task<void> TradeRequestCoordinator::withdrawRefused(
    TradeRequestReview review, std::stop_token cancellation)
{
    if (m_occupied)
        throw TradeRequestError(Error::busy);
    if (!m_requestReview || m_requestReview->id != review.id || review.epoch != m_epoch
        || review.direction != ServiceLedgerTradeDirection::outgoing)
        throw TradeRequestError(Error::staleReview);
    const OperationOccupation occupation(m_occupied, TradeRequestError(Error::busy));
    m_cancellation = std::move(cancellation);
    const std::uint64_t epoch = review.epoch;
    const auto& account = review.account;
    const auto own = ownSide(review.request, review.direction);
    const auto& head = own.receipt.scope;
    const auto scope = account.journalScope(head);
    // Refusals above leave the state as it was; a failure from here on goes through fail with
    // recoveryRequired and is then rethrown.
    try {
        const auto reservation = ownReservation(review, scope, epoch);
        const ServiceLedgerTradeMutation mutation(
            ServiceLedgerTradeMutation::Cancel { review.request, head, m_ports.newOperationID() });
        check(epoch, account);
        // The intent is built from the very mutation sent below, so the journal and the service
        // see one operation id.
        const auto intent = pryltradestorage::TradeJournalActionIntent::make(scope, mutation);
        // Journaled before anything is sent: from here the request is withdrawn whatever the connection
        // does, and the recovery sends the withdrawal again before anything else on the character.
        const auto prepared = m_journal->prepareAction(intent, scope, reservation->token);
        transition(State::cancelling, epoch, account);
        const auto answer = co_await m_ports.trade(
            { pryltrade::ServiceLedgerTradeAction::Mutate { mutation } }, std::nullopt);
        complete(answer, intent, prepared, account);
        check(epoch, account);
        // With the review gone, a repeat call with it ends in staleReview.
        m_requestReview.reset();
        transition(State::cancelled, epoch, account);
    } catch (...) {
        fail(epoch, State::recoveryRequired);
        throw;
    }
}

bool TradeRequestCoordinator::withdrawalPending(const pryltrade::ServiceLedgerTradeRequest& request,
    const pryltrade::ServiceSaveScope& head, const SaveReconciliationAccount& account)
{
    const auto scope = account.journalScope(head);
    const auto latest = m_journal->load(scope, std::nullopt);
    return latest && latest->requestID == request.requestID
        && std::ranges::any_of(latest->actions, [](const auto& record) {
               // A cancel that already has a completion does not count, nor does a snapshot that
               // belongs to another request.
               return record.intent.action == pryltradestorage::TradeJournalAction::cancel
                   && !record.completion;
           });
}

} // namespace prylsavecoordinator
