// The model's public surface over the features it composes: each call is handed to the feature that owns
// the state.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"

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

bool PlayerModel::nuzlockeSaveNeeded() const
{
    return m_nuzlocke->saveNeeded();
}
bool PlayerModel::nuzlockeRecoveryRunning() const
{
    return m_nuzlocke->recoveryRunning();
}
const std::shared_ptr<QuorNuzlockeOwner>& PlayerModel::nuzlockeOwner() const
{
    return m_nuzlocke->owner();
}
QCoro::Task<> PlayerModel::bindNuzlockeRunBeforeStart(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    return m_nuzlocke->bindBeforeStart(std::move(session));
}
QCoro::Task<> PlayerModel::finishReplacementNuzlockeRun(std::shared_ptr<QuorNuzlockeOwner> owner)
{
    return m_nuzlocke->finishReplacementRun(std::move(owner));
}
const std::optional<prylfeatures::NuzlockeServerSnapshot>& PlayerModel::areaTrackerSnapshot() const
{
    return m_nuzlocke->areaTrackerSnapshot();
}
QString PlayerModel::areaTrackerMessage() const
{
    return m_nuzlocke->areaTrackerMessage();
}
bool PlayerModel::areaTrackerLoading() const
{
    return m_nuzlocke->areaTrackerLoading();
}
QCoro::Task<> PlayerModel::refreshAreaTracker()
{
    return m_nuzlocke->refreshAreaTracker();
}

} // namespace quorhost
