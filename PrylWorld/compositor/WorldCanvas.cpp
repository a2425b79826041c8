/*
 * Checks and stores the geometry of the extended drawing area; make is the public way to build one
 * from parts, so the compositor can index the occlusion by canvas width and height.
 */
#include "PrylWorld/compositor/WorldCanvas.hpp"

#include "PrylWorld/overlay/WorldOverlay.hpp"

#include <algorithm>

namespace prylworld {

const WorldCanvas::PinInsets WorldCanvas::PinInsets::zero {};

std::optional<WorldCanvas> WorldCanvas::make(std::int64_t left, std::int64_t top, std::int64_t width,
    std::int64_t height, std::vector<std::uint8_t> occlusion, PinInsets pinInsets)
{
    const std::int64_t pictureWidth = WorldOverlay::pictureWidth;
    const std::int64_t pictureHeight = WorldOverlay::pictureHeight;
    // Once these tests reach the product, both sides are positive and at most 1024, so it cannot
    // overflow.
    if (left < 0 || top < 0 || width > maximumSide || height > maximumSide || width < left + pictureWidth
        || height < top + pictureHeight || occlusion.size() != static_cast<std::size_t>(width * height))
        return std::nullopt;
    // The tests above leave each band at least 0 wide, as clamp requires. With a left band of 40,
    // an inset of 60 becomes 40 and a negative one 0, so the insets never reach into the game
    // picture.
    const auto band = [](std::int64_t inset, std::int64_t bandWidth) {
        return std::clamp(inset, std::int64_t { 0 }, bandWidth);
    };
    const PinInsets clamped { band(pinInsets.left, left), band(pinInsets.right, width - left - pictureWidth),
        band(pinInsets.top, top), band(pinInsets.bottom, height - top - pictureHeight) };
    return WorldCanvas(left, top, width, height, std::move(occlusion), clamped);
}

WorldCanvas::WorldCanvas(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
    std::vector<std::uint8_t> occlusion, PinInsets pinInsets)
    : left_(left)
    , top_(top)
    , width_(width)
    , height_(height)
    , occlusion_(std::move(occlusion))
    , pinInsets_(pinInsets)
{
}

} // namespace prylworld
