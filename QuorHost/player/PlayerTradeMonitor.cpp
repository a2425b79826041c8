#include "QuorHost/player/PlayerModel.hpp"

#include <QPointer>

namespace quorhost {

using prylservices::QuorServices;

bool PlayerModel::tradeMonitorEligible() const
{
    // A ferry departure saving its source game holds trades until that save is proven.
    if (ferrySourcePreparing())
        return false;
    if (!m_core.sceneActive || !m_loaded || m_core.services->savePolicy() != QuorServices::SavePolicy::online)
        return false;
    if (m_menuPresented || m_importerPresented || m_showingLibrary || m_busy || m_saving
        || m_audioInterruptionPending)
        return false;
    // A meeting menu past its actions page holds the game for the trade or exchange it shows.
    const bool tradePage = m_prylInteraction && m_prylInteractionPage != PrylInteractionPage::actions;
    if (!tradePage && !acceptsInput())
        return false;
    return m_core.companions.meeting->canMonitorTrades();
}

QCoro::Task<> PlayerModel::pollTradingIfEligible()
{
    MeetingCompanion& meeting = *m_core.companions.meeting;
    if (meeting.exchangeActive() || meeting.hasSocialExchange()) {
        // An exchange under way is followed even while the hub could not monitor trades; trades wait.
        if (m_core.sceneActive && m_loaded
            && m_core.services->savePolicy() == QuorServices::SavePolicy::online && !m_menuPresented
            && !m_importerPresented && !m_showingLibrary && !m_audioInterruptionPending && !m_busy
            && !m_saving)
            co_await meeting.pollExchanges();
        co_return;
    }
    if (!tradeMonitorEligible())
        co_return;
    QPointer<PlayerModel> self(this);
    co_await meeting.pollTrades();
    if (self)
        co_await meeting.pollExchanges();
}

} // namespace quorhost
