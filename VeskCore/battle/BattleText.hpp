#pragma once

#include <cstddef>
#include <cstdint>

namespace veskcore::battle {

// The packet's display names as the battle text shows them: 49 bytes each, in the games' character
// encoding, at most 24 glyphs of the allowed set before their 0xFF.
inline constexpr std::size_t displayNameBytes = 49;
inline constexpr std::size_t displayNamesOffset = 1238;

// The name's length in bytes before its 0xFF; a name outside the rules fails its battle check.
std::size_t displayNameSize(const std::uint8_t* name);
// Both players' names of a battle packet, checked as opening requires.
void checkDisplayNames(const std::uint8_t* packet);

} // namespace veskcore::battle
