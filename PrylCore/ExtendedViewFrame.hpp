#pragma once

#include "PrylCore/ExtendedViewSides.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace prylcore {

class RecycledBuffers;

// One widened frame as the native canvas delivered it: the whole canvas and, while the canvas is in
// order, its occlusion map. Both are captured once and shared, never changed, by the copies of the frame:
// every frame passes through several hands on its way to the screen.
class ExtendedViewFrame {
public:
    // The native canvas's status codes.
    enum class Status : std::uint8_t { off = 0, ok = 1, gated = 2, unstable = 3, unsupported = 4 };
    static std::optional<Status> statusFromRawValue(std::uint8_t rawValue);

    // How many frames the side bands take to fade in.
    static constexpr std::uint32_t fadeFrames = 12;

    // `rgbx` holds width x height pixels of 4 bytes; `occlusion`, when present, one byte a pixel and is
    // dropped unless the status is ok. Throws SnapshotError (invalidFrameSize, also for sides all zero;
    // invalidOcclusionSize). With `recycle`, the canvas and its map go back there once the last copy of
    // this frame is gone.
    ExtendedViewFrame(ExtendedViewSides sides, Status status, std::uint32_t reason, std::uint32_t bandLevel,
        std::vector<std::uint8_t> rgbx, std::optional<std::vector<std::uint8_t>> occlusion,
        const std::shared_ptr<RecycledBuffers>& recycle = nullptr);

    ExtendedViewSides sides() const { return m_sides; }
    Status status() const { return m_status; }
    std::uint32_t reason() const { return m_reason; }
    std::uint32_t bandLevel() const { return m_bandLevel; }
    const std::vector<std::uint8_t>& rgbx() const { return m_canvas->rgbx; }
    const std::optional<std::vector<std::uint8_t>>& occlusion() const { return m_canvas->occlusion; }

    int width() const { return m_sides.canvasWidth(); }
    int height() const { return m_sides.canvasHeight(); }
    // The size of an RGBA overlay that covers the whole canvas.
    std::int64_t overlayByteCount() const { return std::int64_t { width() } * height() * 4; }
    // Only a steady, fully faded-in canvas with its occlusion map may show other players in its bands.
    bool admitsCanvasActors() const;

    bool operator==(const ExtendedViewFrame& other) const;

private:
    ExtendedViewSides m_sides;
    Status m_status;
    std::uint32_t m_reason;
    std::uint32_t m_bandLevel;
    struct Canvas {
        std::vector<std::uint8_t> rgbx;
        std::optional<std::vector<std::uint8_t>> occlusion;
        bool operator==(const Canvas&) const = default;
    };
    std::shared_ptr<const Canvas> m_canvas;
};

} // namespace prylcore
