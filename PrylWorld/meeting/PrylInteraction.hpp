#pragma once

#include "PrylWorld/atlas/MapAtlas.hpp"
#include "PrylWorld/world/RemotePlayer.hpp"
#include "PrylWorld/world/WorldConfiguration.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

// Which other player, if any, stands on the tile the local player faces.
namespace prylworld::PrylInteraction {

// A roster with more players yields no target.
inline constexpr std::size_t maximumPlayers = 255;

// The overworld is calm enough to meet someone: a complete, visible frame without locked controls, a
// palette fade, a message box or the start menu.
bool isFreeForMeeting(const WorldFrameSnapshot& snapshot);

// With an atlas, players on its connected maps count at their place on the local map; without one, only
// players on the local map count. Any id twice in the roster gives no target at all; of several players
// on the faced tile, the one whose id sorts first.
std::optional<RemotePlayer> target(const WorldFrameSnapshot& snapshot,
    const std::vector<RemotePlayer>& players, const std::optional<MapAtlas::Neighbourhood>& atlas,
    const std::set<WorldConfiguration::MapKey>& isolatedMaps,
    const std::optional<std::string>& localPlayerID);

} // namespace prylworld::PrylInteraction
