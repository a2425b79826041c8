#pragma once

#include "PrylCore/ExtendedViewSides.hpp"
#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace prylcore {

// Paints game objects into the side bands of an extended canvas. World sessions implement it; the
// emulator thread calls it once per extended frame. Called only on the emulator thread.
class ExtendedViewBandPainter {
public:
    virtual ~ExtendedViewBandPainter() = default;

    // `rgbx` is the whole canvas (sides.canvasWidth() x sides.canvasHeight() pixels of 4 bytes), painted
    // in place; `occlusion` its map, one byte a pixel; `pictureMemory` the memory of the same frame.
    virtual void paintBands(std::vector<std::uint8_t>& rgbx, std::span<const std::uint8_t> occlusion,
        ExtendedViewSides sides, std::uint32_t bandLevel, const MemorySnapshot& pictureMemory)
        = 0;
};

} // namespace prylcore
