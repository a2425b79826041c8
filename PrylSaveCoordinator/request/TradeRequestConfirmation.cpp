/*
 * Turns the current quote into an outgoing request on the ledger. The outer coroutine refuses busy
 * or stale calls before it occupies the coordinator, and sets the failure state that the inner one
 * chose through its reference parameter. The inner one opens a local reservation, prepares the
 * mutation in the journal, sends it and records the reply, in that order. The baseline is checked
 * again between steps, because a wait or a state observer may have changed what it rests on.
 */
#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

#include "Platform/DurableFile.hpp"

namespace prylsavecoordinator {

using Error = TradeRequestError::Case;

QCoro::Task<TradeRequestReview> TradeRequestCoordinator::confirm(
    TradeQuoteReview review, std::stop_token cancellation)
{
    if (m_occupied)
        throw TradeRequestError(Error::busy);
    // These refusals happen outside the try block, so a stale review leaves the state and the
    // current quote as they were.
    if (!m_quoteReview || m_quoteReview->id != review.id || review.epoch != m_epoch
        || m_state != State::quoted)
        throw TradeRequestError(Error::staleReview);
    const OperationOccupation occupation(m_occupied, TradeRequestError(Error::busy));
    m_cancellation = std::move(cancellation);
    const std::uint64_t epoch = review.epoch;
    // Until the reservation exists nothing needs recovery.
    State failure = State::held;
    try {
        co_return co_await confirmed(std::move(review), failure);
    } catch (...) {
        fail(epoch, failure);
        throw;
    }
}

QCoro::Task<TradeRequestReview> TradeRequestCoordinator::confirmed(TradeQuoteReview review, State& failure)
{
    const std::uint64_t epoch = review.epoch;
    const auto& baseline = review.baseline;
    const auto& account = baseline.account();
    const auto& quote = review.quote;
    auto checked = [&] { return checkBaseline(baseline, epoch, true, review.preparedPair); };

    co_await checked();
    clearJournal(account, baseline.head().scope.accountID, epoch);
    std::optional<pryltrade::ServiceTradeEvolutionSelection> evolution;
    if (pryltrade::ServiceLedgerTradeROMs::negotiatesEvolution(baseline.head().scope.romSHA1))
        evolution = co_await m_ports.chooseEvolutionMoves(quote.incoming, quote.given, baseline.head(), true);
    // Choosing moves can suspend for a while, so the save, session and pair are checked again
    // before the journal is read.
    co_await checked();
    const auto scope = baseline.scope();
    auto prior = m_journal->load(scope, std::nullopt);
    co_await checked();
    const auto reserved = co_await reserveLocal(baseline, quote.given,
        pryltradestorage::TradeJournalIntent::request(quote.peer.scope.playerID, quote.peerSlot),
        std::move(prior), epoch, true);

    // A reservation now exists locally, so any later failure in the current epoch has to end in
    // recovery.
    failure = State::recoveryRequired;
    co_await checked();
    const auto operationID = m_ports.newOperationID();
    check(epoch, account);
    const pryltrade::ServiceLedgerTradeMutation mutation(
        pryltrade::ServiceLedgerTradeMutation::Reserve { quote, operationID, evolution });
    const auto intent = pryltradestorage::TradeJournalActionIntent::make(scope, mutation);
    const auto prepared = m_journal->prepareAction(intent, scope, reserved.token);
    co_await checked();
    transition(State::reserving, epoch, account);
    co_await checked();
    const auto reply = co_await m_ports.trade(
        { pryltrade::ServiceLedgerTradeAction::Mutate { mutation } }, baseline.session()->sessionID);
    // The reply is recorded before the epoch is checked, so a retirement during the wait does not
    // keep the ledger's answer from being handed to the journal step.
    complete(reply, intent, prepared, account);
    check(epoch, account);
    const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&reply.state);
    requireReply(result && result->request);

    TradeRequestReview outgoing { platform::randomUuid(), pryltrade::ServiceLedgerTradeDirection::outgoing,
        *result->request, epoch, account };
    // The reviews are swapped before the transition, so an observer of requested already finds the
    // request, and the used quote cannot be confirmed twice.
    m_quoteReview.reset();
    m_requestReview = outgoing;
    transition(State::requested, epoch, account);
    co_return outgoing;
}

} // namespace prylsavecoordinator
