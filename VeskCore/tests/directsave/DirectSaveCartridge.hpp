#pragma once

// What the direct-save test cartridge (DirectSaveCartridge.s) puts where. Its image is at
// VESK_DIRECT_SAVE_CARTRIDGE_PATH for targets that link VeskDirectSaveCartridge.

#include "VeskCore/tests/cartridge/CartridgeImage.hpp"

#include <cstddef>
#include <cstdint>

namespace veskcore::directsavecartridge {

inline constexpr const char* imagePath = VESK_DIRECT_SAVE_CARTRIDGE_PATH;

inline constexpr std::uint32_t hookSite = 0x08000400; // the overworld step; the hook sits 2 bytes in
inline constexpr std::uint32_t hookSiteLength = 16;
inline constexpr std::uint32_t saveRoutine = 0x08000501; // Thumb
inline constexpr std::uint32_t saveRoutineLength = 128;
inline constexpr std::uint32_t neverReturnsLoop = 0x0800050A; // the save routine's endless loop
inline constexpr std::uint32_t finishRoutine = 0x08000601; // Thumb
inline constexpr std::uint32_t finishRoutineLength = 12;

inline constexpr std::uint32_t variables = 0x03000100;
inline constexpr std::uint32_t callbackAddress = variables + 0x00;
inline constexpr std::uint32_t gateAddress = variables + 0x10; // five bytes; the third holds 2
inline constexpr std::uint32_t flagAddress = variables + 0x18;
inline constexpr std::uint32_t counterAddress = variables + 0x20;
inline constexpr std::uint32_t resultAddress = variables + 0x24;
inline constexpr std::uint32_t errorAddress = variables + 0x28;
inline constexpr std::uint32_t busyAddress = variables + 0x2C;
inline constexpr std::uint32_t preservedAddress = variables + 0x30; // the save routine overwrites it
inline constexpr std::uint32_t frameCounterAddress = variables + 0x40;
inline constexpr std::uint32_t skipOverworldAddress = variables + 0x1A;
inline constexpr std::uint32_t saveModeAddress = variables + 0x1B;
inline constexpr std::uint32_t overworldRunsAddress = variables + 0x4C;
inline constexpr std::uint32_t finishedAddress = variables + 0x50;
inline constexpr std::uint32_t saveBlockPointerAddress = variables + 0x54;

// In save mode `savesThirdGeneration` a save is a third-generation Pokemon save (slot n & 1 of the
// 128 KiB flash, every section this long), whose trainer ID the save block also holds at byte 10.
inline constexpr std::size_t saveSize = 131'072;
inline constexpr int sectionSize = 3'968;
inline constexpr int trainerIDOffset = 10;
inline constexpr std::uint32_t trainerID = 0x00030000;
inline constexpr std::uint32_t saveBlockAddress = 0x02000000;
// On-board work RAM the cartridge never writes.
inline constexpr std::uint32_t taskListAddress = 0x02010000;

enum SaveMode : std::uint8_t {
    saves = 0,
    neverReturns = 1,
    movesTheStack = 2,
    savesAfterThirtyFrames = 3,
    savesThirdGeneration = 4,
};

} // namespace veskcore::directsavecartridge
