#pragma once

#include "VeskCore/battle/BattleProfiles.hpp"

#include <array>
#include <cstdint>

struct mCore;

namespace veskcore::battle {

// Makes both games of the pair show each player's display name in their battle messages and name the player
// they wait for: breakpoints on the profile's three message hooks rewrite the text each game is about to
// print into its scratch space. `names` are the packet's two display names. Fails through the battle checks.
// Runs on the thread that opens the battle; the handler then runs inside that thread's steps.
void installPresentation(
    const std::array<mCore*, 2>& cores, const BattleProfile& profile, const std::uint8_t* names);

} // namespace veskcore::battle
