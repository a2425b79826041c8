#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylServices/ServiceNuzlockeLeaderboard.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>

namespace quorhost {

// What a recovery of an ended nuzlocke run is handed: the service's permission, the server, and whether
// the lobby still stands where the recovery began (asked before every save request).
struct QuorNuzlockeRecoveryContext {
    prylservices::ServiceNuzlockeRecoveryAuthorization authorization;
    prylservices::ServiceProfile server;
    std::function<bool()> isCurrent;
};

// The character's cartridge, as joining it would load it; only a pending checkpoint needs it.
using NuzlockeRecoveryCartridge = std::function<QCoro::Task<prylcore::CartridgeImage>()>;

// Finishes the pending work of an ended run through a recovery-only nuzlocke owner; the nuzlocke owner
// subsystem provides it. The lobby chooses the character's folder first.
using NuzlockeRecoveryRunner = std::function<QCoro::Task<>(QuorNuzlockeRecoveryContext context,
    std::filesystem::path nuzlockeFolder, NuzlockeRecoveryCartridge cartridge)>;

} // namespace quorhost
