/*
 * Reads and writes the voice screen's values straight through to the service hub of the current
 * player and keeps no copy of them here. Getters look the hub up again through servicesOf() on
 * every call and fall back to a default when the player or its hub is missing. A preference setter
 * wraps one assignment in a lambda and gives it to update(), which has the hub run it and then
 * emits changed(). The player's connectionChanged signal is forwarded to the same changed(), so
 * one signal refreshes every property but the player itself.
 */
#include "QuorHost/screens/VoiceSettings.hpp"

#include "PrylServices/QuorServices.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include <QCoro/QCoroTask>

namespace quorhost {

namespace {

// The QPointer turns null when the player is destroyed, so a deleted player reads the same as one
// without a hub. The result is borrowed and meant for use within the calling method only.
prylservices::QuorServices* servicesOf(const QPointer<PlayerModel>& player)
{
    return player ? player->services().get() : nullptr;
}

QString text(const std::optional<std::string>& value)
{
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

void VoiceSettings::setPlayer(PlayerModel* player)
{
    if (m_player == player)
        return;
    // The old link has to go before its handle is overwritten below, or the previous player would
    // keep triggering changed() here.
    QObject::disconnect(m_connection);
    m_player = player;
    if (player)
        m_connection = connect(player, &PlayerModel::connectionChanged, this, &VoiceSettings::changed);
    emit playerChanged();
    // All values now come from another hub, so they are announced along with the player.
    emit changed();
}

prylservices::QuorVoicePreferences VoiceSettings::preferences() const
{
    const auto* services = servicesOf(m_player);
    return services ? services->preferences() : prylservices::QuorVoicePreferences();
}

void VoiceSettings::update(const std::function<void(prylservices::QuorVoicePreferences&)>& change)
{
    if (auto* services = servicesOf(m_player))
        services->updatePreferences(change);
    // Emitted even without a hub, so a control the user moved reads its default again.
    emit changed();
}

void VoiceSettings::setOfflineMode(bool value)
{
    update([value](auto& preferences) { preferences.offlineMode = value; });
}

void VoiceSettings::setRate(double value)
{
    // Narrowing to float means a value such as 0.1 reads back as about 0.100000001, so compare
    // with a tolerance.
    update([value](auto& preferences) { preferences.rate = static_cast<float>(value); });
}

void VoiceSettings::setGameVolume(double value)
{
    update([value](auto& preferences) { preferences.gameVolume = static_cast<float>(value); });
}

void VoiceSettings::setDuckedVolume(double value)
{
    update([value](auto& preferences) { preferences.duckedVolume = static_cast<float>(value); });
}

void VoiceSettings::setVoiceName(const QString& value)
{
    // The text is converted in the capture, so the lambda owns its string and does not depend on
    // the caller's reference.
    update([value = value.toStdString()](auto& preferences) { preferences.voiceName = value; });
}

void VoiceSettings::setModel(const QString& value)
{
    update([value = value.toStdString()](auto& preferences) { preferences.model = value; });
}

void VoiceSettings::setVoiceBoost(double value)
{
    update([value](auto& preferences) { preferences.voiceBoost = value; });
}

QString VoiceSettings::status() const
{
    const auto* services = servicesOf(m_player);
    return services ? QString::fromStdString(services->status()) : QString();
}

bool VoiceSettings::connected() const
{
    const auto* services = servicesOf(m_player);
    return services && services->isConnected();
}

QString VoiceSettings::connectionName() const
{
    const auto* services = servicesOf(m_player);
    return services ? text(services->connectionName()) : QString();
}

bool VoiceSettings::hasConnectionName() const
{
    const auto* services = servicesOf(m_player);
    // Tests for presence, not content: a name that is set but empty counts here, while
    // connectionName() gives an empty string in both cases.
    return services && services->connectionName();
}

bool VoiceSettings::updating() const
{
    const auto* services = servicesOf(m_player);
    return services && services->isUpdating();
}

QString VoiceSettings::errorMessage() const
{
    const auto* services = servicesOf(m_player);
    return services ? text(services->errorMessage()) : QString();
}

QString VoiceSettings::voicePlaceholder() const
{
    const auto* services = servicesOf(m_player);
    const auto profile = services ? services->account()->profile() : std::nullopt;
    return profile ? QString::fromStdString(profile->voice) : QStringLiteral("af_heart");
}

void VoiceSettings::disconnectAccount()
{
    auto* services = servicesOf(m_player);
    if (!services)
        return;
    // The hub is a parameter and not a capture because a coroutine copies its parameters into its
    // frame, while captures would die with this temporary lambda. The shared pointer thus keeps
    // the hub alive until disconnect() ends, even if the player goes first. Dropping the returned
    // task does not cancel it.
    [](std::shared_ptr<prylservices::QuorServices> hub) -> QCoro::Task<> { co_await hub->disconnect(); }(
                                                            services->shared_from_this());
}

} // namespace quorhost
