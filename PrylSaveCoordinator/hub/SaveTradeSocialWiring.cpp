#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylServices/social/ServiceSocialExchangeClient.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <QCoro/QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>

#include <chrono>
#include <stdexcept>

namespace prylsavecoordinator {

namespace {

using SocialWeak = std::weak_ptr<SaveTradeCoordinator>;
using SocialError = prylservices::social::ServiceSocialExchangeError;
using SocialCase = SocialError::Case;
using SocialValue = prylservices::social::SocialJSON;

// Why an exchange could not be prepared, or a step of it was refused ("tellurim.trade").
Q_LOGGING_CATEGORY(socialPreparationLog, "tellurim.trade")

constexpr std::chrono::seconds socialPreparationLimit { 90 };
constexpr std::chrono::milliseconds socialPreparationPoll { 500 };

std::shared_ptr<SaveTradeCoordinator> socialHub(const SocialWeak& weak)
{
    auto hub = weak.lock();
    if (!hub)
        throw SocialError(SocialCase::unavailable);
    return hub;
}

std::shared_ptr<prylservices::social::ServiceSocialExchangeClient> socialClient(
    const prylservices::QuorServices& services)
{
    auto client = std::dynamic_pointer_cast<prylservices::social::ServiceSocialExchangeClient>(
        services.socialExchanges());
    if (!client)
        throw std::logic_error("The service hub's social exchange client does not send exchange requests.");
    return client;
}

// The one outcome of a request; the client reports it on the main thread.
QCoro::Task<prylservices::social::ServiceSocialExchangeReply> socialOutcome(
    std::shared_ptr<prylservices::social::ServiceSocialExchangeClient> client,
    prylservices::social::ServiceSocialExchangeRequest request, std::optional<std::string> sessionID)
{
    using Outcome = prylservices::social::ServiceSocialExchangeOutcome;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    client->start(std::move(request), std::move(sessionID), [promise](Outcome outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    Outcome outcome = co_await future;
    if (auto* error = std::get_if<SocialError>(&outcome))
        throw *error;
    co_return std::get<prylservices::social::ServiceSocialExchangeReply>(std::move(outcome));
}

// The exchange an "accept" request accepts; none for any other request.
std::optional<std::string> acceptedExchange(const prylservices::social::ServiceSocialExchangeRequest& request)
{
    const auto exchange = request.fields().find("exchange");
    if (request.action() != "accept" || exchange == request.fields().end())
        return std::nullopt;
    return exchange->second.string();
}

// The bound operations hold the hub weakly and start on the main thread, where the model calls them.
QCoro::Task<SocialValue> boundSocialRequest(
    SocialWeak weak, prylservices::social::ServiceSocialExchangeRequest request)
{
    co_return co_await socialHub(weak)->socialRequest(std::move(request));
}

QCoro::Task<SocialValue> boundSocialDelivery(SocialWeak weak, SocialValue exchange)
{
    co_return co_await socialHub(weak)->finishSocialDelivery(std::move(exchange));
}

QCoro::Task<std::string> boundSocialPreparation(SocialWeak weak, std::string peer)
{
    co_return co_await socialHub(weak)->prepareSocial(std::move(peer));
}

// A hub that is gone has nothing left to complete.
QCoro::Task<> boundSocialCompletion(SocialWeak weak)
{
    if (const auto hub = weak.lock())
        co_await hub->completeSocial();
}

} // namespace

prylservices::social::QuorSocialExchangeModel& SaveTradeCoordinator::social()
{
    if (m_social)
        return *m_social;
    m_social = prylservices::social::QuorSocialExchangeModel::create();
    const SocialWeak weak = weak_from_this();
    m_social->perform = [weak](prylservices::social::ServiceSocialExchangeRequest request) {
        return boundSocialRequest(weak, std::move(request));
    };
    m_social->prepare = [weak](std::string peer) { return boundSocialPreparation(weak, std::move(peer)); };
    m_social->deliver
        = [weak](SocialValue exchange) { return boundSocialDelivery(weak, std::move(exchange)); };
    m_social->completed = [weak] { return boundSocialCompletion(weak); };
    return *m_social;
}

QCoro::Task<SocialValue> SaveTradeCoordinator::socialRequest(
    prylservices::social::ServiceSocialExchangeRequest request)
{
    const auto self = shared_from_this();
    // Kept at the press, before the request waits its turn.
    const std::optional<std::string> accepted = acceptedExchange(request);
    if (accepted)
        keepExchangeAccept(*accepted);
    const std::string action = request.action();
    const bool cancelling = action == "cancel";
    const platform::TakeTurns::Turn turn = co_await m_socialTurns.take();
    const SaveReconciliationAccount account = currentAccount();
    std::optional<std::string> sessionID;
    if (request.requiresSession()) {
        if (!m_admission)
            throw SocialError(SocialCase::unavailable);
        sessionID = m_admission->sessionID;
    }
    std::optional<prylservices::social::ServiceSocialExchangeReply> reply;
    try {
        reply = co_await socialOutcome(socialClient(*m_services), std::move(request), std::move(sessionID));
    } catch (const SocialError& failure) {
        // The exchange menu shows a refusal's words as they stand; the log keeps which step they refused.
        if (failure.errorCase() == SocialCase::refused)
            qCWarning(socialPreparationLog).noquote()
                << "The exchange service refused the" << QString::fromStdString(action)
                << "request:" << QString::fromStdString(failure.reason());
        if (accepted && failure.errorCase() == SocialCase::refused)
            forgetExchangeAccept(*accepted);
        throw;
    }
    // The service took the accept: whatever becomes of the exchange is its own to tell.
    if (accepted)
        forgetExchangeAccept(*accepted);
    if (currentAccount() != account || reply->playerID != account.playerID
        || reply->credentialRevision != account.credentialRevision)
        throw SocialError(SocialCase::accountChanged);
    // Declined, left or ended at a game start while an acceptance of it was unanswered.
    if (cancelling)
        settleExchangeAccept(SocialValue(reply->result));
    co_return SocialValue(reply->result);
}

QCoro::Task<std::string> SaveTradeCoordinator::prepareSocial(std::string peer)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    std::exception_ptr failure;
    try {
        co_return co_await readySocialPreparation(peer, epoch);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing was proposed: the next send starts afresh, and the game is given back meanwhile.
    co_await abandonSocialPreparation(epoch);
    std::rethrow_exception(failure);
}

QCoro::Task<> SaveTradeCoordinator::abandonSocialPreparation(std::uint64_t epoch)
{
    if (const auto coordinator = m_tradePreparation;
        m_revision == epoch && coordinator && coordinator->hasPending()) {
        try {
            const TradePreparationProgress cancelled = co_await coordinator->cancel();
            if (m_revision == epoch)
                recordPreparation(cancelled);
        } catch (const std::exception& failure) {
            qCWarning(socialPreparationLog).noquote()
                << "The exchange's failed preparation could not be cancelled at the service:"
                << failure.what();
        }
    }
    if (m_revision == epoch)
        endSocialPreparation();
}

QCoro::Task<std::string> SaveTradeCoordinator::readySocialPreparation(std::string peer, std::uint64_t epoch)
{
    TradePreparationCoordinator& coordinator = tradePreparation();
    try {
        recordPreparation(co_await coordinator.start(peer, "social"));
    } catch (const pryltrade::ServiceLedgerTradeError& failure) {
        if (failure.errorCase() != pryltrade::ServiceLedgerTradeError::Case::refused)
            throw;
        // The exchange screen shows a refusal's words as they stand.
        qCWarning(socialPreparationLog).noquote()
            << "The ledger refused the exchange's preparation with" << QString::fromStdString(peer) + ":"
            << QString::fromStdString(failure.reason());
        throw SocialError::refused("Exchange not possible: " + failure.reason() + ".");
    }
    const auto deadline = std::chrono::steady_clock::now() + socialPreparationLimit;
    while (m_revision == epoch && std::chrono::steady_clock::now() < deadline) {
        const TradePreparationProgress& progress = *m_tradePreparationProgress;
        switch (progress.progressCase()) {
        case TradePreparationProgress::Case::ready:
            co_return std::string(progress.pair()->preparation().preparationID);
        case TradePreparationProgress::Case::ended:
            // Cancelled or expired before both games were ready: nothing was proposed, and the picker's send
            // starts a new preparation.
            qCWarning(socialPreparationLog).noquote()
                << "The exchange's preparation with" << QString::fromStdString(peer)
                << "ended before both games were ready.";
            throw SocialError::refused(
                "Exchange not possible: the preparation ended before both games were ready. Send the request "
                "again.");
        case TradePreparationProgress::Case::consumed:
            throw SocialError(SocialCase::invalidResponse);
        case TradePreparationProgress::Case::waiting:
            break;
        }
        co_await QCoro::sleepFor(socialPreparationPoll);
        recordPreparation(co_await tradePreparation().pollCurrent());
    }
    throw SocialError(SocialCase::timedOut);
}

bool SaveTradeCoordinator::admittedOnSocialDelivery() const
{
    if (!m_admission || !m_social || !m_social->review())
        return false;
    const SocialValue receipt = (*m_social->review())["receipt"];
    if (receipt.kind() != SocialValue::Kind::object)
        return false;
    try {
        const pryltrade::ServiceSaveReceipt delivered
            = prylservices::social::ServiceSocialExchangeCodec::receipt(receipt);
        return delivered.scope == m_admission->head.scope && delivered.revision <= m_admission->head.revision;
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<> SaveTradeCoordinator::completeSocial()
{
    if (m_socialRestoring)
        co_return;
    const auto self = shared_from_this();
    // A game start under way settles the exchange itself: it is joined, for retiring it would leave the game
    // it was starting paused with nobody to play it on. One that failed is tried again as any game start.
    if (m_preparation && !co_await prepareForPlayback())
        throw SocialError(SocialCase::unavailable);
    // The game start's own settlement of the exchange already admitted the game on its delivered save (or a
    // later one): retiring that session again would only stop the game the player is back in.
    if (m_socialRestoring || admittedOnSocialDelivery())
        co_return;
    m_socialRestoring = true;
    // The exchange used its preparation up: it holds the game no longer and serves no trade.
    endSocialPreparation();
    retire(m_renewingProfileCredential);
    const bool admitted = co_await prepareForPlayback();
    m_socialRestoring = false;
    if (!admitted)
        throw SocialError(SocialCase::unavailable);
}

QCoro::Task<> SaveTradeCoordinator::closeSocialExchange()
{
    const auto self = shared_from_this();
    prylservices::social::QuorSocialExchangeModel& model = social();
    if (!model.canExit())
        throw SocialError(SocialCase::busy);
    if (model.pendingConsent()) {
        co_await model.cancel();
        if (model.pendingConsent())
            throw SocialError(SocialCase::unavailable);
    }
    endSocialPreparation();
    model.invalidate();
}

void SaveTradeCoordinator::endSocialPreparation()
{
    if (!m_preparationClaim || m_preparationClaim->purpose != "social")
        return;
    tradePreparation().retire();
    m_preparedTradePair.reset();
    m_tradePreparationProgress.reset();
    m_preparedTradeBaseline.reset();
}

} // namespace prylsavecoordinator
