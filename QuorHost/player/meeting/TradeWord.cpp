#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include <QTimer>

#include <algorithm>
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

void PlayerMeetings::tellWithdrawnRequests()
{
    // Told once the roster can name the other players.
    const auto snapshot = m_core.services->presence()->snapshot();
    if (!snapshot.hasReceivedRoster)
        return;
    const auto& peers = snapshot.peers;
    for (const auto& peerID : m_core.companions.meeting->takeWithdrawnTradeRequests()) {
        // A player missing from the roster is named by their id, as on the trade screen.
        const auto listed = std::ranges::find(peers, peerID, &prylservices::PresencePeer::id);
        const auto name = listed != peers.end() ? listed->name : peerID;
        tellTradeWord(QStringLiteral("Your trade request to ") + QString::fromStdString(name)
            + QStringLiteral(" was withdrawn as your game started again."));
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
