#pragma once

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/CheckedSpan.hpp"

#include <array>
#include <cstdint>
#include <optional>

struct VeskCore;

namespace veskcore {

// A load of gSaveBlock1Ptr after which the game reads one saved return warp; the register that must hold
// the game's warp buffer there.
struct ReturnWarpRead {
    std::uint32_t instruction = 0;
    std::uint32_t warpOffset = 0; // in save block 1
    int bufferRegister = 2;
};

// The fly screen's load of its jump-table entry for the place the player chose, and the ROM data that
// tells where that place leads.
struct FlightSite {
    std::uint32_t load = 0; // the instruction
    std::uint32_t tableEntry = 0; // the entry it loads (also in r0)
    std::array<std::uint32_t, 4> sectionGrids {}; // each region's 22 x 15 map sections
    std::uint32_t destinations = 0; // 3 bytes a section: map group, number, heal location
    std::uint32_t healRecords = 0; // 8 bytes a heal location from 1: map group, number, ...
};

// Where Liquid Crystal's code reads what the warp policy turns away, and the code that must be there.
struct LcWarpRow {
    RomDigest romSHA1 {};
    std::array<CheckedSpan, 35> spans {};
    std::uint32_t saveBlock2Pointer = 0; // the identity's save block
    std::uint32_t lowestSaveBlock2 = 0;
    std::uint32_t flagLoad = 0; // the 8-bit load of Mt. Silver's flag byte
    std::uint32_t warpLoad = 0; // the 16-bit load of a warp event's x
    std::uint32_t warpReturn = 0; // the link register there
    std::uint32_t borderLoad = 0; // the 16-bit load of a metatile of the map border
    std::array<std::uint32_t, 3> borderReturns {}; // the link registers there
    std::uint32_t scriptLoad = 0; // the 32-bit load of the script pointer
    std::uint32_t scriptReturn = 0; // the link register there (the global script run)
    std::array<ReturnWarpRead, 5> returnWarps {};
    std::uint32_t continueLoad = 0; // the continue step's load of gSaveBlock1Ptr
    std::uint32_t continueReturn = 0; // the link register there
    std::uint32_t mapTable = 0; // the ROM's map groups
    std::uint32_t safeHealRecord = 0; // the safe place's heal record: group, number, x, y
    FlightSite flight;
};

std::optional<LcWarpRow> lcWarpRow(const RomDigest& romSHA1);
// Adds a cartridge to those the warp policy covers. Thread-safe; it stays for the life of the process.
void addLcWarpRow(const LcWarpRow& row);

// Whether Liquid Crystal's geography blocks the map.
bool lc_blocked_target(std::uint8_t group, std::uint8_t number);

// The warp policy's 8-bit load hook and the slot of the 8-bit load it calls, while that hook holds the
// 8-bit load with its context in place; the regional policy's hook goes there beneath it.
BusLoad* lcSavedLoad8(VeskCore& handle);
// Whether `load` is the regional policy's 8-bit load hook, which the warp policy may sit on.
bool isRegionalLoad8(BusLoad load);

} // namespace veskcore
