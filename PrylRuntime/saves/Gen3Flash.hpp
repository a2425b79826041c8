#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The layout of a Gen-3 flash save: 32 sectors of 4,096 bytes, slot 0 in sectors 0 to 13 and slot 1 in
// sectors 14 to 27, each sector ending in a footer. Callers pass images of exactly `imageSize` bytes.
namespace prylruntime::gen3 {

inline constexpr std::size_t imageSize = 131'072;
inline constexpr std::size_t sectorSize = 4'096;
inline constexpr std::size_t slotSectors = 14;
inline constexpr std::size_t slottedSectors = 28;
inline constexpr std::uint32_t signature = 0x08012025;
inline constexpr std::size_t sectionIdOffset = 0xFF4;
inline constexpr std::size_t checksumOffset = 0xFF6;
inline constexpr std::size_t signatureOffset = 0xFF8;
inline constexpr std::size_t counterOffset = 0xFFC;

inline std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8
        | static_cast<std::uint32_t>(bytes[offset + 2]) << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

struct SectorFooter {
    std::uint16_t sectionId;
    std::uint32_t signature;
    std::uint32_t counter;
};

inline SectorFooter footer(std::span<const std::uint8_t> image, std::size_t sector)
{
    const std::size_t base = sector * sectorSize;
    return { read16(image, base + sectionIdOffset), read32(image, base + signatureOffset),
        read32(image, base + counterOffset) };
}

// A signed sector of section `sectionId` that carries `counter`.
inline bool holdsSection(
    std::span<const std::uint8_t> image, std::size_t sector, std::uint16_t sectionId, std::uint32_t counter)
{
    const SectorFooter f = footer(image, sector);
    return f.sectionId == sectionId && f.signature == signature && f.counter == counter;
}

inline std::size_t slotSector(int slot, std::size_t position)
{
    return static_cast<std::size_t>(slot) * slotSectors + position;
}

} // namespace prylruntime::gen3
