/*
 * Builds the snapshot errors and turns them into text. Each factory sets the case first and then
 * only the fields that belong to it, leaving the others at their defaults. The size factories
 * share sizes(), while the read factories fill in the address or byte count themselves. Equality
 * relies on those defaults, and what() looks at the case alone.
 */
#include "PrylCore/SnapshotError.hpp"

namespace prylcore {

// Takes the two numbers in the order actual, expected; swapping them would still compile, as both
// have the same type.
SnapshotError SnapshotError::sizes(Case errorCase, std::int64_t actual, std::int64_t expected)
{
    SnapshotError error(errorCase);
    error.m_actual = actual;
    error.m_expected = expected;
    return error;
}

SnapshotError SnapshotError::invalidRegionSize(
    GBAMemoryRegion region, std::int64_t actual, std::int64_t expected)
{
    // The region is added afterwards because the other size cases have none; for those, region()
    // returns its default of ewram and carries no meaning.
    SnapshotError error = sizes(Case::invalidRegionSize, actual, expected);
    error.m_region = region;
    return error;
}

SnapshotError SnapshotError::romTooLarge(std::int64_t actual, std::int64_t maximum)
{
    // The maximum is kept in the expected field, so callers read it through expected().
    return sizes(Case::romTooLarge, actual, maximum);
}

SnapshotError SnapshotError::invalidReadLength(std::int64_t byteCount)
{
    SnapshotError error(Case::invalidReadLength);
    error.m_byteCount = byteCount;
    return error;
}

SnapshotError SnapshotError::unmappedRead(std::uint32_t address, std::int64_t byteCount)
{
    SnapshotError error(Case::unmappedRead);
    error.m_address = address;
    error.m_byteCount = byteCount;
    return error;
}

SnapshotError SnapshotError::invalidFrameSize(std::int64_t actual, std::int64_t expected)
{
    return sizes(Case::invalidFrameSize, actual, expected);
}

SnapshotError SnapshotError::invalidOcclusionSize(std::int64_t actual, std::int64_t expected)
{
    return sizes(Case::invalidOcclusionSize, actual, expected);
}

SnapshotError SnapshotError::invalidOverlaySize(std::int64_t actual, std::int64_t expected)
{
    return sizes(Case::invalidOverlaySize, actual, expected);
}

// Returns string literals without the stored numbers, so it allocates nothing and the pointer
// outlives the error object.
const char* SnapshotError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidRegionSize:
        return "A captured memory region does not have its required size.";
    case Case::romTooLarge:
        return "The captured ROM is larger than the 32 MiB cartridge space.";
    case Case::invalidReadLength:
        return "A memory read must ask for at least one byte.";
    case Case::unmappedRead:
        return "The bytes asked do not all lie inside one captured memory region.";
    case Case::invalidFrameSize:
        return "The frame's pixels do not have the size of its picture.";
    case Case::invalidOcclusionSize:
        return "The occlusion map does not have one byte per pixel of its picture.";
    case Case::invalidOverlaySize:
        return "The overlay covers neither the 240 x 160 picture nor the frame's extended canvas.";
    case Case::invalidPreviousNativeMemoryIdentity:
        return "The previous memory capture is not of the frame immediately before this one.";
    }
    return "The snapshot is not valid.";
}

// Compares every field, so tests can check the numbers as well as the case: two romTooLarge errors
// with different actual sizes are unequal.
bool SnapshotError::operator==(const SnapshotError& other) const noexcept
{
    return m_case == other.m_case && m_region == other.m_region && m_actual == other.m_actual
        && m_expected == other.m_expected && m_address == other.m_address && m_byteCount == other.m_byteCount;
}

} // namespace prylcore
