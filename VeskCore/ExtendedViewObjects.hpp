// The objects drawn into the extended view's bands: the game's sprites that reach past the screen or
// that the game hid because they are off screen, turned into pieces shaped like hardware OAM entries and
// rasterised row by row. Emulator thread only, inside the bridge's frame-ended callback.
#pragma once

#include "VeskCore/ExtendedViewTemplates.hpp"

#include <array>
#include <cstdint>

namespace veskcore {

struct ExtendedViewState;

struct ObjectPiece {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t tile = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t priority = 0;
    bool horizontalFlip = false;
    bool verticalFlip = false;
    uint8_t revealed = 0;
    const uint8_t* image = nullptr; // null: object tiles in VRAM
    uint32_t imageSize = 0;
    const uint32_t* palette = nullptr; // 16 colours
    uint32_t flags = 0; // priority in bits 30-31, the alpha mark as bits 25 and 26
};

struct ExtendedViewObjects {
    static constexpr int maximumPieces = 256;
    std::array<ObjectPiece, maximumPieces> pieces {};
    int pieceCount = 0;
    std::array<TemplatePalette, maximumTemplatePalettes> palettes {};
    int paletteCount = 0;
    const uint8_t* objectVram = nullptr;

    void clear()
    {
        pieceCount = 0;
        paletteCount = 0;
    }
};

// Fills the view's pieces for this frame (none when anything the rules need cannot be trusted).
void buildExtendedViewObjects(
    ExtendedViewState& view, const GameMemory& memory, const ExtendedViewVideo& video);

// Fills the view's object row for canvas pixels [first, first + count) of canvas row `row`.
void rasteriseExtendedViewObjects(ExtendedViewState& view, uint32_t row, uint32_t first, uint32_t count);

} // namespace veskcore
