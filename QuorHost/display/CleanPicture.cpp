#include "QuorHost/display/CleanPicture.hpp"

#include <algorithm>
#include <cstring>

namespace quorhost {

namespace {

struct SourcePicture {
    const std::vector<std::uint8_t>* bytes;
    int width;
    int height;
    int left;
    int top;
};

SourcePicture sourceOf(const prylcore::FrameSnapshot& frame)
{
    if (const auto& extended = frame.extendedView())
        return { &extended->rgbx(), extended->width(), extended->height(), extended->sides().left(),
            extended->sides().top() };
    return { &frame.rgbx(), prylcore::FrameSnapshot::width, prylcore::FrameSnapshot::height, 0, 0 };
}

} // namespace

RGBXPicture cleanPicture(const prylcore::FrameSnapshot& frame, prylcore::ExtendedViewSides sides)
{
    if (sides.isOff() && !frame.extendedView())
        return { prylcore::FrameSnapshot::width, prylcore::FrameSnapshot::height, frame.rgbx() };

    RGBXPicture canvas { sides.canvasWidth(), sides.canvasHeight(), {} };
    canvas.bytes.assign(static_cast<std::size_t>(canvas.width) * canvas.height * 4, 0);
    const SourcePicture source = sourceOf(frame);
    // Canvas pixel (x, y) shows source pixel (x - sides.left + source.left, y - sides.top + source.top).
    const int shiftX = source.left - sides.left();
    const int shiftY = source.top - sides.top();
    const int firstX = std::max(0, -shiftX);
    const int lastX = std::min(canvas.width, source.width - shiftX);
    if (firstX >= lastX)
        return canvas;
    for (int y = std::max(0, -shiftY); y < std::min(canvas.height, source.height - shiftY); ++y) {
        const auto* from = source.bytes->data()
            + (static_cast<std::size_t>(y + shiftY) * source.width + firstX + shiftX) * 4;
        auto* to = canvas.bytes.data() + (static_cast<std::size_t>(y) * canvas.width + firstX) * 4;
        std::memcpy(to, from, static_cast<std::size_t>(lastX - firstX) * 4);
    }
    return canvas;
}

} // namespace quorhost
