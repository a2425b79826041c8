// The model's public surface over the features it composes: each call is handed to the feature that owns
// the state.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"

namespace quorhost {

const prylservices::PresenceChatSnapshot& PlayerModel::chatSnapshot() const
{
    return m_chat->snapshot();
}
bool PlayerModel::chatExpanded() const
{
    return m_chat->expanded();
}
int PlayerModel::chatUnread() const
{
    return m_chat->unread();
}
QString PlayerModel::chatNotice() const
{
    return m_chat->notice();
}
prylservices::PresenceChatChannel PlayerModel::chatChannel() const
{
    return m_chat->channel();
}
QString PlayerModel::serverBanner() const
{
    return m_chat->serverBanner().value_or(QString());
}
const std::optional<QString>& PlayerModel::serverBannerText() const
{
    return m_chat->serverBanner();
}
bool PlayerModel::serverMaintenance() const
{
    return m_chat->snapshot().maintenance;
}
bool PlayerModel::chatAvailable() const
{
    return m_chat->available();
}
QString PlayerModel::chatChannelName() const
{
    return m_chat->channelName();
}
bool PlayerModel::chatHasLocalLines() const
{
    return m_chat->hasLocalLines();
}
void PlayerModel::setChatChannel(prylservices::PresenceChatChannel channel)
{
    m_chat->setChannel(channel);
}
void PlayerModel::setChatExpanded(bool expanded)
{
    m_chat->setExpanded(expanded);
}
bool PlayerModel::sendChat(const std::string& text, prylservices::PresenceChatChannel channel)
{
    return m_chat->send(text, channel);
}
void PlayerModel::receiveChat(const prylservices::PresenceChatSnapshot& snapshot)
{
    m_chat->receive(snapshot);
}
std::vector<ChatBubble> PlayerModel::chatBubbles(double now) const
{
    return m_chat->bubbles(now);
}

std::optional<prylcore::GBAKeys> PlayerModel::submittedKeys() const
{
    return m_input->submittedKeys();
}
std::uint64_t PlayerModel::keySubmissionCount() const
{
    return m_input->submissionCount();
}
bool PlayerModel::keySubmissionInFlight() const
{
    return m_input->submissionInFlight();
}
void PlayerModel::setTouchKeys(prylcore::GBAKeys keys)
{
    m_input->setTouchKeys(keys);
}
void PlayerModel::sendKeys()
{
    m_input->send();
}

const std::optional<PrylInteractionTarget>& PlayerModel::prylInteraction() const
{
    return m_meetings->interaction();
}
PrylInteractionPage PlayerModel::prylInteractionPage() const
{
    return m_meetings->page();
}
bool PlayerModel::prylInteractionReady() const
{
    return m_meetings->ready();
}
const std::optional<QString>& PlayerModel::prylInteractionNotice() const
{
    return m_meetings->notice();
}
bool PlayerModel::prylInteractionOpen() const
{
    return m_meetings->menuOpen();
}
QString PlayerModel::prylInteractionName() const
{
    return m_meetings->name();
}
QStringList PlayerModel::prylInteractionInfo() const
{
    return m_meetings->info();
}
bool PlayerModel::prylInteractionAllowsTrade() const
{
    return m_meetings->allowsTrade();
}
void PlayerModel::choosePrylOption(const QString& id)
{
    m_meetings->choose(id);
}
void PlayerModel::choosePrylAction(PrylInteractionAction action)
{
    m_meetings->chooseAction(action);
}
QCoro::Task<> PlayerModel::closePrylInteraction()
{
    return m_meetings->close();
}
void PlayerModel::announcePrylOption(const QString& label)
{
    m_meetings->announce(label);
}
void PlayerModel::setBattleChallengeHandler(std::function<void(std::string peerID)> handler)
{
    m_meetings->setBattleChallengeHandler(std::move(handler));
}
QCoro::Task<> PlayerModel::presentIncomingSocial(std::string peerID, std::string name)
{
    return m_meetings->presentIncomingSocial(std::move(peerID), std::move(name));
}
QCoro::Task<> PlayerModel::presentIncomingTrade(std::string peerID, std::string name)
{
    return m_meetings->presentIncomingTrade(std::move(peerID), std::move(name));
}
QCoro::Task<> PlayerModel::finishTradePresentation(bool exchanged)
{
    return m_meetings->finishTradePresentation(exchanged);
}
bool PlayerModel::canPrepareTrade(const prylsavecoordinator::ReconciledSaveSession& session,
    const std::string& peer, bool incoming, bool presented) const
{
    return m_meetings->canPrepareTrade(session, peer, incoming, presented);
}
QCoro::Task<> PlayerModel::presentTradePreparation(prylsavecoordinator::TradePreparationClaim claim)
{
    return m_meetings->presentTradePreparation(std::move(claim));
}
const std::optional<QuorEvolutionMovePrompt>& PlayerModel::evolutionMovePrompt() const
{
    return m_meetings->evolutionMovePrompt();
}
const std::optional<QString>& PlayerModel::evolutionResultMessage() const
{
    return m_meetings->evolutionResultMessage();
}
void PlayerModel::setEvolutionResultMessage(std::optional<QString> message)
{
    m_meetings->setEvolutionResultMessage(std::move(message));
}
QCoro::Task<std::optional<int>> PlayerModel::requestEvolutionMove(QuorEvolutionMovePrompt prompt)
{
    return m_meetings->requestEvolutionMove(std::move(prompt));
}
void PlayerModel::chooseEvolutionMove(const QUuid& promptID, std::optional<int> slot)
{
    m_meetings->chooseEvolutionMove(promptID, slot);
}
void PlayerModel::cancelEvolutionMove()
{
    m_meetings->cancelEvolutionMove();
}
bool PlayerModel::tradeMonitorRunning() const
{
    return m_meetings->tradeMonitorRunning();
}
bool PlayerModel::tradeMonitorEligible() const
{
    return m_meetings->tradeMonitorEligible();
}
QCoro::Task<> PlayerModel::pollTradingIfEligible()
{
    return m_meetings->pollTradingIfEligible();
}
const std::set<std::string, std::less<>>& PlayerModel::battleGames()
{
    return PlayerMeetings::battleGames();
}
bool PlayerModel::battlePresented() const
{
    return m_meetings->battlePresented();
}
QCoro::Task<bool> PlayerModel::prepareBattle()
{
    return m_meetings->prepareBattle();
}
QCoro::Task<> PlayerModel::finishBattle()
{
    return m_meetings->finishBattle();
}
QCoro::Task<QUrl> PlayerModel::battleROMURL(std::string sha)
{
    return m_meetings->battleROMURL(std::move(sha));
}

} // namespace quorhost
