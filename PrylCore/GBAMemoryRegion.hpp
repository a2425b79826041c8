#pragma once

#include <array>
#include <cstdint>

namespace prylcore {

// The four bus regions that a memory snapshot captures.
enum class GBAMemoryRegion { ewram, iwram, palette, rom };

inline constexpr std::array<GBAMemoryRegion, 4> allGBAMemoryRegions {
    GBAMemoryRegion::ewram,
    GBAMemoryRegion::iwram,
    GBAMemoryRegion::palette,
    GBAMemoryRegion::rom,
};

constexpr std::uint32_t baseAddress(GBAMemoryRegion region)
{
    switch (region) {
    case GBAMemoryRegion::ewram:
        return 0x02000000;
    case GBAMemoryRegion::iwram:
        return 0x03000000;
    case GBAMemoryRegion::palette:
        return 0x05000000;
    case GBAMemoryRegion::rom:
        return 0x08000000;
    }
    return 0;
}

constexpr std::int64_t maximumByteCount(GBAMemoryRegion region)
{
    switch (region) {
    case GBAMemoryRegion::ewram:
        return 0x40000;
    case GBAMemoryRegion::iwram:
        return 0x8000;
    case GBAMemoryRegion::palette:
        return 0x400;
    case GBAMemoryRegion::rom:
        return 0x2000000;
    }
    return 0;
}

// Whether `count` (at least 1) bytes at `address` lie wholly inside `size` bytes starting at `base`.
// A span as long as the region must start at its base; nothing wraps around the 32-bit bus.
constexpr bool spanLiesWithin(
    std::uint32_t base, std::int64_t size, std::uint32_t address, std::int64_t count)
{
    return address >= base && count <= size && std::int64_t { address - base } + count <= size;
}

} // namespace prylcore
