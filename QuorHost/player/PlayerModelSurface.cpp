// The model's public surface over the features it composes: each call is handed to the feature that owns
// the state.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/presentation/PlayerPresentation.hpp"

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

bool PlayerModel::readAloudEnabled() const
{
    return m_presentation->readAloudEnabled();
}
void PlayerModel::setReadAloudEnabled(bool enabled)
{
    m_presentation->setReadAloudEnabled(enabled);
}
bool PlayerModel::followPokemonEnabled() const
{
    return m_presentation->followPokemonEnabled();
}
void PlayerModel::setFollowPokemonEnabled(bool enabled)
{
    m_presentation->setFollowPokemonEnabled(enabled);
}
bool PlayerModel::extendedViewEnabled() const
{
    return m_presentation->extendedViewEnabled();
}
void PlayerModel::setExtendedViewEnabled(bool enabled)
{
    m_presentation->setExtendedViewEnabled(enabled);
}
const HandheldShellTone& PlayerModel::shellTone() const
{
    return m_presentation->shellTone();
}
QColor PlayerModel::shellColor() const
{
    return m_presentation->shellColor();
}
void PlayerModel::requestExtendedView(prylcore::ExtendedViewSides sides)
{
    m_presentation->requestExtendedView(sides);
}
const prylcore::ExtendedViewSides& PlayerModel::extendedViewRequest() const
{
    return m_presentation->extendedViewRequest();
}
void PlayerModel::setExtendedViewPinInsets(const prylcore::ExtendedViewPinInsets& insets)
{
    m_presentation->setExtendedViewPinInsets(insets);
}
QCoro::Task<> PlayerModel::readScreenNow()
{
    return m_presentation->readScreenNow();
}
QString PlayerModel::readingNotice() const
{
    return m_presentation->readingNotice();
}
void PlayerModel::dismissReadingNotice()
{
    m_presentation->dismissReadingNotice();
}

} // namespace quorhost
