// Sprite records of the extended view's objects (the game's sprites and map-object templates) and their
// expansion into hardware-shaped OAM entries. Emulator thread only.
#pragma once

#include "VeskCore/ExtendedViewMemory.hpp"
#include "VeskCore/internal/ObjectEvents.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace veskcore {

constexpr int maximumSubsprites = 16;
// The game's object events: 16 records of 36 bytes.
constexpr int objectEventCount = 16;
constexpr uint8_t templateSpriteNumber = 255;

// Object sizes by shape (square, wide, tall) and size, as the hardware has them.
constexpr std::array<std::array<std::array<uint8_t, 2>, 4>, 3> objectSizes { {
    { { { 8, 8 }, { 16, 16 }, { 32, 32 }, { 64, 64 } } },
    { { { 16, 8 }, { 32, 8 }, { 32, 16 }, { 64, 32 } } },
    { { { 8, 16 }, { 8, 32 }, { 16, 32 }, { 32, 64 } } },
} };

struct OamEntry {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
    unsigned shape() const { return a >> 14; }
    unsigned size() const { return b >> 14; }
    uint8_t width() const { return objectSizes[shape()][size()][0]; }
    uint8_t height() const { return objectSizes[shape()][size()][1]; }
    // The attributes as the game writes them to OAM, its position folded in.
    std::array<uint16_t, 3> hardware() const
    {
        return { static_cast<uint16_t>((a & 0xFF00) | (y & 0xFF)),
            static_cast<uint16_t>((b & 0xFE00) | (x & 0x1FF)), c };
    }
};

struct SpriteRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t sortingY = 0;
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
    int8_t centreX = 0;
    int8_t centreY = 0;
    uint32_t subspriteTables = 0;
    uint8_t tableNumber = 0;
    uint8_t subspriteMode = 0;
    uint8_t number = 0;
    uint16_t key = 0;
    uint16_t orderPosition = 0;
    uint8_t revealed = 0;
    const uint8_t* image = nullptr; // templates: the frame's pixels
    uint32_t imageSize = 0;
    const uint32_t* normalPalette = nullptr; // templates: 16 colours each, or null for the hardware bank
    const uint32_t* variantPalette = nullptr;
};

// The sprite's OAM entries; nullopt when its subsprites cannot be read.
std::optional<int> expandSprite(
    const SpriteRecord& sprite, const GameMemory& memory, std::array<OamEntry, maximumSubsprites>& entries);

} // namespace veskcore
