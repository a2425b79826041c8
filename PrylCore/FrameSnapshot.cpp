/*
 * Binds a picture, its memory and the optional extras into one frame whose parts are checked
 * against each other on construction. Both constructors end in the one that takes a shared
 * picture, so the checks exist once. Picture and occlusion map sit behind shared pointers to const
 * data, which makes copying a frame cheap and lets equality skip the byte comparison.
 */
#include "PrylCore/FrameSnapshot.hpp"

#include "PrylCore/SnapshotError.hpp"

#include <limits>

namespace prylcore {

bool NativeMemoryCapture::immediatelyPrecedes(
    std::uint64_t nextGeneration, std::uint64_t nextSequence, std::uint32_t nextEmulatorFrame) const
{
    // The maximum sequence has no successor, so it is refused rather than wrapped to 0. The
    // emulator frame does wrap: 0xFFFFFFFF precedes 0.
    return generation == nextGeneration && sequence != std::numeric_limits<std::uint64_t>::max()
        && sequence + 1 == nextSequence && static_cast<std::uint32_t>(emulatorFrame + 1) == nextEmulatorFrame;
}

FrameSnapshot::FrameSnapshot(std::uint64_t generation, std::uint64_t sequence, std::uint32_t emulatorFrame,
    std::vector<std::uint8_t> rgbx, MemorySnapshot memory, std::optional<std::vector<std::uint8_t>> occlusion,
    std::optional<NativeMemoryCapture> previousNativeMemory, std::optional<ExtendedViewFrame> extendedView)
    : FrameSnapshot(generation, sequence, emulatorFrame,
        std::make_shared<const std::vector<std::uint8_t>>(std::move(rgbx)), std::move(memory),
        std::move(occlusion), std::move(previousNativeMemory), std::move(extendedView))
{
}

FrameSnapshot::FrameSnapshot(std::uint64_t generation, std::uint64_t sequence, std::uint32_t emulatorFrame,
    std::shared_ptr<const std::vector<std::uint8_t>> rgbx, MemorySnapshot memory,
    std::optional<std::vector<std::uint8_t>> occlusion,
    std::optional<NativeMemoryCapture> previousNativeMemory, std::optional<ExtendedViewFrame> extendedView)
    : m_generation(generation)
    , m_sequence(sequence)
    , m_emulatorFrame(emulatorFrame)
    , m_rgbx(std::move(rgbx))
    , m_memory(std::move(memory))
    , m_occlusion(std::make_shared<const std::optional<std::vector<std::uint8_t>>>(std::move(occlusion)))
    , m_previousNativeMemory(std::move(previousNativeMemory))
    , m_extendedView(std::move(extendedView))
{
    // A null picture counts as 0 bytes and is refused here, so `rgbx()` can dereference the
    // pointer without a check.
    const auto pictureBytes = m_rgbx ? static_cast<std::int64_t>(m_rgbx->size()) : 0;
    if (pictureBytes != byteCount)
        throw SnapshotError::invalidFrameSize(pictureBytes, byteCount);
    // The map holds one byte per pixel, 38,400 in all. A missing map passes, because the shared
    // pointer then holds an empty optional and is not itself null.
    if (const auto& map = *m_occlusion; map && static_cast<std::int64_t>(map->size()) != pixelCount)
        throw SnapshotError::invalidOcclusionSize(static_cast<std::int64_t>(map->size()), pixelCount);
    if (m_previousNativeMemory
        && !m_previousNativeMemory->immediatelyPrecedes(generation, sequence, emulatorFrame))
        throw SnapshotError::invalidPreviousNativeMemoryIdentity();
}

bool FrameSnapshot::operator==(const FrameSnapshot& other) const
{
    // Copies share their buffers, so equal pointers settle the match before 153,600 picture bytes
    // are compared.
    return m_generation == other.m_generation && m_sequence == other.m_sequence
        && m_emulatorFrame == other.m_emulatorFrame && (m_rgbx == other.m_rgbx || *m_rgbx == *other.m_rgbx)
        && m_memory == other.m_memory
        && (m_occlusion == other.m_occlusion || *m_occlusion == *other.m_occlusion)
        && m_previousNativeMemory == other.m_previousNativeMemory && m_extendedView == other.m_extendedView;
}

bool FrameSnapshot::acceptsOverlay(std::int64_t overlayBytes) const
{
    return overlayBytes == byteCount
        || (m_extendedView && overlayBytes == m_extendedView->overlayByteCount());
}

} // namespace prylcore
