#pragma once

#include "PrylCore/GBAMemoryRegion.hpp"

#include <cstdint>
#include <exception>

namespace prylcore {

// Why a snapshot, frame or packet can't be built, or a read by bus address can't be served.
class SnapshotError : public std::exception {
public:
    enum class Case {
        invalidRegionSize,
        romTooLarge,
        invalidReadLength,
        unmappedRead,
        invalidFrameSize,
        invalidOcclusionSize,
        invalidOverlaySize,
        invalidPreviousNativeMemoryIdentity,
    };

    static SnapshotError invalidRegionSize(
        GBAMemoryRegion region, std::int64_t actual, std::int64_t expected);
    static SnapshotError romTooLarge(std::int64_t actual, std::int64_t maximum);
    static SnapshotError invalidReadLength(std::int64_t byteCount);
    static SnapshotError unmappedRead(std::uint32_t address, std::int64_t byteCount);
    static SnapshotError invalidFrameSize(std::int64_t actual, std::int64_t expected);
    static SnapshotError invalidOcclusionSize(std::int64_t actual, std::int64_t expected);
    static SnapshotError invalidOverlaySize(std::int64_t actual, std::int64_t expected);
    static SnapshotError invalidPreviousNativeMemoryIdentity()
    {
        return SnapshotError(Case::invalidPreviousNativeMemoryIdentity);
    }

    Case errorCase() const noexcept { return m_case; }
    // invalidRegionSize: the region whose array has the wrong size.
    GBAMemoryRegion region() const noexcept { return m_region; }
    // The size cases: the size given, and the size (or for romTooLarge the maximum) required.
    std::int64_t actual() const noexcept { return m_actual; }
    std::int64_t expected() const noexcept { return m_expected; }
    // The read cases: the address and byte count asked.
    std::uint32_t address() const noexcept { return m_address; }
    std::int64_t byteCount() const noexcept { return m_byteCount; }

    const char* what() const noexcept override;
    bool operator==(const SnapshotError& other) const noexcept;

private:
    explicit SnapshotError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    static SnapshotError sizes(Case errorCase, std::int64_t actual, std::int64_t expected);

    Case m_case;
    GBAMemoryRegion m_region = GBAMemoryRegion::ewram;
    std::int64_t m_actual = 0;
    std::int64_t m_expected = 0;
    std::uint32_t m_address = 0;
    std::int64_t m_byteCount = 0;
};

} // namespace prylcore
