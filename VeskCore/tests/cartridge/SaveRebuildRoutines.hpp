#pragma once

// Where SaveRebuildRoutines.inc puts its ARM stand-ins for the game routines of a save rebuild.

#include <cstdint>

namespace veskcore::testcartridge {

inline constexpr std::uint32_t rebuildFullSave = 0x08058000;
inline constexpr std::uint32_t rebuildFullSaveLiquidCrystal = 0x08058680;
inline constexpr std::uint32_t rebuildGiveCaught = 0x08058200;
inline constexpr std::uint32_t rebuildGiveCaughtLiquidCrystal = 0x08058700;
inline constexpr std::uint32_t rebuildNoteEnemy = 0x08058300; // keeps r0 at save block 1 + 0x400
inline constexpr std::uint32_t rebuildNoteFinish = 0x08058320; // keeps r0 at save block 1 + 0x404
inline constexpr std::uint32_t rebuildSpin = 0x08058900; // never returns

} // namespace veskcore::testcartridge
