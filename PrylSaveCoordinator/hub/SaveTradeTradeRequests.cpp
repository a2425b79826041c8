#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylSaveCoordinator/LostConnection.hpp"
#include "PrylSaveCoordinator/controlled/ReceivingGameRules.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeHubPorts.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <algorithm>
#include <iterator>

namespace prylsavecoordinator {

namespace {

using RequestError = TradeRequestError;
using RequestsWeak = std::weak_ptr<SaveTradeCoordinator>;

std::shared_ptr<SaveTradeCoordinator> requestsHub(const RequestsWeak& weak)
{
    auto hub = weak.lock();
    if (!hub)
        throw RequestError(RequestError::Case::retired);
    return hub;
}

// The live record at `slot` of the party is exactly `given`.
bool holdsRecord(const pryltrade::TradePartyImage& party, std::int64_t slot, const pryltrade::PartyMon& given)
{
    return slot >= 0 && slot < party.countByte()
        && std::ranges::equal(party.slot(static_cast<std::size_t>(slot)), given.bytes());
}

// A reservation in progress on the scope agrees with the request: same request, same server save, same
// offered record, no debt and every action answered.
bool reservationAgrees(const pryltradestorage::TradeJournalSnapshot& snapshot,
    const pryltrade::ServiceLedgerTradeRequest& request,
    const pryltradestorage::TradeServerSaveReceipt& receipt, const pryltrade::PartyMon& given)
{
    return snapshot.requestID == request.requestID && snapshot.baseline.serverSave == receipt
        && std::ranges::equal(snapshot.baseline.offered, given.bytes()) && !snapshot.debt
        && std::ranges::all_of(
            snapshot.actions, [](const auto& action) { return action.completion.has_value(); });
}

} // namespace

QCoro::Task<> SaveTradeCoordinator::requireReceivable(TradeRequestBaseline baseline,
    pryltrade::PartyMon incoming, pryltrade::PartyMon given,
    std::optional<pryltrade::TradeEvolutionCalculation> evolution,
    std::optional<std::vector<std::uint8_t>> serviceName) const
{
    const std::optional<prylfeatures::GameTradeSession> game
        = co_await m_ports.tradeSession(m_ports.romData(baseline.selection()));
    if (!game)
        throw UndeliverableTradeError(UndeliverableTradeError::Case::unsafeIncoming);
    (void)ReceivingGameRules::receivable(*game, baseline.party(), incoming, given, evolution,
        serviceName ? std::optional<std::span<const std::uint8_t>>(*serviceName) : std::nullopt);
}

TradeRequestCoordinator& SaveTradeCoordinator::tradeRequests()
{
    if (!m_tradeRequests)
        m_tradeRequests = makeTradeRequests();
    return *m_tradeRequests;
}

std::shared_ptr<TradeRequestCoordinator> SaveTradeCoordinator::makeTradeRequests()
{
    const RequestsWeak weak = weak_from_this();
    const auto services = m_services;
    TradeRequestPorts ports;
    ports.prepareBaseline = [weak](std::optional<pryltrade::ServiceSaveReceipt> head) {
        return requestsHub(weak)->prepareTradeBaseline(std::move(head), std::nullopt, false);
    };
    ports.trade = [weak](pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
        return requestsHub(weak)->requestTrade(std::move(action), std::move(sessionID));
    };
    ports.account = hubports::failingAccount(weak, RequestError(RequestError::Case::retired));
    ports.identity = m_ports.identity;
    ports.currentSession = [weak]() -> std::optional<ReconciledSaveSession> {
        const auto hub = weak.lock();
        return hub ? hub->admission() : std::nullopt;
    };
    ports.currentPresence = hubports::presence(services);
    ports.resetTransport = hubports::resetTrades(services);
    ports.chooseEvolutionMoves = [weak](pryltrade::PartyMon incoming, pryltrade::PartyMon given,
                                     pryltrade::ServiceSaveReceipt head, bool peerOptedIn) {
        return requestsHub(weak)->prepareEvolutionSelection(
            std::move(incoming), std::move(given), std::move(head), peerOptedIn);
    };
    return std::make_shared<TradeRequestCoordinator>(m_journal, std::move(ports));
}

QCoro::Task<TradeQuoteReview> SaveTradeCoordinator::quoteTrade(std::string peer, int ownSlot, int peerSlot)
{
    const auto self = shared_from_this();
    // A message left from an earlier trade is not told once a new one starts.
    m_completedEvolution.reset();
    if (!m_preparedTradePair)
        throw TradePreparationError(TradePreparationError::Case::preparationChanged);
    TradeQuoteReview review = co_await tradeRequests().quote(
        TradePreparedPair(*m_preparedTradePair), std::move(peer), ownSlot, peerSlot);
    const std::uint64_t epoch = m_revision;
    co_await requireReceivable(review.baseline, review.quote.incoming, review.quote.given, std::nullopt);
    if (m_revision != epoch)
        throw RequestError(RequestError::Case::retired);
    co_return review;
}

QCoro::Task<TradeRequestReview> SaveTradeCoordinator::confirmTrade(TradeQuoteReview review)
{
    const auto self = shared_from_this();
    TradeRequestBaseline baseline = review.baseline;
    std::optional<TradeRequestReview> sent;
    try {
        sent = co_await tradeRequests().confirm(std::move(review));
    } catch (const pryltrade::ServiceLedgerTradeError& refused) {
        // The service refuses, by a rule of a game, what this side would give or receive.
        const auto rule = refused.errorCase() == pryltrade::ServiceLedgerTradeError::Case::refused
            ? UndeliverableTradeError::serviceRefusal(refused.reason())
            : std::nullopt;
        if (!rule)
            throw;
        throw UndeliverableTradeError(*rule);
    }
    TradeRequestReview requested = std::move(*sent);
    keepOwnRequest(requested);
    endTradePreparation();
    // Only the service's answer names what this side receives: a request the delivery would refuse is
    // withdrawn before the other player can accept it.
    std::exception_ptr refusal;
    try {
        co_await requireReceivable(std::move(baseline), requested.request.toGiven,
            requested.request.fromGiven, std::nullopt, requested.request.fromNickname);
    } catch (const UndeliverableTradeError&) {
        refusal = std::current_exception();
    }
    if (refusal) {
        // The refusal is what the player reads: a withdrawal that does not reach the service stays in the
        // journal, and the recovery sends it again before anything else on this character.
        try {
            co_await tradeRequests().withdrawRefused(requested);
        } catch (const std::exception&) {
        }
        std::rethrow_exception(refusal);
    }
    co_return requested;
}

QCoro::Task<std::optional<TradeRequestReview>> SaveTradeCoordinator::inspectTradeRequest()
{
    const auto self = shared_from_this();
    std::optional<TradeRequestReview> open
        = co_await settleAcceptPresses(co_await tradeRequests().incoming());
    if (open)
        endTradePreparation();
    co_return open;
}

void SaveTradeCoordinator::endTradePreparation()
{
    // A coordinator never built holds no preparation to end.
    if (m_tradePreparation)
        m_tradePreparation->retire();
    m_preparedTradePair.reset();
    m_tradePreparationProgress.reset();
}

QCoro::Task<TradeRequestStanding> SaveTradeCoordinator::canActOnTradeRequest(TradeRequestReview review)
{
    const auto self = shared_from_this();
    try {
        if (!co_await agreesWithTradeRequest(review))
            co_return TradeRequestStanding::unavailable;
        // A game once played on since the request's save stays so; the accept's proof found it.
        if (review.direction == pryltrade::ServiceLedgerTradeDirection::incoming
            && m_playedOnRequest == review.request.requestID)
            co_return TradeRequestStanding::playedOnSinceSave;
        co_return TradeRequestStanding::actionable;
    } catch (const std::exception&) {
        co_return TradeRequestStanding::unavailable;
    }
}

QCoro::Task<bool> SaveTradeCoordinator::agreesWithTradeRequest(TradeRequestReview review)
{
    const std::uint64_t epoch = m_revision;
    const SaveReconciliationAccount account = currentAccount();
    const OwnSide own = ownSide(review.request, review.direction);
    const TradeRequestBaseline baseline = co_await prepareTradeBaseline(own.receipt, std::nullopt, false);
    if (m_revision != epoch || baseline.account() != account
        || !holdsRecord(baseline.party(), own.slot, own.given))
        co_return false;

    const pryltrade::ServiceSaveScope& owned = own.receipt.scope;
    const auto scope = account.journalScope(owned);
    const std::optional<pryltradestorage::TradeJournalSnapshot> reserved
        = m_journal->load(scope, std::nullopt);
    const std::vector<pryltradestorage::TradeJournalSnapshot> active = m_journal->inspectActiveRecovery();
    if (m_revision != epoch || currentAccount() != account)
        co_return false;
    // A trade of this player or ledger account on this service still in recovery under another scope
    // comes first.
    for (const pryltradestorage::TradeJournalSnapshot& open : active) {
        if (sameServerPlayer(open.scope, account, owned.accountID) && open.scope != scope)
            co_return false;
    }
    const auto receipt = pryltradestorage::TradeServerSaveReceipt::make(scope, own.receipt);
    if (!reserved || reserved->phase == pryltradestorage::TradeJournalPhase::collected
        || reserved->phase == pryltradestorage::TradeJournalPhase::released)
        co_return review.direction == pryltrade::ServiceLedgerTradeDirection::incoming;
    co_return reservationAgrees(*reserved, review.request, receipt, own.given);
}

QCoro::Task<> SaveTradeCoordinator::cancelTrade(TradeRequestReview review)
{
    const auto self = shared_from_this();
    co_await tradeRequests().cancel(std::move(review));
    m_preparedTradeBaseline.reset();
}

std::vector<EndedTradeRequest> SaveTradeCoordinator::takeEndedTradeRequests()
{
    gatherRecoveredEndings();
    return std::exchange(m_untoldEndings, {});
}

void SaveTradeCoordinator::endedTradeRequestTold(const std::string& requestID)
{
    acceptTold(requestID);
}

QCoro::Task<> SaveTradeCoordinator::acceptTrade(TradeRequestReview review)
{
    const auto self = shared_from_this();
    const TradeRequestReview accepted = review;
    try {
        co_await acceptTradeSteps(std::move(review));
    } catch (...) {
        // Its menu closes with the connection and the journal never took it up (one that did is ended by
        // trade recovery, or went through): the player is told here that it never went through.
        if (cutOffByLostConnection(m_services->presence()->snapshot().status, std::current_exception())
            && accepted.direction == pryltrade::ServiceLedgerTradeDirection::incoming
            && !tradeRequests().journalTookUp(accepted.request,
                ownSide(accepted.request, accepted.direction).receipt.scope, accepted.account)) {
            // Its press stays kept until the request is ended on the ledger, which the service may still
            // offer once it is back.
            m_acceptCutOff = m_acceptPress && m_acceptPress->requestID == accepted.request.requestID;
            tellAcceptNotMade(m_acceptCutOff
                    ? *m_acceptPress
                    : pryltradestorage::UntoldTradeRequest { {}, accepted.request.requestID,
                        accepted.request.from.scope.playerID, {}, true, false });
        }
        throw;
    }
}

QCoro::Task<> SaveTradeCoordinator::acceptTradeSteps(TradeRequestReview review)
{
    // Only the receiver of a request accepts it, receiving what the requester gives; the request
    // coordinator refuses any other review.
    if (review.direction == pryltrade::ServiceLedgerTradeDirection::incoming) {
        const std::uint64_t epoch = m_revision;
        const OwnSide own = ownSide(review.request, review.direction);
        const TradeRequestBaseline baseline = co_await prepareTradeBaseline(own.receipt, std::nullopt, false);
        co_await requireReceivable(
            baseline, review.request.fromGiven, own.given, std::nullopt, review.request.toNickname);
        // The delivery proves the running game is the request's save before it lands the trade: a game
        // played on since cannot take a trade committed now.
        try {
            co_await requireLiveTradeSave(baseline);
        } catch (const RequestError& error) {
            if (error.errorCase() == RequestError::Case::playedOnSinceSave)
                m_playedOnRequest = review.request.requestID;
            throw;
        }
        if (m_revision != epoch)
            throw RequestError(RequestError::Case::retired);
    }
    co_await tradeRequests().accept(std::move(review));
    // The trade is committed on the ledger and in the journal: a recovery that cannot run now finishes it
    // at the next one.
    if (!co_await retryTradeRecovery())
        throw RequestError(RequestError::Case::recoveryRequired);
}

} // namespace prylsavecoordinator
