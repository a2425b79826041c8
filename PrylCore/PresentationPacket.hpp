#pragma once

#include "PrylCore/FrameSnapshot.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace prylcore {

// What the display shows for one frame: the frame and, when drawn, the world overlay (other players,
// their followers and name tags) as straight-alpha RGBA over the picture or over the extended canvas.
class PresentationPacket {
public:
    explicit PresentationPacket(FrameSnapshot frame);
    // Throws SnapshotError (invalidOverlaySize) when the frame does not accept the overlay's size.
    PresentationPacket(FrameSnapshot frame, std::optional<std::vector<std::uint8_t>> overlayRGBA);

    const FrameSnapshot& frame() const { return m_frame; }
    const std::optional<std::vector<std::uint8_t>>& overlayRGBA() const { return m_overlayRGBA; }

    PresentationPacket removingOverlay() const { return PresentationPacket(m_frame); }
    // False for a picture-sized overlay on an extended frame: that one belongs to the core picture only.
    bool overlayCoversCanvas() const;

    bool operator==(const PresentationPacket&) const = default;

private:
    FrameSnapshot m_frame;
    std::optional<std::vector<std::uint8_t>> m_overlayRGBA;
};

} // namespace prylcore
