#include "QuorHost/player/meeting/PlayerMeetings.hpp"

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
