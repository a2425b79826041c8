#include "PrylCore/ExtendedViewFrame.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/SnapshotError.hpp"

namespace prylcore {

std::optional<ExtendedViewFrame::Status> ExtendedViewFrame::statusFromRawValue(std::uint8_t rawValue)
{
    if (rawValue > static_cast<std::uint8_t>(Status::unsupported))
        return std::nullopt;
    return static_cast<Status>(rawValue);
}

ExtendedViewFrame::ExtendedViewFrame(ExtendedViewSides sides, Status status, std::uint32_t reason,
    std::uint32_t bandLevel, std::vector<std::uint8_t> rgbx,
    std::optional<std::vector<std::uint8_t>> occlusion)
    : m_sides(sides)
    , m_status(status)
    , m_reason(reason)
    , m_bandLevel(bandLevel)
    , m_rgbx(std::move(rgbx))
    , m_occlusion(std::move(occlusion))
{
    const auto pixelBytes = static_cast<std::int64_t>(m_rgbx.size());
    if (m_sides.isOff())
        throw SnapshotError::invalidFrameSize(pixelBytes, FrameSnapshot::byteCount);
    const std::int64_t pixelCount = std::int64_t { width() } * height();
    if (pixelBytes != pixelCount * 4)
        throw SnapshotError::invalidFrameSize(pixelBytes, pixelCount * 4);
    if (m_occlusion && static_cast<std::int64_t>(m_occlusion->size()) != pixelCount)
        throw SnapshotError::invalidOcclusionSize(static_cast<std::int64_t>(m_occlusion->size()), pixelCount);
    if (m_status != Status::ok)
        m_occlusion.reset();
}

bool ExtendedViewFrame::admitsCanvasActors() const
{
    return m_status == Status::ok && m_bandLevel >= fadeFrames && m_occlusion.has_value();
}

} // namespace prylcore
