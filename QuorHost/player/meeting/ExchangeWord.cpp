#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/social/ExchangeWords.hpp"

#include "PrylServices/social/QuorSocialExchangeModel.hpp"

namespace quorhost {

namespace {

// The fact an exchange's word tells, whether a menu or the line over the game tells it.
std::string exchangeFact(const std::string& exchangeID)
{
    return "exchange " + exchangeID;
}

} // namespace

std::optional<std::string> PlayerMeetings::exchangeShownComplete() const
{
    const auto* model = m_core.companions.meeting->exchangeModel();
    if (!m_interaction || m_page != PrylInteractionPage::social || !model || !model->finished())
        return std::nullopt;
    return (*model->review())["exchange"].string();
}

void PlayerMeetings::noteExchangeShownComplete()
{
    // What the menu showed may have gone with the change.
    m_words.follow();
    if (const auto exchange = exchangeShownComplete())
        m_words.shownElsewhere(
            exchangeFact(*exchange), [this, id = *exchange] { m_core.companions.meeting->exchangeTold(id); },
            [this, id = *exchange] { return menuShowing(exchangeShownComplete() == id); });
}

void PlayerMeetings::tellFinishedExchanges()
{
    noteExchangeShownComplete();
    if (m_interaction)
        return;
    const bool whileAway = !m_core.ownedCartridge || m_exchangedInLoad != m_core.ownedCartridge->token;
    const bool reconnecting
        = m_core.services->presence()->snapshot().status == prylservices::PresenceStatus::reconnecting;
    for (const auto& exchange : m_core.companions.meeting->takeFinishedExchanges()) {
        // The roster's name first, as the trade words name a player; else the one the exchange gave.
        std::string name = seenName(exchange.peerPlayerID);
        if (name == trading::unnamedPlayer && exchange.peerName)
            name = *exchange.peerName;
        std::string word;
        if (exchange.acceptNotMade) {
            const bool lost = m_exchangesLostWith.erase(exchange.peerPlayerID) > 0 || reconnecting;
            word = social::acceptNotMadeWord(name, exchange.given.empty(),
                whileAway  ? trading::TradeEndCause::gameStartedAgain
                    : lost ? trading::TradeEndCause::connectionLost
                           : trading::TradeEndCause::leftTheTrade);
        } else {
            word = social::finishedExchangeWord(name, exchange.given, exchange.received, whileAway);
        }
        if (exchange.restoredExchangeSave)
            word += " " + social::restoredExchangeSaveLine(exchange.received);
        // Its record goes once the word was seen, by whichever hub the model has then.
        m_words.tell({ QString::fromStdString(word), exchangeFact(exchange.exchangeID),
            [this, id = exchange.exchangeID] { m_core.companions.meeting->exchangeTold(id); } });
    }
}

} // namespace quorhost
