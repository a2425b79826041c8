// The model's public surface over the features it composes: each call is handed to the feature that owns
// the state.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/PlayerAdminTools.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"

#include "PrylFeatures/trade/GameAdminSession.hpp"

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

// The operator's private tools.
std::shared_ptr<AdminNativeScope> PlayerModel::openAdminNativeScope(std::stop_token cancellation)
{
    return m_admin->openAdminNativeScope(std::move(cancellation));
}
void PlayerModel::closeAdminNativeScope(const std::shared_ptr<AdminNativeScope>& scope)
{
    m_admin->closeAdminNativeScope(scope);
}
void PlayerModel::requireAdminNative(const AdminNativeScope& scope) const
{
    m_admin->requireAdminNative(scope);
}
QCoro::Task<AdminIdleGame> PlayerModel::adminIdle(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope, prylruntime::Reservation reservation)
{
    return m_admin->adminIdle(std::move(cartridge), std::move(scope), std::move(reservation));
}
QCoro::Task<> PlayerModel::finishAdminSave(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope, prylruntime::Reservation reservation)
{
    return m_admin->finishAdminSave(std::move(cartridge), std::move(scope), std::move(reservation));
}
bool PlayerModel::adminRecoveryPending() const
{
    return m_admin->recoveryPending();
}
const std::optional<std::string>& PlayerModel::adminRecoveryDigest() const
{
    return m_admin->recoveryDigest();
}
QCoro::Task<QString> PlayerModel::retryAdminSave()
{
    return m_admin->retryAdminSave();
}
QCoro::Task<QString> PlayerModel::applyAdminCodes(
    prylruntime::CheatCodeFormat format, std::string text, AdminAuthorize authorize)
{
    return m_admin->applyAdminCodes(format, std::move(text), std::move(authorize));
}
QCoro::Task<QString> PlayerModel::applyAdminItem(int item, int quantity, AdminAuthorize authorize)
{
    return m_admin->applyAdminItem(item, quantity, std::move(authorize));
}
QCoro::Task<> PlayerModel::armAdminEncounter(int species, int level, bool shiny,
    std::optional<prylservices::ServiceEncounterGift> gift, AdminAuthorize authorize,
    std::stop_token cancellation)
{
    return m_admin->armAdminEncounter(
        species, level, shiny, std::move(gift), std::move(authorize), std::move(cancellation));
}
void PlayerModel::cancelAdminEncounter()
{
    m_admin->cancelAdminEncounter();
}
bool PlayerModel::canAcceptEncounterGift() const
{
    return m_admin->canAcceptEncounterGift();
}
QCoro::Task<bool> PlayerModel::receiveEncounterGift(
    prylservices::ServiceEncounterGift gift, AdminAuthorize authorize, std::stop_token cancellation)
{
    return m_admin->receiveEncounterGift(std::move(gift), std::move(authorize), std::move(cancellation));
}
QCoro::Task<std::optional<prylfeatures::GameAdminSession>> PlayerModel::adminCatalog()
{
    return m_admin->adminCatalog();
}
QString PlayerModel::adminEncounterStatus() const
{
    return m_admin->encounterStatus();
}
bool PlayerModel::adminEncounterArmed() const
{
    return m_admin->encounterArmed();
}
bool PlayerModel::adminEncounterIsGift() const
{
    return m_admin->encounterIsGift();
}
const std::optional<NuzlockeEncounterReceipt>& PlayerModel::nuzlockeEncounterReceipt() const
{
    return m_admin->nuzlockeEncounterReceipt();
}
QCoro::Task<> PlayerModel::armAdminBattle(
    prylruntime::BattleAdminKind kind, bool resuming, AdminAuthorize authorize, std::stop_token cancellation)
{
    return m_admin->armAdminBattle(kind, resuming, std::move(authorize), std::move(cancellation));
}
void PlayerModel::cancelAdminBattle(prylruntime::BattleAdminKind kind)
{
    m_admin->cancelAdminBattle(kind);
}
void PlayerModel::cancelPrivilegedAdminLeases()
{
    m_admin->cancelPrivilegedAdminLeases();
}
void PlayerModel::cancelAllAdminLeases()
{
    m_admin->cancelAllAdminLeases();
}
QCoro::Task<> PlayerModel::resumeAdminXPIfReady(AdminAuthorize authorize, std::stop_token cancellation)
{
    return m_admin->resumeAdminXPIfReady(std::move(authorize), std::move(cancellation));
}
QString PlayerModel::adminCatchStatus() const
{
    return m_admin->catchStatus();
}
bool PlayerModel::adminXPEnabled() const
{
    return m_admin->xpEnabled();
}
quint64 PlayerModel::adminXPApplications() const
{
    return m_admin->xpApplications();
}
const CatchAuthorization& PlayerModel::nuzlockeCatchAuthorization() const
{
    return m_admin->nuzlockeCatchAuthorization();
}
void PlayerModel::setRadicalRedAdmin(bool on)
{
    m_admin->setRadicalRedAdmin(on);
}
bool PlayerModel::radicalRedAdminEntitled() const
{
    return m_admin->radicalRedAdminEntitled();
}

} // namespace quorhost
