#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/savehub/SetAsideSaveWord.hpp"
#include "QuorHost/trading/TradeWords.hpp"

namespace quorhost {

QString PlayerMeetings::tradeWordLine() const
{
    return m_words.shown();
}

void PlayerMeetings::tellTradeWord(QString word)
{
    m_words.tell({ std::move(word), std::nullopt, {} });
}

void PlayerMeetings::setTradeWordInSight(bool inSight)
{
    m_words.setInSight(inSight);
}

void PlayerMeetings::tellRecoveredTrades()
{
    const auto snapshot = m_core.services->presence()->snapshot();
    MeetingCompanion& meeting = *m_core.companions.meeting;
    const bool startedAgain = !m_core.ownedCartridge || m_tradedInLoad != m_core.ownedCartridge->token;
    // A trade menu tells the trade it finishes itself. Only a game that started again was away from it.
    if (!m_interaction) {
        for (auto& delivery : meeting.takeRecoveredTradeDeliveries())
            m_deliveriesToName.push_back(std::move(delivery));
    }
    if (!snapshot.hasReceivedRoster) {
        // Cut off from the world as a trade completed, the game holds it: a trade with a player met in this
        // run is told now, by the name he was seen by.
        std::vector<prylsavecoordinator::RecoveredTradeDelivery> named;
        std::erase_if(m_deliveriesToName, [&](auto& delivery) {
            const bool seen = !m_interaction && m_seenNames.contains(delivery.peerPlayerID);
            if (seen)
                named.push_back(std::move(delivery));
            return seen;
        });
        tellRecoveredDeliveries(named, startedAgain);
        return;
    }
    for (const auto& peer : snapshot.peers)
        m_seenNames[peer.id] = peer.name;
    for (const auto& ended : meeting.takeEndedTradeRequests()) {
        // The name the player saw them by when the roster has not listed them since.
        if (!ended.peerName.empty())
            m_seenNames.try_emplace(ended.peerPlayerID, ended.peerName);
        const bool lost = m_tradesLostWith.erase(ended.peerPlayerID) > 0
            || snapshot.status == prylservices::PresenceStatus::reconnecting;
        const auto cause = startedAgain ? trading::TradeEndCause::gameStartedAgain
            : lost                      ? trading::TradeEndCause::connectionLost
                                        : trading::TradeEndCause::leftTheTrade;
        const QString word = QString::fromStdString(
            trading::endedRequestWord(seenName(ended.peerPlayerID), ended.ending, cause));
        if (ended.requestID.empty()) {
            tellTradeWord(word);
            continue;
        }
        // Its record goes once the word was seen, by whichever hub the model has then.
        m_words.tell({ word, "ended trade request " + ended.requestID,
            [this, id = ended.requestID] { m_core.companions.meeting->endedTradeRequestTold(id); } });
    }
    if (!m_interaction)
        tellRecoveredDeliveries(std::exchange(m_deliveriesToName, {}), startedAgain);
    tellFinishedExchanges();
}

void PlayerMeetings::tellSetAsideSaves()
{
    // Its marker goes once the word was seen, by whichever hub the model has then.
    for (const auto& save : m_core.companions.saveHub->takeSetAsideSaves())
        m_words.tell({ QString::fromStdString(setAsideSaveWord(save)), "set-aside save " + save.file.string(),
            [this, file = save.file] { m_core.companions.saveHub->setAsideSaveTold(file); } });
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
        m_words.tell(recoveredDeliveryWord(delivery, whileAway));
    }
}

WordToTell PlayerMeetings::recoveredDeliveryWord(
    const prylsavecoordinator::RecoveredTradeDelivery& delivery, bool whileAway)
{
    // The name kept with the trade, which a player not yet back in the world still has.
    const std::string name = delivery.peerName.empty() ? seenName(delivery.peerPlayerID) : delivery.peerName;
    std::string word = trading::recoveredTradeWord(name, delivery.given, delivery.received, whileAway);
    if (delivery.restoredTradeSave)
        word += std::string(" ") + trading::restoredTradeSaveLine;
    // Its record goes once the word was seen, by whichever hub the model has then.
    return { QString::fromStdString(word), tradeFact(delivery.reservationID),
        [this, id = delivery.reservationID] { m_core.companions.meeting->tradeTold(id); } };
}

std::string PlayerMeetings::tradeFact(const std::string& reservationID)
{
    return "trade " + reservationID;
}

void PlayerMeetings::dismissTradeWord()
{
    m_words.dismiss();
}

} // namespace quorhost
