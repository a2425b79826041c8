#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/trading/QuorTradeModel.hpp"

#include <QPointer>
#include <QTimer>

#include <chrono>

namespace quorhost {

using prylservices::QuorServices;

namespace {

constexpr std::chrono::seconds tradeMonitorInterval(1);

} // namespace

void PlayerMeetings::startTradeMonitor()
{
    if (m_tradeMonitor)
        return;
    m_tradeMonitor = std::make_unique<QTimer>();
    m_tradeMonitor->setSingleShot(true);
    m_tradeMonitor->setTimerType(Qt::PreciseTimer);
    // Each round waits for the previous one before the next second starts.
    QObject::connect(m_tradeMonitor.get(), &QTimer::timeout, this, [this] { runTradeMonitorRound(); });
    m_tradeMonitor->start(tradeMonitorInterval);
}

void PlayerMeetings::stopTradeMonitor()
{
    m_tradeMonitor.reset();
}

QCoro::Task<> PlayerMeetings::runTradeMonitorRound()
{
    QPointer<PlayerMeetings> self(this);
    co_await m_surroundings.retrySaveSynchronization();
    if (!self)
        co_return;
    co_await releaseHeldTrade();
    if (!self)
        co_return;
    tellSetAsideSaves();
    tellRecoveredTrades();
    co_await answerLeftTradeRequestWhenReady();
    if (!self)
        co_return;
    co_await pollTradingIfEligible();
    // A monitor stopped meanwhile stays stopped; one started anew already runs its own second.
    if (self && m_tradeMonitor && !m_tradeMonitor->isActive())
        m_tradeMonitor->start(tradeMonitorInterval);
}

QCoro::Task<> PlayerMeetings::releaseHeldTrade()
{
    // The trade page holds the game while its save is checked, and the hub's synchronisation is due to be
    // tried again: the menu closes, as its EXIT does, so that the game tries as one under no menu does, and
    // a trade the service committed is finished, and told over the game, once the service answers.
    const auto* model = m_core.companions.meeting->tradeModel();
    if (!m_core.sceneActive || !m_interaction || m_page != PrylInteractionPage::trade || !model
        || !model->showsRecoveryRetry() || model->snapshot().request
        || model->snapshot().status.tone != QuorTradeStatus::Tone::recovery
        || !m_core.companions.saveHub->automaticRetryDue())
        co_return;
    co_await close();
}

bool PlayerMeetings::tradeMonitorEligible() const
{
    // A ferry departure saving its source game holds trades until that save is proven.
    if (m_surroundings.ferrySourcePreparing())
        return false;
    const auto screen = m_surroundings.screen();
    if (!m_core.sceneActive || !screen.loaded
        || m_core.services->savePolicy() != QuorServices::SavePolicy::online)
        return false;
    if (screen.menuPresented || screen.importerPresented || screen.showingLibrary || screen.busy
        || screen.saving || screen.audioInterruptionPending)
        return false;
    // A meeting menu past its actions page holds the game for the trade or exchange it shows.
    const bool tradePage = m_interaction && m_page != PrylInteractionPage::actions;
    if (!tradePage && !m_surroundings.acceptsInput())
        return false;
    return m_core.companions.meeting->canMonitorTrades();
}

QCoro::Task<> PlayerMeetings::pollTradingIfEligible()
{
    MeetingCompanion& meeting = *m_core.companions.meeting;
    if (meeting.exchangeActive() || meeting.hasSocialExchange()) {
        // An exchange under way is followed even while the hub could not monitor trades; trades wait.
        const auto screen = m_surroundings.screen();
        if (m_core.sceneActive && screen.loaded
            && m_core.services->savePolicy() == QuorServices::SavePolicy::online && !screen.menuPresented
            && !screen.importerPresented && !screen.showingLibrary && !screen.audioInterruptionPending
            && !screen.busy && !screen.saving)
            co_await meeting.pollExchanges();
        co_return;
    }
    if (!tradeMonitorEligible())
        co_return;
    QPointer<PlayerMeetings> self(this);
    co_await meeting.pollTrades();
    if (self)
        co_await meeting.pollExchanges();
}

} // namespace quorhost
