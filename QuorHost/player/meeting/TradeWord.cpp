#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/trading/TradeWords.hpp"

#include <QTimer>

#include <chrono>

namespace quorhost {

namespace {

// Long enough to read over the game, short enough not to stay in the way.
constexpr std::chrono::seconds tradeWordShown(12);

} // namespace

QString PlayerMeetings::tradeWordLine() const
{
    // A request left to answer, which takes the same place, comes first.
    return m_interaction || leftTradeRequest() ? QString() : m_tradeWord;
}

void PlayerMeetings::tellTradeWord(QString word)
{
    m_tradeWord = std::move(word);
    if (!m_tradeWordExpiry) {
        m_tradeWordExpiry = std::make_unique<QTimer>();
        m_tradeWordExpiry->setSingleShot(true);
        QObject::connect(m_tradeWordExpiry.get(), &QTimer::timeout, this, [this] { dismissTradeWord(); });
    }
    m_tradeWordExpiry->start(tradeWordShown);
    m_surroundings.changed();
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
    for (const auto& peerID : meeting.takeWithdrawnTradeRequests())
        tellTradeWord(QString::fromStdString(trading::withdrawnRequestWord(seenName(peerID), startedAgain)));
    // A trade menu tells the trade it finishes itself. Only a game that started again was away from it.
    if (!m_interaction)
        tellRecoveredDeliveries(meeting.takeRecoveredTradeDeliveries(), startedAgain);
    tellFinishedExchanges();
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
    if (m_tradeWord.isEmpty())
        return;
    m_tradeWord.clear();
    m_surroundings.changed();
}

} // namespace quorhost
