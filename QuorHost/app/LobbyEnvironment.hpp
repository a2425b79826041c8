#pragma once

#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "QuorHost/lobby/QuorUpdateCheck.hpp"
#include "QuorHost/player/PlayerEnvironment.hpp"

#include "Platform/Keychain.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <QSettings>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quorhost {

// What the running app's lobby is built from: its folders, settings, keychain, game controllers and,
// when one was configured, the service it speaks to in place of the built-in one.
struct AppLobbySetup {
    std::filesystem::path applicationSupport;
    std::filesystem::path documents;
    std::shared_ptr<QSettings> settings;
    std::shared_ptr<platform::Keychain> keychain;
    std::function<std::uint16_t()> controllerKeys;
    std::optional<prylservices::ServiceProfile> server;
};

// The SoulSilver store in the app's folders, read through the follower artwork reader.
std::shared_ptr<QuorRequiredGameFiles> appRequiredGameFiles(const AppLobbySetup& setup);

// The environment of a player model in the app: the app's folders and settings, the controllers, the
// SoulSilver store its follower artwork is imported into and the service hub over the system's network.
PlayerEnvironment appPlayerEnvironment(
    const AppLobbySetup& setup, std::shared_ptr<QuorRequiredGameFiles> requiredGameFiles);

// The lobby over the app's keychain (one item per account), HTTPS client, network monitor, game library
// and SoulSilver store; each joined character plays in a player model of its own.
LobbyEnvironment appLobbyEnvironment(const AppLobbySetup& setup);

// The update check over the release manifest on the host of the lobby's default server.
std::unique_ptr<QuorUpdateCheck> appUpdateCheck(
    const LobbyEnvironment& lobby, std::shared_ptr<QSettings> settings);

} // namespace quorhost
