#pragma once

#include "PrylCore/ExtendedViewFrame.hpp"
#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace prylcore {

// The memory of one emulated frame stamped with that frame's identity.
struct NativeMemoryCapture {
    std::uint64_t generation;
    std::uint64_t sequence;
    std::uint32_t emulatorFrame;
    MemorySnapshot memory;
    bool occlusionValid;

    // Whether this capture is of the frame just before the one given: same generation, sequence one less,
    // emulator frame one less (the emulator's counter wraps at 2^32).
    bool immediatelyPrecedes(
        std::uint64_t generation, std::uint64_t sequence, std::uint32_t emulatorFrame) const;

    bool operator==(const NativeMemoryCapture&) const = default;
};

// One published frame: the 240 x 160 picture, the memory of the same frame, the occlusion map when the
// renderer completed it, the capture of the frame before, and the extended canvas when the view is on.
class FrameSnapshot {
public:
    static constexpr int width = 240;
    static constexpr int height = 160;
    static constexpr std::int64_t pixelCount = 38'400;
    static constexpr std::int64_t bytesPerPixel = 4;
    static constexpr std::int64_t byteCount = 153'600;

    // `rgbx`: row-major from the top-left, red, green, blue and a byte without colour. Throws SnapshotError
    // (invalidFrameSize, invalidOcclusionSize, invalidPreviousNativeMemoryIdentity).
    FrameSnapshot(std::uint64_t generation, std::uint64_t sequence, std::uint32_t emulatorFrame,
        std::vector<std::uint8_t> rgbx, MemorySnapshot memory,
        std::optional<std::vector<std::uint8_t>> occlusion,
        std::optional<NativeMemoryCapture> previousNativeMemory,
        std::optional<ExtendedViewFrame> extendedView);
    // The same over a picture shared with whoever else holds it: copies of the frame share it too.
    FrameSnapshot(std::uint64_t generation, std::uint64_t sequence, std::uint32_t emulatorFrame,
        std::shared_ptr<const std::vector<std::uint8_t>> rgbx, MemorySnapshot memory,
        std::optional<std::vector<std::uint8_t>> occlusion,
        std::optional<NativeMemoryCapture> previousNativeMemory,
        std::optional<ExtendedViewFrame> extendedView);

    std::uint64_t generation() const { return m_generation; }
    std::uint64_t sequence() const { return m_sequence; }
    std::uint32_t emulatorFrame() const { return m_emulatorFrame; }
    const std::vector<std::uint8_t>& rgbx() const { return *m_rgbx; }
    const MemorySnapshot& memory() const { return m_memory; }
    const std::optional<std::vector<std::uint8_t>>& occlusion() const { return *m_occlusion; }
    const std::optional<NativeMemoryCapture>& previousNativeMemory() const { return m_previousNativeMemory; }
    const std::optional<ExtendedViewFrame>& extendedView() const { return m_extendedView; }

    bool occlusionValid() const { return m_occlusion->has_value(); }
    // An overlay may cover the 240 x 160 picture, or exactly the extended canvas when there is one.
    bool acceptsOverlay(std::int64_t byteCount) const;

    bool operator==(const FrameSnapshot& other) const;

private:
    std::uint64_t m_generation;
    std::uint64_t m_sequence;
    std::uint32_t m_emulatorFrame;
    std::shared_ptr<const std::vector<std::uint8_t>> m_rgbx;
    MemorySnapshot m_memory;
    // Shared by the copies of the frame, as the picture is.
    std::shared_ptr<const std::optional<std::vector<std::uint8_t>>> m_occlusion;
    std::optional<NativeMemoryCapture> m_previousNativeMemory;
    std::optional<ExtendedViewFrame> m_extendedView;
};

} // namespace prylcore
