#pragma once

#include <cstdint>

namespace veskcore {

// The size of one of the game's object event records (the people and things on the map).
inline constexpr std::uint32_t objectEventSize = 36;

} // namespace veskcore
