#pragma once

#include "QuorHost/companions/Companions.hpp"

#include "PrylCore/CartridgeImage.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylServices/ServiceGameProfile.hpp"

#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// The character a model plays for: its service profile (with its cartridge), the account that authorised the
// join, when the join expires, and its own support folder.
struct JoinedCharacter {
    prylservices::ServiceGameProfile profile;
    std::string authorityAccount;
    std::int64_t expiresAt = 0;
    std::filesystem::path supportDirectory;
    // The account signed in on the device when the character was joined.
    std::string loginAccount = {};
    // The ids of that account's characters as the lobby listed them at the join: the service trades between
    // no two of them.
    std::vector<std::string> accountCharacters = {};
};

// The cartridge the model's session runs: its load's token, its image and its identifier.
struct OwnedCartridge {
    QUuid token;
    prylcore::CartridgeImage rom;
    std::string romID;
};

// The facts every feature of the player model reads. The model alone changes them, its assembly building the
// services and companions; each feature is given them at its construction and keeps them only by reference.
struct PlayerCore {
    std::optional<JoinedCharacter> joined;
    // Shared with the online save hub, which may outlive a wait of the model's.
    std::shared_ptr<prylruntime::EmulatorSession> session;
    PlayerCompanions companions;
    std::shared_ptr<prylservices::QuorServices> services;
    std::optional<OwnedCartridge> ownedCartridge;
    // Advanced when the game's save admission closes and on each reconciliation of playback: work begun under
    // an older generation stops.
    std::uint64_t lifecycleGeneration = 0;
    // The window is visible, not minimised and its session unlocked.
    bool sceneActive = false;

    // The loaded cartridge's identifier; none while no cartridge is loaded.
    std::optional<std::string> ownedROMID() const
    {
        return ownedCartridge ? std::optional(ownedCartridge->romID) : std::nullopt;
    }
};

} // namespace quorhost
