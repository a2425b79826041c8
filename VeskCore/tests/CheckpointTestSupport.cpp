/*
 * Lays out in game memory the overworld that a checkpoint reads: pointers, save state, map grid
 * and player position, all written through a loaded core.
 */
#include "VeskCore/tests/CheckpointTestSupport.hpp"

namespace veskcore::testing {

// x stays below 64, so no two cells share a value: (10, 7) gives 0x4000 + 448 + 10 = 0x41CA.
std::uint16_t cellAt(std::int32_t x, std::int32_t y)
{
    return static_cast<std::uint16_t>(0x4000 + y * 64 + x);
}

void shapeFireRedOverworld(VeskCore* core)
{
    pokeGame<std::uint32_t>(core, 0x03005008, checkpointSaveBlock1At);
    pokeGame<std::uint32_t>(core, 0x0300500C, checkpointSaveBlock2At);
    pokeGame<std::uint32_t>(core, 0x03005010, checkpointStorageAt);
    pokeGame<std::uint16_t>(core, 0x03007428, 0);
    pokeGame<std::uint16_t>(core, 0x03005380, overworldLastSector);
    pokeGame<std::uint32_t>(core, 0x03005390, overworldSaveCounter);
    pokeGame<std::int32_t>(core, checkpointMapGrid, gridWidth);
    pokeGame<std::int32_t>(core, checkpointMapGrid + 4, gridHeight);
    pokeGame<std::uint32_t>(core, checkpointMapGrid + 8, checkpointMapCells);
    for (std::int32_t y = 0; y < gridHeight; ++y) {
        for (std::int32_t x = 0; x < gridWidth; ++x) {
            // Cells are 16 bits wide and stored row by row, so (10, 7) lies 2 * (7 * 40 + 10) =
            // 580 bytes in.
            pokeGame<std::uint16_t>(core, checkpointMapCells + 2 * (y * gridWidth + x), cellAt(x, y));
        }
    }
    standInOverworld(core, 10, 7);
}

void standInOverworld(VeskCore* core, std::uint16_t x, std::uint16_t y)
{
    pokeGame<std::uint16_t>(core, checkpointSaveBlock1At, x);
    pokeGame<std::uint16_t>(core, checkpointSaveBlock1At + 2, y);
}

} // namespace veskcore::testing
