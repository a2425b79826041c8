#pragma once

#include <cstdint>

namespace veskcore {

// Whether an evolution method of the species table evolves at a level (its parameter): plain level-up and
// the level-up methods that also look at stats or personality.
inline constexpr bool levelEvolution(std::uint16_t method)
{
    return method == 4 || (method >= 8 && method <= 13);
}

} // namespace veskcore
