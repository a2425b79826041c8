/*
 * Finds a map through the ROM's group and number tables and holds it against what the game has in
 * RAM. The loaded-events lookup builds on the header lookup and gives events only when both of the
 * game's pointers match that header. Callers on the hook path turn an empty result into a policy
 * failure.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/GeographyRam.hpp"
#include "VeskCore/policies/LiquidCrystalWarpContext.hpp"

#include <cstring>

// The Liquid Crystal warp policy's reads of the maps: the ROM's map headers, the map the game has loaded
// and the object the player talks to.
namespace veskcore {

namespace {

using runrules::readGame;

constexpr std::uint32_t loadedMapLayout = 0x02036DFC;
constexpr std::uint32_t loadedMapEventsPointer = 0x02036E00;
constexpr std::uint32_t objectEventRecords = 0x02036E38; // 36 bytes each

} // namespace

std::optional<LcMapHeader> lcMapHeader(VeskCore& handle, const LcWarpRow& row, MapKey map)
{
    // Map { 3, 40 } is read through the pointer at mapTable + 12, then the one at that group +
    // 160; a failed read at either level leaves the result empty.
    const std::optional<std::uint32_t> group = readGame<std::uint32_t>(handle, row.mapTable + 4u * map.group);
    const std::optional<std::uint32_t> header
        = group ? readGame<std::uint32_t>(handle, *group + 4u * map.number) : std::nullopt;
    const std::optional<std::array<std::uint8_t, 20>> bytes
        = header ? readGame<std::array<std::uint8_t, 20>>(handle, *header) : std::nullopt;
    if (!bytes) {
        return std::nullopt;
    }
    LcMapHeader fields;
    std::memcpy(&fields.layout, bytes->data(), 4);
    std::memcpy(&fields.events, bytes->data() + 4, 4);
    std::memcpy(&fields.connections, bytes->data() + 12, 4);
    std::memcpy(&fields.layoutId, bytes->data() + 18, 2);
    return fields;
}

std::optional<MapEvents> lcLoadedMapEvents(VeskCore& handle, const LcWarpRow& row, MapKey map)
{
    const std::optional<LcMapHeader> header = lcMapHeader(handle, row, map);
    // An empty read compares unequal to the header's value, so a failed RAM read counts as a
    // mismatch.
    if (!header || readGame<std::uint32_t>(handle, loadedMapLayout) != header->layout
        || readGame<std::uint32_t>(handle, loadedMapEventsPointer) != header->events) {
        return std::nullopt;
    }
    return mapEventsOf(handle, row.mapTable, map);
}

bool lcTalkingToObjectOne(VeskCore& handle, MapKey location, MapKey map)
{
    const std::optional<std::uint8_t> selected = readGame<std::uint8_t>(handle, selectedObjectEvent);
    // The bound keeps the record offset at or below 36 * 15 = 540.
    if (location != map || !selected || *selected > 15 || readGame<std::uint16_t>(handle, lastTalked) != 1) {
        return false;
    }
    const std::optional<std::array<std::uint8_t, 11>> object
        = readGame<std::array<std::uint8_t, 11>>(handle, objectEventRecords + 36u * *selected);
    // The record holds number before group, the reverse of MapKey: { 4, 76 } is stored as 76, 4.
    return object && ((*object)[0] & 1) && (*object)[9] == map.number && (*object)[10] == map.group;
}

} // namespace veskcore
