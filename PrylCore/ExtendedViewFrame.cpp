/*
 * Checks a delivered canvas against its sides, then moves its buffers into one shared, constant
 * block that all copies of the frame point to. When the last copy goes, the block's deleter hands
 * the buffers back for reuse if their pool still exists.
 */
#include "PrylCore/ExtendedViewFrame.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/RecycledBuffers.hpp"
#include "PrylCore/SnapshotError.hpp"

namespace prylcore {

std::optional<ExtendedViewFrame::Status> ExtendedViewFrame::statusFromRawValue(std::uint8_t rawValue)
{
    // Relies on unsupported being the highest status and on the values having no gaps.
    if (rawValue > static_cast<std::uint8_t>(Status::unsupported))
        return std::nullopt;
    return static_cast<Status>(rawValue);
}

ExtendedViewFrame::ExtendedViewFrame(ExtendedViewSides sides, Status status, std::uint32_t reason,
    std::uint32_t bandLevel, std::vector<std::uint8_t> rgbx,
    std::optional<std::vector<std::uint8_t>> occlusion, const std::shared_ptr<RecycledBuffers>& recycle)
    : m_sides(sides)
    , m_status(status)
    , m_reason(reason)
    , m_bandLevel(bandLevel)
{
    // Both sizes are checked before the buffers are moved from.
    const auto pixelBytes = static_cast<std::int64_t>(rgbx.size());
    if (m_sides.isOff())
        throw SnapshotError::invalidFrameSize(pixelBytes, FrameSnapshot::byteCount);
    const std::int64_t pixelCount = std::int64_t { width() } * height();
    if (pixelBytes != pixelCount * 4)
        throw SnapshotError::invalidFrameSize(pixelBytes, pixelCount * 4);
    if (occlusion && static_cast<std::int64_t>(occlusion->size()) != pixelCount)
        throw SnapshotError::invalidOcclusionSize(static_cast<std::int64_t>(occlusion->size()), pixelCount);
    // Comes after the size check, so a map of the wrong size throws whatever the status.
    if (m_status != Status::ok)
        occlusion.reset();
    auto* canvas = new Canvas { std::move(rgbx), std::move(occlusion) };
    // The weak pointer keeps a waiting frame from holding the pool alive; with no pool, the delete
    // frees the buffers. The deleter takes a non-const Canvas so that it can move them out.
    m_canvas = std::shared_ptr<const Canvas>(canvas, [weak = std::weak_ptr(recycle)](Canvas* kept) {
        if (const auto buffers = weak.lock()) {
            buffers->give(std::move(kept->rgbx));
            if (kept->occlusion)
                buffers->give(std::move(*kept->occlusion));
        }
        delete kept;
    });
}

bool ExtendedViewFrame::operator==(const ExtendedViewFrame& other) const
{
    // Copies of one frame share a canvas, so the pointer test spares them the comparison of every
    // byte.
    return m_sides == other.m_sides && m_status == other.m_status && m_reason == other.m_reason
        && m_bandLevel == other.m_bandLevel && (m_canvas == other.m_canvas || *m_canvas == *other.m_canvas);
}

bool ExtendedViewFrame::admitsCanvasActors() const
{
    return m_status == Status::ok && m_bandLevel >= fadeFrames && m_canvas->occlusion.has_value();
}

} // namespace prylcore
