#pragma once

// FireRed's overworld RAM as a checkpoint reads it, shared by the checkpoint and save recovery tests.

#include "VeskCore/VeskCore.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace veskcore::testing {

// The save blocks 8 bytes past their bases.
constexpr std::uint32_t checkpointSaveBlock1At = 0x0202552C + 8;
constexpr std::uint32_t checkpointSaveBlock2At = 0x02024588 + 8;
constexpr std::uint32_t checkpointStorageAt = checkpointSaveBlock1At + 0x3DE8;
constexpr std::uint32_t checkpointMapGrid = 0x03005040;
constexpr std::uint32_t checkpointMapCells = 0x02031DFC;
constexpr std::int32_t gridWidth = 40;
constexpr std::int32_t gridHeight = 30;
constexpr std::uint32_t overworldSaveCounter = 41;
constexpr std::uint16_t overworldLastSector = 5;

template <typename Value> void pokeGame(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

// Each grid cell holds its own position, so a copied cell tells where it came from.
std::uint16_t cellAt(std::int32_t x, std::int32_t y);

// Save block, storage and map-grid pointers, an idle save state (counter 41, last sector 5) and a
// 40 × 30 grid, the player at (10, 7).
void shapeFireRedOverworld(VeskCore* handle);
void standInOverworld(VeskCore* handle, std::uint16_t x, std::uint16_t y);

} // namespace veskcore::testing
