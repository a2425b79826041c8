/*
 * Reads map keys, warp events and event tables out of the running game for the map policies. A
 * failed read comes back as nullopt, or as false from scriptContextRunning, and nothing is kept
 * between calls.
 */
#include "VeskCore/policies/MapReads.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/GeographyRam.hpp"

namespace veskcore {

namespace {

using runrules::readGame;

constexpr std::uint32_t saveBlock1Pointer = 0x03005008;

} // namespace

std::optional<MapKey> currentMap(VeskCore& handle)
{
    const std::optional<std::uint32_t> saveBlock1 = readGame<std::uint32_t>(handle, saveBlock1Pointer);
    // The word is tested before it serves as an address: a multiple of 4 and within both bounds,
    // ends included.
    if (!saveBlock1 || *saveBlock1 % 4 != 0 || *saveBlock1 < ewramBase || *saveBlock1 > saveBlock1Highest) {
        return std::nullopt;
    }
    const std::optional<std::array<std::uint8_t, 2>> location
        = readGame<std::array<std::uint8_t, 2>>(handle, *saveBlock1 + 4);
    if (!location) {
        return std::nullopt;
    }
    return MapKey { (*location)[0], (*location)[1] };
}

std::optional<WarpEvent> readWarpEvent(VeskCore& handle, std::uint32_t address)
{
    const std::optional<std::array<std::uint8_t, 8>> bytes
        = readGame<std::array<std::uint8_t, 8>>(handle, address);
    if (!bytes) {
        return std::nullopt;
    }
    const auto half = [&](std::size_t offset) {
        // Little-endian and signed: bytes FF FF give 0xFFFF, which the cast turns into -1.
        return static_cast<std::int16_t>((*bytes)[offset] | (*bytes)[offset + 1] << 8);
    };
    // The number lies at byte 6 and the group at byte 7, hence the swap for MapKey's group-first
    // order.
    return WarpEvent { half(0), half(2), (*bytes)[4], (*bytes)[5], { (*bytes)[7], (*bytes)[6] } };
}

std::optional<MapEvents> mapEventsOf(VeskCore& handle, std::uint32_t mapTable, MapKey map)
{
    const std::optional<std::uint32_t> group = readGame<std::uint32_t>(handle, mapTable + 4u * map.group);
    // An empty step carries through to the test of `fields`. Map 1 of group 3 reads mapTable + 12,
    // then that group's address + 4.
    const std::optional<std::uint32_t> header
        = group ? readGame<std::uint32_t>(handle, *group + 4u * map.number) : std::nullopt;
    const std::optional<std::uint32_t> events
        = header ? readGame<std::uint32_t>(handle, *header + 4) : std::nullopt;
    const std::optional<std::array<std::uint32_t, 3>> fields
        = events ? readGame<std::array<std::uint32_t, 3>>(handle, *events) : std::nullopt;
    if (!fields) {
        return std::nullopt;
    }
    // The low two bytes of the first word are the counts: 0x0205 means 5 object events and 2
    // warps.
    return MapEvents { *events, static_cast<std::uint8_t>((*fields)[0]),
        static_cast<std::uint8_t>((*fields)[0] >> 8), (*fields)[1], (*fields)[2] };
}

bool scriptContextRunning(VeskCore& handle)
{
    const std::optional<std::array<std::uint8_t, 8>> context
        = readGame<std::array<std::uint8_t, 8>>(handle, scriptContext);
    // Bytes 2 and 3 play no part in the answer.
    return context && (*context)[0] == 0 && (*context)[1] == 1
        && std::all_of(context->begin() + 4, context->end(), [](std::uint8_t byte) { return byte == 0; });
}

} // namespace veskcore
