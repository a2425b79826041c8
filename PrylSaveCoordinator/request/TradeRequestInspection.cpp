/*
 * Polls the ledger for an open trade request and answers it with an accept or a cancel. incoming()
 * stores a review stamped with a new epoch; accept() and cancel() take that review back and go
 * through mutateRequest() to mutated(), which polls again, proves the baseline, finds or makes a
 * journal reservation, prepares the action and only then sends it. The epoch, the account and the
 * occupied flag are shared by these paths, and the epoch and account are checked again after waits
 * because either may have changed meanwhile.
 */
#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

#include "Platform/DurableFile.hpp"

#include <algorithm>

namespace prylsavecoordinator {

using Error = TradeRequestError::Case;
using pryltrade::ServiceLedgerTradeDirection;
using pryltrade::ServiceLedgerTradeMutation;
using pryltrade::ServiceLedgerTradeWork;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;

namespace {

bool open(const TradeJournalSnapshot& snapshot)
{
    // Any phase other than these two counts as unfinished.
    return snapshot.phase != TradeJournalPhase::collected && snapshot.phase != TradeJournalPhase::released;
}

} // namespace

bool TradeRequestCoordinator::reviewHoldsSave() const
{
    // An outgoing request holds the save as soon as it is under review, an incoming one only once
    // a reservation for it may exist in the journal.
    return m_requestReview
        && (m_requestReview->direction == ServiceLedgerTradeDirection::outgoing || m_reviewReserved);
}

bool TradeRequestCoordinator::journalHolds(const pryltrade::ServiceLedgerTradeRequest& request,
    const pryltrade::ServiceSaveScope& head, const SaveReconciliationAccount& account,
    const std::function<bool(const TradeJournalSnapshot&)>& phase)
{
    try {
        // Only the latest snapshot of the scope counts. If there is none, or it belongs to another
        // request, the answer is false and the predicate is not called.
        const auto latest = m_journal->load(account.journalScope(head), std::nullopt);
        return latest && latest->requestID == request.requestID && phase(*latest);
    } catch (const std::exception&) {
        // A journal that cannot be read is taken to hold it: the save stays where the request left it.
        return true;
    }
}

bool TradeRequestCoordinator::journalReserves(const pryltrade::ServiceLedgerTradeRequest& request,
    const pryltrade::ServiceSaveScope& head, const SaveReconciliationAccount& account)
{
    return journalHolds(request, head, account, open);
}

bool TradeRequestCoordinator::journalTookUp(const pryltrade::ServiceLedgerTradeRequest& request,
    const pryltrade::ServiceSaveScope& head, const SaveReconciliationAccount& account)
{
    // Unlike journalReserves(), this also counts a finished trade: for a collected snapshot of the
    // same request, journalReserves() gives false and this gives true.
    return journalHolds(request, head, account,
        [](const TradeJournalSnapshot& latest) { return latest.phase != TradeJournalPhase::released; });
}

QCoro::Task<std::optional<TradeRequestReview>> TradeRequestCoordinator::incoming(std::stop_token cancellation)
{
    const OperationOccupation occupation(m_occupied, TradeRequestError(Error::busy));
    m_cancellation = std::move(cancellation);
    // Copied first because inspected() clears the member before it waits for the ledger, yet needs
    // the old review to carry its id over.
    auto previous = m_requestReview;
    // Raising the epoch makes reviews from earlier polls stale, since mutateRequest() compares
    // their epoch with this one.
    const std::uint64_t epoch = ++m_epoch;
    const SaveReconciliationAccount account = m_ports.account();
    try {
        co_return co_await inspected(std::move(previous), epoch, account);
    } catch (...) {
        fail(epoch, State::recoveryRequired);
        throw;
    }
}

QCoro::Task<std::optional<TradeRequestReview>> TradeRequestCoordinator::inspected(
    std::optional<TradeRequestReview> previous, std::uint64_t epoch, SaveReconciliationAccount account)
{
    m_quoteReview.reset();
    m_requestReview.reset();
    transition(State::inspecting, epoch, account);
    const auto reply = co_await m_ports.trade({ pryltrade::ServiceLedgerTradeAction::Work {} }, std::nullopt);
    check(epoch, account);
    requireReply(
        reply.playerID == account.playerID && reply.credentialRevision == account.credentialRevision);
    const auto* work = std::get_if<pryltrade::ServiceLedgerTradeReply::Work>(&reply.state);
    requireReply(work != nullptr);
    // No open work is a normal result: the old review stays cleared and the state returns to idle.
    if (!work->work) {
        transition(State::idle, epoch, account);
        co_return std::nullopt;
    }
    const auto* open = std::get_if<ServiceLedgerTradeWork::Request>(&work->work->value);
    // Work of another kind than a request cannot be reviewed here and has to be settled by
    // recovery.
    if (!open)
        throw TradeRequestError(Error::recoveryRequired);
    const auto& own = ownSide(open->request, open->direction).receipt;
    requireReply(own.scope.accountID == reply.accountID && own.scope.playerID == account.playerID);
    // The player's own request this side refused stays withdrawn: the recovery sends the withdrawal first.
    if (open->direction == ServiceLedgerTradeDirection::outgoing
        && withdrawalPending(open->request, own.scope, account))
        throw TradeRequestError(Error::recoveryRequired);
    // A request that could not be journaled as a cancel is refused now rather than when it is answered.
    ServiceLedgerTradeMutation(
        ServiceLedgerTradeMutation::Cancel { open->request, own.scope, std::string(placeholderOperationID) })
        .persistenceData();
    // The epoch is left out of the comparison because it differs on every poll. If the same
    // request is seen at epochs 4 and 5, the review keeps its id but carries epoch 5, and the copy
    // from epoch 4 can no longer be answered.
    const bool same = previous && previous->account == account && previous->direction == open->direction
        && previous->request == open->request;
    // Picks up a reservation left by an earlier attempt, so that reviewHoldsSave() is right before
    // the player answers. An unreadable journal also sets it.
    m_reviewReserved = open->direction == ServiceLedgerTradeDirection::incoming
        && journalReserves(open->request, own.scope, account);
    m_requestReview = TradeRequestReview { same ? previous->id : platform::randomUuid(), open->direction,
        open->request, epoch, account };
    transition(open->direction == ServiceLedgerTradeDirection::incoming ? State::incoming : State::requested,
        epoch, account);
    co_return TradeRequestReview(*m_requestReview);
}

QCoro::Task<TradeRequestCommit> TradeRequestCoordinator::accept(
    TradeRequestReview review, std::stop_token cancellation)
{
    const auto done = co_await mutateRequest(std::move(review), true, std::move(cancellation));
    const auto* result = std::get_if<pryltrade::ServiceLedgerTradeResult>(&done.reply.state);
    // These optionals are dereferenced in the next statement, so an answer that lacks a debt,
    // snapshot, baseline or session ends as invalidReply.
    requireReply(result && result->debt && done.snapshot && done.baseline && done.baseline->session());
    co_return TradeRequestCommit { *done.snapshot, *result->debt, *done.baseline->session() };
}

QCoro::Task<void> TradeRequestCoordinator::cancel(TradeRequestReview review, std::stop_token cancellation)
{
    co_await mutateRequest(std::move(review), false, std::move(cancellation));
}

QCoro::Task<TradeRequestCoordinator::Mutated> TradeRequestCoordinator::mutateRequest(
    TradeRequestReview review, bool accepting, std::stop_token cancellation)
{
    // Tested before the review, so a call made during another operation reports busy rather than
    // staleReview.
    if (m_occupied)
        throw TradeRequestError(Error::busy);
    // The id ties the answer to the stored review and the epoch to the latest operation. An
    // outgoing request can be cancelled but not accepted.
    if (!m_requestReview || m_requestReview->id != review.id || review.epoch != m_epoch
        || (accepting && review.direction != ServiceLedgerTradeDirection::incoming))
        throw TradeRequestError(Error::staleReview);
    const OperationOccupation occupation(m_occupied, TradeRequestError(Error::busy));
    m_cancellation = std::move(cancellation);
    const std::uint64_t epoch = review.epoch;
    // Until this operation prepares a mutation nothing needs recovery.
    State failure = State::held;
    // mutated() receives failure by reference and raises it to recoveryRequired just before it
    // prepares the action, so the handler reports the state that fits how far the work got.
    try {
        co_return co_await mutated(std::move(review), accepting, failure);
    } catch (...) {
        fail(epoch, failure);
        throw;
    }
}

QCoro::Task<TradeRequestCoordinator::Mutated> TradeRequestCoordinator::mutated(
    TradeRequestReview review, bool accepting, State& failure)
{
    const std::uint64_t epoch = review.epoch;
    const auto& account = review.account;
    const auto& request = review.request;
    const auto own = ownSide(request, review.direction);
    check(epoch, account);

    // The ledger is asked again because the request may have changed since the player was shown
    // it.
    const auto reply = co_await m_ports.trade({ pryltrade::ServiceLedgerTradeAction::Work {} }, std::nullopt);
    check(epoch, account);
    requireReply(reply.playerID == account.playerID && reply.credentialRevision == account.credentialRevision
        && reply.accountID == own.receipt.scope.accountID);
    const auto* work = std::get_if<pryltrade::ServiceLedgerTradeReply::Work>(&reply.state);
    requireReply(work != nullptr);
    // With no open work an accept is stale, but a cancel carries on and lets the ledger's answer
    // to it decide.
    if (!work->work) {
        if (accepting)
            throw TradeRequestError(Error::staleReview);
    } else {
        const auto* open = std::get_if<ServiceLedgerTradeWork::Request>(&work->work->value);
        if (!open || open->direction != review.direction || open->request != request)
            throw TradeRequestError(Error::recoveryRequired);
    }

    std::optional<TradeRequestBaseline> proven;
    try {
        proven.emplace(co_await m_ports.prepareBaseline(own.receipt));
        check(epoch, account);
        // The baseline has to have the same head and account as the review, and the slot named by
        // the request has to still contain the record offered from it.
        if (proven->head() != own.receipt || proven->account() != account
            || !sameRecord(proven->mon(own.slot), own.given))
            throw TradeRequestError(Error::invalidBaseline);
    } catch (const TradeRequestError& error) {
        // Only an incoming request being declined may go on without a baseline. Cancelling an
        // outgoing one with invalidBaseline is rethrown, as is any other error case.
        if (accepting || review.direction != ServiceLedgerTradeDirection::incoming
            || error.errorCase() != Error::invalidBaseline)
            throw;
        // C++ does not allow co_await inside a handler, so the handler only leaves proven empty
        // and the decline is awaited after it.
        proven.reset();
    }
    if (!proven)
        co_return co_await declineUnreserved(std::move(review));
    const TradeRequestBaseline& baseline = *proven;
    // Accepting demands the lease at each of these checks, while cancelling does not.
    auto checked = [&](bool lease) { return checkBaseline(baseline, epoch, lease, std::nullopt); };
    co_await checked(accepting);

    std::optional<pryltrade::ServiceTradeEvolutionSelection> evolution;
    // Evolution moves are chosen only for an accept, and only where the ROM negotiates evolution;
    // otherwise the mutation carries no selection. The choice may take time, so the baseline is
    // checked again afterwards.
    if (accepting && pryltrade::ServiceLedgerTradeROMs::negotiatesEvolution(baseline.head().scope.romSHA1)) {
        const bool agreed = request.evolutionPolicy == pryltrade::ServiceTradeEvolutionAuthorization::policy;
        evolution
            = co_await m_ports.chooseEvolutionMoves(request.fromGiven, own.given, baseline.head(), agreed);
        co_await checked(true);
    }

    const auto scope = baseline.scope();
    const auto active = m_journal->inspectActiveRecovery();
    check(epoch, account);
    for (const auto& snapshot : active) {
        // An active trade of the same server player under a different scope blocks this one. A
        // snapshot with the same scope passes, because ownReservation() judges it next.
        if (sameServerPlayer(snapshot.scope, account, scope.accountID) && snapshot.scope != scope)
            throw TradeRequestError(Error::recoveryRequired);
    }
    auto current = ownReservation(review, scope, epoch);
    // From here the journal may hold this request's reservation: the save stays where it is.
    m_reviewReserved = true;
    // Reached without a reservation only for incoming requests, since ownReservation() throws for
    // outgoing ones. A decline also reserves with the accept intent; the action prepared below is
    // what makes it a cancel.
    if (!current) {
        auto prior = m_journal->load(scope, std::nullopt);
        co_await checked(accepting);
        current = co_await reserveLocal(baseline, own.given,
            pryltradestorage::TradeJournalIntent::accept(own.peer.scope.playerID, request.requestID),
            std::move(prior), epoch, accepting);
    }

    failure = State::recoveryRequired;
    co_await checked(accepting);
    const auto operationID = m_ports.newOperationID();
    check(epoch, account);
    const ServiceLedgerTradeMutation mutation = accepting
        ? ServiceLedgerTradeMutation(ServiceLedgerTradeMutation::Accept { request, operationID, evolution })
        : ServiceLedgerTradeMutation(
            ServiceLedgerTradeMutation::Cancel { request, own.receipt.scope, operationID });
    const auto intent = pryltradestorage::TradeJournalActionIntent::make(scope, mutation);
    // The action is journaled before it is sent, so an interruption while waiting leaves a record
    // of the operation id and mutation for recovery.
    const auto prepared = m_journal->prepareAction(intent, scope, current->token);
    co_await checked(accepting);
    transition(accepting ? State::accepting : State::cancelling, epoch, account);
    std::optional<std::string> sessionID;
    if (accepting)
        sessionID = baseline.session()->sessionID;
    const auto answer
        = co_await m_ports.trade({ pryltrade::ServiceLedgerTradeAction::Mutate { mutation } }, sessionID);
    // The answer is recorded before the epoch is checked. In the other order, a change of account
    // or session during the wait would discard an answer the ledger had already given.
    auto recorded = complete(answer, intent, prepared, account);
    check(epoch, account);
    m_requestReview.reset();
    transition(accepting ? State::committed : State::cancelled, epoch, account);
    co_return Mutated { std::move(recorded), answer, baseline };
}

std::optional<TradeJournalSnapshot> TradeRequestCoordinator::ownReservation(
    const TradeRequestReview& review, const pryltradestorage::TradeJournalScope& scope, std::uint64_t epoch)
{
    auto latest = m_journal->load(scope, std::nullopt);
    check(epoch, review.account);
    // An outgoing request needs an open reservation, so its absence calls for recovery. For an
    // incoming request it only means that nothing is reserved yet, which the callers handle.
    if (!latest || !open(*latest)) {
        if (review.direction == ServiceLedgerTradeDirection::outgoing)
            throw TradeRequestError(Error::recoveryRequired);
        return std::nullopt;
    }
    const auto own = ownSide(review.request, review.direction);
    // A reservation is reused only if request, server save and offered bytes match, no debt is
    // recorded and every action has its answer. A fresh reservation without actions passes,
    // because all_of is true for an empty range; one with a prepared but unanswered cancel does
    // not.
    const bool ours = latest->requestID == review.request.requestID
        && latest->baseline.serverSave == pryltradestorage::TradeServerSaveReceipt::make(scope, own.receipt)
        && std::ranges::equal(latest->baseline.offered, own.given.bytes()) && !latest->debt
        && std::all_of(latest->actions.begin(), latest->actions.end(),
            [](const auto& record) { return record.completion.has_value(); });
    if (!ours)
        throw TradeRequestError(Error::recoveryRequired);
    return latest;
}

} // namespace prylsavecoordinator
