#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/social/ExchangeWords.hpp"
#include "QuorHost/trading/TradeWords.hpp"

#include "PrylServices/social/QuorSocialExchangeModel.hpp"

namespace quorhost {

void PlayerMeetings::noteExchangeShownComplete()
{
    MeetingCompanion& meeting = *m_core.companions.meeting;
    const auto* model = meeting.exchangeModel();
    if (!m_interaction || m_page != PrylInteractionPage::social || !model || !model->finished())
        return;
    if (const auto exchange = (*model->review())["exchange"].string())
        meeting.exchangeTold(*exchange);
}

void PlayerMeetings::tellFinishedExchanges()
{
    noteExchangeShownComplete();
    if (m_interaction)
        return;
    const bool whileAway = !m_core.ownedCartridge || m_exchangedInLoad != m_core.ownedCartridge->token;
    for (const auto& exchange : m_core.companions.meeting->takeFinishedExchanges()) {
        // The roster's name first, as the trade words name a player; else the one the exchange gave.
        std::string name = seenName(exchange.peerPlayerID);
        if (name == trading::unnamedPlayer && exchange.peerName)
            name = *exchange.peerName;
        std::string word = social::finishedExchangeWord(name, exchange.given, exchange.received, whileAway);
        if (exchange.restoredExchangeSave)
            word += " " + social::restoredExchangeSaveLine(exchange.received);
        tellTradeWord(QString::fromStdString(word));
    }
}

} // namespace quorhost
