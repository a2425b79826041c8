// Drawing of the extended view's bands from a scene that passed the gate, and their fade. Emulator
// thread only, inside the bridge's frame-ended callback; allocation-free.
#pragma once

#include "VeskCore/ExtendedViewState.hpp"

namespace veskcore {

// Frames the bands take to fade fully in or out.
constexpr uint32_t bandFadeFrames = 12;

// An object-row word with bit 27 set holds no object pixel.
constexpr uint32_t emptyObjectPixel = 0xFC000000;

// Draws every band pixel into the raw canvas and the occlusion plane.
void drawExtendedViewBands(ExtendedViewState& view, const uint8_t* vram);

// Copies the band pixels from the raw canvas into the canvas at the view's band level.
void fadeExtendedViewBands(ExtendedViewState& view);

// Zeroes the band bytes of the occlusion plane.
void clearExtendedViewBandOcclusion(ExtendedViewState& view);

// Calls `visit(canvasRow, firstX, count)` for each band segment of the canvas.
template <typename Visit> void forEachBandSegment(const ExtendedViewState& view, Visit visit)
{
    for (uint32_t row = 0; row < view.height; ++row) {
        if (row < view.top || row >= view.top + 160) {
            visit(row, 0u, view.width);
        } else {
            if (view.left) {
                visit(row, 0u, view.left);
            }
            if (view.right) {
                visit(row, view.left + 240, view.right);
            }
        }
    }
}

} // namespace veskcore
