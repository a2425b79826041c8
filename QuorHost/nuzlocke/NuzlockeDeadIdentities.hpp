#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"

#include <cstdint>
#include <set>
#include <vector>

namespace quorhost {

// The run's dead Pokémon as the running game's run rules read them: 9 bytes each (personality and original
// trainer id little-endian, then 1 for a Shedinja), ordered by trainer id, personality, then Shedinja last.
std::vector<std::uint8_t> nuzlockeDeadIdentityBytes(const std::set<prylfeatures::NuzlockePokemonID>& dead);

} // namespace quorhost
