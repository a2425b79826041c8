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

// The picture a view with `sides` shows for `frame` without its overlay: the plain 240 x 160 picture when
// the sides are off and the frame has no extended view, else a black canvas of the sides' size holding the
// extended view (or the plain picture) with its core at the sides' left and top margins.
RGBXPicture cleanPicture(const prylcore::FrameSnapshot& frame, prylcore::ExtendedViewSides sides);

} // namespace quorhost
