/*
 * Pairs a frame with an optional overlay, refusing an overlay size the frame does not accept, and
 * tells whether that overlay spans the extended canvas.
 */
#include "PrylCore/PresentationPacket.hpp"

#include "PrylCore/SnapshotError.hpp"

namespace prylcore {

PresentationPacket::PresentationPacket(FrameSnapshot frame)
    : m_frame(std::move(frame))
{
}

// The check reads the members because the parameters have been moved from. An absent overlay skips
// it; an empty vector does not.
PresentationPacket::PresentationPacket(
    FrameSnapshot frame, std::optional<std::vector<std::uint8_t>> overlayRGBA)
    : m_frame(std::move(frame))
    , m_overlayRGBA(std::move(overlayRGBA))
{
    // The size reported is always the plain picture's, also for an extended frame.
    if (m_overlayRGBA && !m_frame.acceptsOverlay(static_cast<std::int64_t>(m_overlayRGBA->size())))
        throw SnapshotError::invalidOverlaySize(
            static_cast<std::int64_t>(m_overlayRGBA->size()), FrameSnapshot::byteCount);
}

// Size alone decides, and a missing overlay or extended view gives false.
bool PresentationPacket::overlayCoversCanvas() const
{
    const std::optional<ExtendedViewFrame>& view = m_frame.extendedView();
    return m_overlayRGBA && view
        && static_cast<std::int64_t>(m_overlayRGBA->size()) == view->overlayByteCount();
}

} // namespace prylcore
