#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct VeskCore;

// The game's maps as the geography policies read them: map keys, the player's location and the events
// that the ROM's map table gives a map.
namespace veskcore {

struct MapKey {
    std::uint8_t group = 0;
    std::uint8_t number = 0;
    bool operator==(const MapKey&) const = default;
};

constexpr std::uint16_t mapKey(MapKey map)
{
    return static_cast<std::uint16_t>(map.group << 8 | map.number);
}

// Maps first to last of one group.
struct MapRange {
    std::uint8_t group = 0;
    std::uint8_t first = 0;
    std::uint8_t last = 0;
};

// The keys of the ranges, which must be given in ascending order and name `count` maps.
template <std::size_t count>
consteval std::array<std::uint16_t, count> mapKeys(std::span<const MapRange> ranges)
{
    std::array<std::uint16_t, count> keys {};
    std::size_t next = 0;
    for (const MapRange& range : ranges) {
        for (unsigned number = range.first; number <= range.last; ++number) {
            if (next == count) {
                throw "more maps than counted";
            }
            keys[next++] = mapKey({ range.group, static_cast<std::uint8_t>(number) });
        }
    }
    if (next != count || !std::ranges::is_sorted(keys) || std::ranges::adjacent_find(keys) != keys.end()) {
        throw "the maps are not counted right, not in order or repeated";
    }
    return keys;
}

// The player's map, read through gSaveBlock1Ptr; none when the pointer is not a plausible save block.
std::optional<MapKey> currentMap(VeskCore& handle);

// An 8-byte warp event.
struct WarpEvent {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t elevation = 0;
    std::uint8_t warpId = 0;
    MapKey destination;
};
std::optional<WarpEvent> readWarpEvent(VeskCore& handle, std::uint32_t address);

// A map's events as its header in the ROM's map table names them.
struct MapEvents {
    std::uint32_t address = 0;
    std::uint8_t objectEventCount = 0;
    std::uint8_t warpCount = 0;
    std::uint32_t objectEvents = 0;
    std::uint32_t warps = 0;
};
std::optional<MapEvents> mapEventsOf(VeskCore& handle, std::uint32_t mapTable, MapKey map);

// Whether the script engine's context (0x03000EB0) is running a script: no native routine, bytecode mode,
// nothing on its stack.
bool scriptContextRunning(VeskCore& handle);

} // namespace veskcore
