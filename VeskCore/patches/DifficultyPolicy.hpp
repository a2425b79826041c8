#pragma once

#include "VeskCore/patches/FollowerShift.hpp"
#include "VeskCore/patches/GuardedPatches.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct VeskCore;

namespace veskcore {

struct DifficultyPrice {
    std::uint16_t item = 0;
    std::uint32_t price = 0;
};

// One hack's difficulty rules: its code patches, hook sites (0: none) and the game symbols they read.
struct DifficultyRow {
    std::uint8_t rowId = 0;
    RomDigest romSHA1 {};
    std::array<std::uint8_t, 32> identifier {};
    std::vector<GuardedPatch> patches;
    std::vector<std::uint8_t> patchData;
    std::array<std::uint8_t, 10> caps { 16, 25, 38, 50, 101, 101, 101, 101, 101, 101 }; // by badge index
    std::uint32_t expHook = 0;
    std::uint32_t capHook = 0;
    std::uint32_t candyHook = 0;
    std::uint32_t saveBlock1Pointer = 0;
    std::uint32_t flagArray = 0; // offset in save block 1
    std::uint32_t firstBadgeFlag = 0;
    std::uint32_t postGameFlag = 0;
    std::uint32_t battleTypeFlags = 0;
    std::uint32_t inBattleByte = 0; // bit 1
    std::uint32_t battleOutcome = 0;
    std::uint32_t battleScript = 0;
    std::uint32_t getExpStep = 0; // offset of the step byte in the battle script record
    std::uint32_t battleStatePointer = 0;
    std::uint32_t receivingSlot = 0; // offset in the battle state record
    std::uint32_t battleDamage = 0;
    std::uint32_t playerParty = 0;
    std::uint8_t encrypted = 0;
    std::uint32_t speciesInfo = 0;
    std::uint32_t speciesStride = 0;
    std::uint32_t growthOffset = 0;
    std::uint32_t speciesCount = 0;
    std::uint32_t expTable = 0;
    std::uint32_t expEntries = 0; // per growth rate
    std::uint8_t noCap = 101;
    std::uint32_t classicHook = 0;
    std::uint32_t shareHook = 0;
    std::uint32_t battleMons = 0;
    std::uint32_t defeatedBattler = 0;
    std::uint32_t participationMasks = 0; // one byte per side
    std::uint32_t saveBlock2Pointer = 0;
    std::uint32_t baseExpYield = 0; // u16 per species
    std::uint32_t itemTable = 0; // 44 bytes per item, hold effect at 18
    std::uint16_t expShareItem = 0; // counts as an Exp. Share
    std::uint32_t priceHook = 0;
    std::uint16_t priceInstruction = 0; // the instruction at the price hook
    std::vector<DifficultyPrice> prices;
    std::uint32_t followerHook = 0; // Redux (row 2) and Radical Red (row 3) only
    std::uint16_t followerInstruction = 0;
};

// The shift the follower spacing gives this frame, while the difficulty policy with a follower hook is
// installed under the current generation; the extended view draws the follower with it.
std::optional<FollowerShift> difficulty_follower_view_shift(VeskCore& handle);

// The row of the cartridge with this SHA-1, if the difficulty policy covers it.
std::optional<DifficultyRow> difficultyRow(const RomDigest& romSHA1);
// Adds a cartridge to those the difficulty policy covers. Thread-safe; it stays for the life of the process.
void addDifficultyRow(const DifficultyRow& row);

} // namespace veskcore
