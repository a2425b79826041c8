#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/savehub/SetAsideSaveWord.hpp"
#include "QuorHost/trading/TradeWords.hpp"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quorhost {

QString PlayerMeetings::tradeWordLine() const
{
    // A request left to answer, which takes the same place, comes first.
    return m_interaction || leftTradeRequest() || m_tradeWords.empty() ? QString() : m_tradeWords.front();
}

void PlayerMeetings::tellTradeWord(QString word)
{
    // A word already waiting is not told twice, and none takes the place of another before it was seen.
    if (word.isEmpty() || std::ranges::find(m_tradeWords, word) != m_tradeWords.end())
        return;
    m_tradeWords.push_back(std::move(word));
    if (m_tradeWords.size() == 1)
        m_tradeWordLeft = m_surroundings.tradeWordShown;
    followTradeWordSight();
    m_surroundings.changed();
}

void PlayerMeetings::setTradeWordInSight(bool inSight)
{
    m_tradeWordInSight = inSight;
    followTradeWordSight();
}

void PlayerMeetings::followTradeWordSight()
{
    if (!m_tradeWordExpiry) {
        m_tradeWordExpiry = std::make_unique<QTimer>();
        m_tradeWordExpiry->setSingleShot(true);
        QObject::connect(m_tradeWordExpiry.get(), &QTimer::timeout, this, [this] { dismissTradeWord(); });
    }
    const bool shown = m_tradeWordInSight && !tradeWordLine().isEmpty();
    if (shown && !m_tradeWordExpiry->isActive()) {
        m_tradeWordExpiry->start(m_tradeWordLeft);
    } else if (!shown && m_tradeWordExpiry->isActive()) {
        m_tradeWordLeft = std::chrono::milliseconds(std::max(m_tradeWordExpiry->remainingTime(), 0));
        m_tradeWordExpiry->stop();
    }
}

void PlayerMeetings::tellRecoveredTrades()
{
    const auto snapshot = m_core.services->presence()->snapshot();
    if (!snapshot.hasReceivedRoster)
        return;
    for (const auto& peer : snapshot.peers)
        m_seenNames[peer.id] = peer.name;
    MeetingCompanion& meeting = *m_core.companions.meeting;
    const bool startedAgain = !m_core.ownedCartridge || m_tradedInLoad != m_core.ownedCartridge->token;
    for (const auto& ended : meeting.takeEndedTradeRequests()) {
        // The name the player saw them by when the roster has not listed them since.
        if (!ended.peerName.empty())
            m_seenNames.try_emplace(ended.peerPlayerID, ended.peerName);
        const bool lost = m_tradesLostWith.erase(ended.peerPlayerID) > 0
            || snapshot.status == prylservices::PresenceStatus::reconnecting;
        const auto cause = startedAgain ? trading::TradeEndCause::gameStartedAgain
            : lost                      ? trading::TradeEndCause::connectionLost
                                        : trading::TradeEndCause::leftTheTrade;
        tellTradeWord(QString::fromStdString(
            trading::endedRequestWord(seenName(ended.peerPlayerID), ended.ending, cause)));
    }
    // A trade menu tells the trade it finishes itself. Only a game that started again was away from it.
    if (!m_interaction)
        tellRecoveredDeliveries(meeting.takeRecoveredTradeDeliveries(), startedAgain);
    tellFinishedExchanges();
}

void PlayerMeetings::tellSetAsideSaves()
{
    for (const auto& save : m_core.companions.saveHub->takeSetAsideSaves())
        tellTradeWord(QString::fromStdString(setAsideSaveWord(save)));
}

std::string PlayerMeetings::seenName(const std::string& playerID)
{
    for (const auto& peer : m_core.services->presence()->snapshot().peers)
        m_seenNames[peer.id] = peer.name;
    const auto seen = m_seenNames.find(playerID);
    return seen != m_seenNames.end() ? seen->second : std::string(trading::unnamedPlayer);
}

void PlayerMeetings::tellRecoveredDeliveries(
    const std::vector<prylsavecoordinator::RecoveredTradeDelivery>& deliveries, bool whileAway)
{
    for (const auto& delivery : deliveries) {
        m_tradesLostWith.erase(delivery.peerPlayerID);
        std::string word = trading::recoveredTradeWord(
            seenName(delivery.peerPlayerID), delivery.given, delivery.received, whileAway);
        if (delivery.restoredTradeSave)
            word += std::string(" ") + trading::restoredTradeSaveLine;
        tellTradeWord(QString::fromStdString(word));
    }
}

void PlayerMeetings::dismissTradeWord()
{
    if (m_tradeWordExpiry)
        m_tradeWordExpiry->stop();
    if (m_tradeWords.empty())
        return;
    m_tradeWords.pop_front();
    m_tradeWordLeft = m_surroundings.tradeWordShown;
    followTradeWordSight();
    m_surroundings.changed();
}

} // namespace quorhost
