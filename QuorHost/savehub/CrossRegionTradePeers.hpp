#pragma once

#include "QuorHost/companions/Companions.hpp"

#include "PrylServices/ServicePresenceController.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// The online players of other regions whose game trades with `ownedROM`, in roster order, each once: none
// for a nuzlocke character, without a running game that trades, or while the presence roster is not the
// connected one of that game. Nuzlocke players, players off the overworld and the signed-in player
// (`playerID`, when known) are left out.
std::vector<CrossRegionTradePeer> crossRegionTradePeers(bool nuzlocke,
    const std::optional<std::string>& ownedROM, const prylservices::ServicePresenceSnapshot& snapshot,
    const std::optional<std::string>& playerID);

} // namespace quorhost
