/*
 * Cancels an incoming request for which no matching baseline could be prepared, working from the
 * head in the request's own receipt and writing nothing to the journal. mutated() hands over here
 * after invalidBaseline. The ledger's answer has to match the account and validate as Cancelled
 * before the stored review is dropped and the state moves to cancelled.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

namespace prylsavecoordinator {

using Error = TradeRequestError::Case;
using pryltrade::ServiceLedgerTradeMutation;

QCoro::Task<TradeRequestCoordinator::Mutated> TradeRequestCoordinator::declineUnreserved(
    TradeRequestReview review)
{
    const std::uint64_t epoch = review.epoch;
    const auto& account = review.account;
    const auto own = ownSide(review.request, review.direction);
    const auto& head = own.receipt.scope;
    const auto scope = account.journalScope(head);
    // A reservation of this request holds the baseline itself; one of another request needs recovery.
    if (ownReservation(review, scope, epoch))
        throw TradeRequestError(Error::invalidBaseline);
    const ServiceLedgerTradeMutation mutation(
        ServiceLedgerTradeMutation::Cancel { review.request, head, m_ports.newOperationID() });
    check(epoch, account);
    transition(State::cancelling, epoch, account);
    auto answer
        = co_await m_ports.trade({ pryltrade::ServiceLedgerTradeAction::Mutate { mutation } }, std::nullopt);
    check(epoch, account);
    requireReply(answer.playerID == account.playerID
        && answer.credentialRevision == account.credentialRevision && answer.accountID == head.accountID);
    const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&answer.state);
    requireReply(result != nullptr
        && std::holds_alternative<pryltradestorage::TradeJournalActionOutcome::Cancelled>(
            TradeRecoveryValidation::outcome(*result, mutation, scope).value));
    m_requestReview.reset();
    transition(State::cancelled, epoch, account);
    // This path has no journal snapshot and no baseline to return. accept(), which needs both,
    // cannot arrive here because mutated() rethrows when accepting, and cancel() ignores the
    // result.
    co_return Mutated { std::nullopt, std::move(answer), std::nullopt };
}

} // namespace prylsavecoordinator
