/*
 * Copies a frame's picture onto a black canvas whose margins may be wider or narrower than those
 * the frame has. canvasPlacement() works out the overlapping rectangle and the shift between
 * canvas and source, and cleanPicture() copies that rectangle row by row.
 */
#include "QuorHost/display/CleanPicture.hpp"

#include <algorithm>
#include <cstring>

namespace quorhost {

CanvasPlacement canvasPlacement(const prylcore::FrameSnapshot& frame, prylcore::ExtendedViewSides sides)
{
    CanvasPlacement placed;
    int left = 0;
    int top = 0;
    int height = prylcore::FrameSnapshot::height;
    if (const auto& extended = frame.extendedView()) {
        placed.source = extended->rgbx().data();
        placed.sourceWidth = extended->width();
        height = extended->height();
        left = extended->sides().left();
        top = extended->sides().top();
    } else {
        placed.source = frame.rgbx().data();
        placed.sourceWidth = prylcore::FrameSnapshot::width;
    }
    // Canvas pixel (x, y) shows source pixel (x - sides.left + left, y - sides.top + top).
    placed.shiftX = left - sides.left();
    // For a plain 240 x 160 frame and a left margin of 8, shiftX is -8, so columns start at 8 and
    // end by 248. An extended view with 8 more on the left than the canvas gives shiftX 8 and
    // loses its first 8 columns.
    placed.shiftY = top - sides.top();
    placed.firstX = std::max(0, -placed.shiftX);
    placed.lastX = std::min(sides.canvasWidth(), placed.sourceWidth - placed.shiftX);
    placed.firstY = std::max(0, -placed.shiftY);
    placed.lastY = std::min(sides.canvasHeight(), height - placed.shiftY);
    return placed;
}

RGBXPicture cleanPicture(const prylcore::FrameSnapshot& frame, prylcore::ExtendedViewSides sides)
{
    if (sides.isOff() && !frame.extendedView())
        return { prylcore::FrameSnapshot::width, prylcore::FrameSnapshot::height, frame.rgbx() };

    RGBXPicture canvas { sides.canvasWidth(), sides.canvasHeight(), {} };
    canvas.bytes.assign(static_cast<std::size_t>(canvas.width) * canvas.height * 4, 0);
    const CanvasPlacement placed = canvasPlacement(frame, sides);
    // Must come before the copy: an empty column range would turn into a huge unsigned byte count.
    if (placed.isEmpty())
        return canvas;
    for (int y = placed.firstY; y < placed.lastY; ++y)
        std::memcpy(canvas.bytes.data() + (static_cast<std::size_t>(y) * canvas.width + placed.firstX) * 4,
            placed.sourceRow(y), static_cast<std::size_t>(placed.lastX - placed.firstX) * 4);
    return canvas;
}

} // namespace quorhost
