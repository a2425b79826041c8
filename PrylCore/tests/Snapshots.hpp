#pragma once

#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace prylcoretests {

// A snapshot whose every byte tells where it lies: EWRAM and IWRAM hold the low byte of their offset,
// the ROM the complement of it, and the palette 0x50 + offset.
inline std::vector<std::uint8_t> patterned(std::size_t size, std::uint8_t (*byteAt)(std::size_t))
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t offset = 0; offset < size; ++offset)
        bytes[offset] = byteAt(offset);
    return bytes;
}

inline prylcore::MemorySnapshot patternedSnapshot(std::size_t romSize, bool withPalette)
{
    auto low = [](std::size_t offset) { return static_cast<std::uint8_t>(offset); };
    auto complement = [](std::size_t offset) { return static_cast<std::uint8_t>(~offset); };
    auto palette = [](std::size_t offset) { return static_cast<std::uint8_t>(0x50 + offset); };
    return prylcore::MemorySnapshot(patterned(0x40000, low), patterned(0x8000, low),
        std::make_shared<const std::vector<std::uint8_t>>(patterned(romSize, complement)),
        withPalette ? patterned(0x400, palette) : std::vector<std::uint8_t> {});
}

// Zeroed RAM, no ROM, no palette.
inline prylcore::MemorySnapshot blankSnapshot()
{
    return prylcore::MemorySnapshot(
        std::vector<std::uint8_t>(0x40000), std::vector<std::uint8_t>(0x8000), nullptr, {});
}

} // namespace prylcoretests
