#pragma once

// Where the test cartridges keep the game tables of RandomizerTables.inc, as a randomizer profile of
// their own. Only test executables include this.

#include "VeskCore/patches/RandomProfiles.hpp"

#include <cstdint>

namespace veskcore::testcartridge {

inline constexpr std::uint32_t speciesToNationalOffset = 0x40000;
inline constexpr std::uint32_t learnsetPointersOffset = 0x40400;
inline constexpr std::uint32_t starterTableOffset = 0x40C40;
inline constexpr std::uint32_t mapGroupsOffset = 0x40C80;
inline constexpr std::uint32_t wildHeadersOffset = 0x40E00;
inline constexpr std::uint16_t wildHeaderCount = 4;
inline constexpr std::uint32_t landAreaOneSlots = 0x40F08; // shared by maps 0 and 1
inline constexpr std::uint32_t waterAreaOneSlots = 0x40F40;
inline constexpr std::uint32_t landAreaTwoSlots = 0x40F5C;
inline constexpr std::uint32_t fishingAreaThreeSlots = 0x40F94;
inline constexpr std::uint32_t trainersOffset = 0x41000;
inline constexpr std::uint16_t trainerCount = 6;
inline constexpr std::uint32_t sharedPartyOffset = 0x41100; // trainers 1 and 2
inline constexpr std::uint32_t movesPartyOffset = 0x41110; // trainer 3: custom moves
inline constexpr std::uint32_t rivalPartyOffset = 0x41120; // trainer 4: species 1 at level 5, 2 at 20
inline constexpr std::uint16_t rivalTrainer = 4;
inline constexpr std::uint32_t evolutionsOffset = 0x42000;
inline constexpr std::uint16_t learnsetMovesAtLevel14[4] = { 45, 39, 52, 10 };

// The cartridge with this SHA-1 as the randomizer sees an Emerald-like game.
inline RandomProfile randomProfileOf(const RomDigest& romSHA1)
{
    return { romSHA1, RandomRules::emerald, wildHeadersOffset, trainersOffset, speciesToNationalOffset,
        learnsetPointersOffset, starterTableOffset, wildHeaderCount, trainerCount, evolutionsOffset,
        mapGroupsOffset, { 1, 4, 7 }, { { rivalTrainer, 0, 0 } } };
}

} // namespace veskcore::testcartridge
