/*
 * Joins the save hub, a lazily built trading controller and the hub's exchange model to the
 * callbacks of the current presentation. Opening and polling a trade go through the controller,
 * which reaches the hub through m_tradingHub; opening and polling an exchange go to the hub's
 * social model. News travels back through hooks that read the shared presentation when they fire,
 * so setPresentation() takes effect without installing them again. Status queries leave the
 * controller unbuilt, while opening or polling a trade builds it.
 */
#include "QuorHost/savehub/OnlineMeeting.hpp"

#include "QuorHost/savehub/CrossRegionTradePeers.hpp"

namespace quorhost {

namespace {

// Needs the model of a built controller; tradeRequest() handles the unbuilt case. Any direction
// other than incoming counts as outgoing.
MeetingTradeRequest requestOf(const QuorTradeModel& model)
{
    const auto& request = model.snapshot().request;
    if (!request)
        return MeetingTradeRequest::none;
    return request->direction == QuorTradeRequest::Direction::incoming ? MeetingTradeRequest::incoming
                                                                       : MeetingTradeRequest::outgoing;
}

} // namespace

// m_hub is declared before m_tradingHub and so is initialized first. The trading hub has to be
// built from m_hub, because the hub parameter has been moved from by then. The hub must not be
// null: the body dereferences it at once.
OnlineMeeting::OnlineMeeting(std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub,
    std::shared_ptr<prylservices::QuorServices> services, QuorTradingController::Identity identity,
    QuorTradingController::ROMData romData, bool nuzlocke,
    std::function<std::optional<std::string>()> ownedROM)
    : m_hub(std::move(hub))
    , m_tradingHub(std::make_shared<OnlineTradingHub>(m_hub))
    , m_services(std::move(services))
    , m_identity(std::move(identity))
    , m_romData(std::move(romData))
    , m_nuzlocke(nuzlocke)
    , m_ownedROM(std::move(ownedROM))
{
    // Captures this, unlike the hooks after it, so the destructor has to remove it. If it fires
    // before the controller exists, trading() builds one just to invalidate it.
    m_hub->invalidateTrading = [this] { trading().invalidate(); };
    m_hub->social().onIncoming
        = [presentation = m_presentation](std::string peer, std::string name) -> QCoro::Task<> {
        if (presentation->incomingExchange)
            co_await presentation->incomingExchange(std::move(peer), std::move(name));
    };
    // Set before any menu's view chains itself after it: the menu that shows an exchange complete tells it
    // the moment it shows it.
    m_hub->social().onChange = [presentation = m_presentation] {
        if (presentation->exchangeChanged)
            presentation->exchangeChanged();
    };
}

// onChange stays installed: it holds the presentation, not this companion, and finds no callback
// to run once the presentation is emptied. The same emptying silences the controller's hooks if a
// waiting coroutine still holds the controller.
OnlineMeeting::~OnlineMeeting()
{
    m_hub->invalidateTrading = nullptr;
    m_hub->social().onIncoming = nullptr;
    *m_presentation = {};
}

void OnlineMeeting::setPresentation(MeetingPresentation presentation)
{
    *m_presentation = std::move(presentation);
}

// Builds the controller on the first call and returns the same one afterwards. Its hooks capture
// the shared presentation instead of this, because a coroutine may keep the controller alive after
// the companion is gone.
QuorTradingController& OnlineMeeting::trading()
{
    if (m_trading)
        return *m_trading;
    const auto presentation = m_presentation;
    m_trading
        = QuorTradingController::create(m_tradingHub, std::make_shared<QuorServicesForTrading>(m_services),
            m_identity, m_romData, [presentation]() -> std::optional<QUuid> {
                return presentation->presentationID ? presentation->presentationID() : std::nullopt;
            });
    m_trading->onIncomingRequest = [presentation](std::string peer, std::string name) -> QCoro::Task<> {
        if (presentation->incomingTrade)
            co_await presentation->incomingTrade(std::move(peer), std::move(name));
    };
    m_trading->onTradeFinished = [presentation](bool exchanged) -> QCoro::Task<> {
        if (presentation->tradeFinished)
            co_await presentation->tradeFinished(exchanged);
    };
    m_trading->onTradeWord = [presentation](std::string word) {
        if (presentation->tradeWord)
            presentation->tradeWord(std::move(word));
    };
    m_trading->onTradeExchange = [presentation](std::string word) {
        if (presentation->tradeExchange)
            presentation->tradeExchange(std::move(word));
    };
    m_trading->onPreparationRecoveryRequired = [presentation](QUuid presentationID) {
        if (presentation->preparationRecoveryRequired)
            presentation->preparationRecoveryRequired(presentationID);
    };
    return *m_trading;
}

std::optional<prylsavecoordinator::ReconciledSaveSession> OnlineMeeting::tradeAdmission() const
{
    return m_hub->tradeAdmission();
}

bool OnlineMeeting::canMonitorTrades() const
{
    return m_hub->canMonitorTrades();
}

bool OnlineMeeting::hasSocialExchange() const
{
    return m_hub->hasSocialExchange();
}

// The coroutines below hold what they run on for their whole run, so that the player model may drop this
// companion while one waits.
QCoro::Task<> OnlineMeeting::cancelTradePreparation()
{
    const auto hub = m_hub;
    // The hub also returns the preparation's progress, which is dropped here.
    co_await hub->cancelTradePreparation();
}

std::optional<std::string> OnlineMeeting::takeCompletedEvolutionMessage()
{
    return m_hub->takeCompletedEvolutionMessage();
}

std::vector<prylsavecoordinator::EndedTradeRequest> OnlineMeeting::takeEndedTradeRequests()
{
    return m_hub->takeEndedTradeRequests();
}

std::vector<prylsavecoordinator::RecoveredTradeDelivery> OnlineMeeting::takeRecoveredTradeDeliveries()
{
    return m_hub->takeRecoveredDeliveries();
}

void OnlineMeeting::endedTradeRequestTold(const std::string& requestID)
{
    m_hub->endedTradeRequestTold(requestID);
}

void OnlineMeeting::tradeTold(const std::string& reservationID)
{
    m_hub->tradeTold(reservationID);
}

std::vector<prylsavecoordinator::FinishedExchange> OnlineMeeting::takeFinishedExchanges()
{
    return m_hub->takeFinishedExchanges();
}

void OnlineMeeting::exchangeTold(const std::string& exchangeID)
{
    m_hub->exchangeTold(exchangeID);
}

QCoro::Task<> OnlineMeeting::openTrade(std::string peerID)
{
    // shared_from_this() gives the coroutine its own share of the controller. The reference from
    // trading() alone would dangle if the companion, and m_trading with it, went away during the
    // wait.
    const auto controller = trading().shared_from_this();
    co_await controller->open(std::move(peerID));
}

QCoro::Task<> OnlineMeeting::pollTrades()
{
    const auto controller = trading().shared_from_this();
    co_await controller->poll();
}

QCoro::Task<> OnlineMeeting::cancelUnsentTradePreparation(QUuid presentationID)
{
    const auto controller = trading().shared_from_this();
    co_await controller->cancelUnsentPreparation(presentationID);
}

void OnlineMeeting::rosterChanged()
{
    // A controller not built yet shows no request.
    if (m_trading)
        m_trading->rosterChanged();
}

bool OnlineMeeting::tradeBusy() const
{
    return m_trading && m_trading->model().isBusy();
}

bool OnlineMeeting::tradeActing() const
{
    return m_trading && m_trading->model().isActing();
}

MeetingTradeRequest OnlineMeeting::tradeRequest() const
{
    return m_trading ? requestOf(m_trading->model()) : MeetingTradeRequest::none;
}

// Agrees with tradeRequest(): there is an ID exactly when that returns something other than none.
std::optional<std::string> OnlineMeeting::tradeRequestID() const
{
    if (!m_trading || !m_trading->model().snapshot().request)
        return std::nullopt;
    return m_trading->model().snapshot().request->id;
}

QCoro::Task<> OnlineMeeting::openExchange(std::string peerID)
{
    const auto hub = m_hub;
    co_await hub->social().open(std::move(peerID));
}

QCoro::Task<> OnlineMeeting::pollExchanges()
{
    const auto hub = m_hub;
    co_await hub->social().poll();
}

// A settled exchange no longer counts, even while the model still calls itself active: active and
// settled gives false, active and unsettled gives true.
bool OnlineMeeting::exchangeActive() const
{
    const auto& social = m_hub->social();
    return social.active() && !social.settled();
}

QCoro::Task<> OnlineMeeting::closeExchange()
{
    const auto hub = m_hub;
    co_await hub->closeSocialExchange();
}

// Reads the ROM, the roster and the profile anew at each call. Without a profile the player's ID
// is unknown, so no peer is left out for being the player.
std::vector<CrossRegionTradePeer> OnlineMeeting::currentCrossRegionTradePeers() const
{
    const auto profile = m_services->account()->profile();
    return crossRegionTradePeers(m_nuzlocke, m_ownedROM(), m_services->presence()->snapshot(),
        profile ? std::optional(profile->playerID) : std::nullopt);
}

} // namespace quorhost
