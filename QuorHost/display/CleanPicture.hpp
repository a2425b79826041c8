#pragma once

#include "PrylCore/ExtendedViewSides.hpp"
#include "PrylCore/FrameSnapshot.hpp"

#include <cstdint>
#include <vector>

namespace quorhost {

// An RGBX picture (the fourth byte of each pixel carries no colour), row-major from the top-left.
struct RGBXPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const RGBXPicture&) const = default;
};

// Where a frame's picture (its extended view, or the plain picture) lands on a canvas of `sides`: the canvas
// pixels (x, y) with `firstX` <= x < `lastX` and `firstY` <= y < `lastY` show its pixel (x + `shiftX`,
// y + `shiftY`); the rest of the canvas is black. Nothing lands when either range is empty.
struct CanvasPlacement {
    // RGBX rows of `sourceWidth` pixels.
    const std::uint8_t* source = nullptr;
    int sourceWidth = 0;
    int shiftX = 0;
    int shiftY = 0;
    int firstX = 0;
    int lastX = 0;
    int firstY = 0;
    int lastY = 0;

    bool isEmpty() const { return firstX >= lastX || firstY >= lastY; }
    // The source pixel shown at (`firstX`, `canvasY`).
    const std::uint8_t* sourceRow(int canvasY) const
    {
        return source + (static_cast<std::size_t>(canvasY + shiftY) * sourceWidth + firstX + shiftX) * 4;
    }
};

CanvasPlacement canvasPlacement(const prylcore::FrameSnapshot& frame, prylcore::ExtendedViewSides sides);

// The picture a view with `sides` shows for `frame` without its overlay: the plain 240 x 160 picture when
// the sides are off and the frame has no extended view, else a black canvas of the sides' size holding the
// extended view (or the plain picture) with its core at the sides' left and top margins.
RGBXPicture cleanPicture(const prylcore::FrameSnapshot& frame, prylcore::ExtendedViewSides sides);

} // namespace quorhost
