#pragma once

// The test cartridge as the world overlay reads it: its image, and the world configuration of its
// avatar art and map tables (WorldTables.hpp).

#include "PrylWorld/world/WorldConfiguration.hpp"
#include "PrylWorld/world/WorldROM.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "VeskCore/tests/cartridge/WorldTables.hpp"

#include <cstdint>

namespace prylworld::testing {

namespace tables = veskcore::testcartridge::world;
using PlayerArt = WorldConfiguration::PlayerArt;

inline const WorldROM& cartridgeROM()
{
    static const WorldROM rom { veskcore::testcartridge::readImage(veskcore::testcartridge::imagePath) };
    return rom;
}

// A copy of the image with a 32-bit word replaced, at a bus address.
inline WorldROM patchedROM(std::uint32_t address, std::uint32_t value)
{
    std::vector<std::uint8_t> bytes(cartridgeROM().bytes().begin(), cartridgeROM().bytes().end());
    for (std::uint32_t i = 0; i < 4; ++i)
        bytes.at(address - WorldROM::base + i) = static_cast<std::uint8_t>(value >> (8 * i));
    return WorldROM(std::move(bytes));
}

// The boy walks with a bike and a surfing look; the girl's only state is the 24-pixel record, which
// cannot load, and a state whose graphics id is out of range.
inline PlayerArt cartridgeArt()
{
    PlayerArt art;
    art.table = { PlayerArt::Table::Direct { tables::graphicsTable } };
    art.characters[{ 0, std::nullopt }] = { tables::boyId, tables::boyPalette, PlayerArt::Run::fireRed,
        tables::walkingFrames,
        { { PlayerArt::StateKind::machBike, tables::bikeId, tables::bikeFrames, tables::bikePalette, {} },
            { PlayerArt::StateKind::surfing, tables::surferId, 12, tables::boyPalette, {} } } };
    art.characters[{ 1, std::nullopt }] = { tables::girlId, tables::girlPalette, PlayerArt::Run::emerald,
        tables::walkingFrames,
        { { PlayerArt::StateKind::machBike, tables::wideId, tables::bikeFrames, tables::bikePalette, {} },
            { PlayerArt::StateKind::acroBike, 65'536, tables::bikeFrames, tables::bikePalette, {} } } };
    art.drawsEachCharacter = true;
    art.surfBlob = tables::surfBlobTemplate;
    return art;
}

// The cartridge's headers are searched from their events pointer on.
inline WorldConfiguration::AtlasRules cartridgeAtlasRules()
{
    return { { 4, 28 }, std::nullopt };
}

// The 28 header bytes the game would hold in memory for a map of the cartridge.
inline std::vector<std::uint8_t> cartridgeHeader(std::uint32_t headerAddress)
{
    return cartridgeROM().read(headerAddress, tables::mapHeaderSize).value();
}

// What WorldTables.inc puts at pixel (x, y) of a frame of number `number`.
inline std::uint8_t framePixel(int number, int x, int y)
{
    if (y == 0 && (x == 8 || x == 9))
        return static_cast<std::uint8_t>(x - 7);
    if (y == 8 && x == 1)
        return static_cast<std::uint8_t>(number >> 4);
    return static_cast<std::uint8_t>(number & 15);
}

} // namespace prylworld::testing
