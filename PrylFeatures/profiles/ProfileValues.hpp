#pragma once

#include "PrylWorld/world/WorldConfiguration.hpp"

#include <cstdint>

namespace prylfeatures {
// The profiles keep their world parts in the renderer's own configuration types.
using prylworld::WorldConfiguration;
} // namespace prylfeatures

// Small value types shared by every part of a game profile.
namespace prylfeatures::profile {

// A 32-bit bus address of the emulated handheld.
using Address = std::uint32_t;

// `lowerBound..<upperBound`.
struct HalfOpenRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    constexpr bool contains(std::int64_t value) const { return value >= lowerBound && value < upperBound; }
    bool operator==(const HalfOpenRange&) const = default;
};

// `lowerBound...upperBound`.
struct ClosedRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    constexpr bool contains(std::int64_t value) const { return value >= lowerBound && value <= upperBound; }
    bool operator==(const ClosedRange&) const = default;
};

// A map as the game numbers it, in the world overlay renderer's own type.
using MapKey = WorldConfiguration::MapKey;

// `base + offset`; an address past 0xFFFFFFFF is a programming error and throws std::logic_error.
Address addressPlus(Address base, std::uint64_t offset);

// The function pointer of a game routine as the game stores it: with the Thumb bit set.
constexpr Address thumb(Address routine)
{
    return routine | 1U;
}

} // namespace prylfeatures::profile
