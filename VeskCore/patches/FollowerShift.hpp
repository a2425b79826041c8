#pragma once

#include <cstdint>

namespace veskcore {

// How far a hack's following Pokémon is moved away from the player: its sprite's index and the shift.
struct FollowerShift {
    std::uint8_t sprite = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

} // namespace veskcore
