// The model's public surface over the features it composes: each call is handed to the feature that owns
// the state.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/ferry/PlayerFerry.hpp"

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

prylservices::PresenceStatus PlayerModel::ferryPresenceStatus() const
{
    return m_ferry->presenceStatus();
}
const std::optional<prylservices::ServicePresenceContext>& PlayerModel::ferryPresenceContext() const
{
    return m_ferry->presenceContext();
}
std::uint64_t PlayerModel::ferryPresenceRevision() const
{
    return m_ferry->presenceRevision();
}
void PlayerModel::setRegionFerryClerk(std::function<bool()> clerk)
{
    m_ferry->setRegionFerryClerk(std::move(clerk));
}
bool PlayerModel::regionFerryOffered() const
{
    return m_ferry->regionFerryOffered();
}
void PlayerModel::configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess> access)
{
    m_ferry->configureAccount(std::move(access));
}
const std::shared_ptr<QuorFerryAccountAccess>& PlayerModel::ferryAccount() const
{
    return m_ferry->account();
}
QCoro::Task<std::shared_ptr<prylservices::ferry::ServiceFerryDeparture>> PlayerModel::prepareFerryQA(
    prylferry::FerryRegion destination)
{
    return m_ferry->prepareQA(destination);
}
QCoro::Task<prylservices::ferry::ServiceFerryPreparedSource> PlayerModel::prepareFerrySource(
    bool keepSourceHeld)
{
    return m_ferry->prepareSource(keepSourceHeld);
}
QCoro::Task<> PlayerModel::discardHeldFerrySource()
{
    return m_ferry->discardHeldSource();
}
bool PlayerModel::hasHeldFerrySource() const
{
    return m_ferry->holdsSource();
}
bool PlayerModel::ferrySourcePreparing() const
{
    return m_ferry->sourcePreparing();
}
std::optional<prylfeatures::FerryDestinationRequest> PlayerModel::ferryTicketRequest() const
{
    return m_ferry->ticketRequest();
}
bool PlayerModel::ferryTicketPickingDestination() const
{
    return m_ferry->pickingDestination();
}
void PlayerModel::chooseFerryTransport()
{
    m_ferry->chooseTransport();
}
QCoro::Task<> PlayerModel::closeFerryTicket()
{
    return m_ferry->closeTicket();
}
QCoro::Task<bool> PlayerModel::takeRegionFerry(std::string destination)
{
    return m_ferry->takeRegionFerry(std::move(destination));
}
QCoro::Task<> PlayerModel::chooseFerryDestination(std::string wire)
{
    return m_ferry->chooseDestination(std::move(wire));
}
void PlayerModel::refuseFerry(const std::string& text) const
{
    m_ferry->refuse(text);
}
void PlayerModel::setFerryRoutes(std::function<void(std::string wire)> regionFerry,
    std::function<void(prylferry::FerryRegion)> durableFerry, std::function<void(std::string text)> refused)
{
    m_ferry->setRoutes(std::move(regionFerry), std::move(durableFerry), std::move(refused));
}

} // namespace quorhost
