/*
 * Builds single-shade frames for the display tests, with the extended canvas, if there is one, in
 * the same shade as the picture.
 */
#include "QuorHost/tests/FakeDisplayView.hpp"

#include "PrylCore/tests/Snapshots.hpp"

namespace quorhost::testing {

prylcore::FrameSnapshot testFrame(std::uint64_t generation, std::uint64_t sequence, std::uint8_t shade,
    std::optional<prylcore::ExtendedViewSides> extended)
{
    // Stays empty unless sides are given, so a plain frame carries no extended view; otherwise the
    // canvas buffer is sized from those sides at four bytes a pixel.
    std::optional<prylcore::ExtendedViewFrame> view;
    if (extended)
        view = prylcore::ExtendedViewFrame(*extended, prylcore::ExtendedViewFrame::Status::ok, 0, 0,
            std::vector<std::uint8_t>(
                static_cast<std::size_t>(extended->canvasWidth()) * extended->canvasHeight() * 4, shade),
            std::nullopt);
    return prylcore::FrameSnapshot(generation, sequence, static_cast<std::uint32_t>(sequence),
        std::vector<std::uint8_t>(prylcore::FrameSnapshot::byteCount, shade), prylcoretests::blankSnapshot(),
        std::nullopt, std::nullopt, std::move(view));
}

} // namespace quorhost::testing
