#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

// Builds third-generation Pokémon flash saves for tests: 32 sectors of 4,096 bytes, slot 0 in sectors
// 0 to 13 and slot 1 in sectors 14 to 27, each sector ending in a footer (section id, checksum,
// signature, save counter). Payloads are filled with bytes that depend on slot, section and counter,
// and the bytes between a section's length and its footer are filled too, so a checksum taken over
// the wrong length does not match by accident. Sectors are addressed by slot and position (0 to 13).
class Gen3SaveImage {
public:
    static constexpr std::size_t imageSize = 131'072;
    static constexpr std::size_t sectorSize = 4'096;
    static constexpr std::size_t slotSectors = 14;
    static constexpr std::size_t footerOffset = 4'084;
    static constexpr std::uint32_t signature = 0x08012025;
    using SectionSizes = std::array<std::uint64_t, slotSectors>;

    // Distinct lengths of the kind real games use, so a checksum over another section's length fails.
    static constexpr SectionSizes defaultSectionSizes { 3'884, 3'968, 3'968, 3'968, 3'848, 3'968, 3'968,
        3'968, 3'968, 3'968, 3'968, 3'968, 3'968, 2'000 };

    // An image of zeros: no sector is signed.
    explicit Gen3SaveImage(SectionSizes sizes = defaultSectionSizes);

    // A complete, intact copy in `slot`: position p holds section (p + rotation) % 14.
    Gen3SaveImage& writeSlot(int slot, std::uint32_t counter, int rotation = 0);

    // One signed, sealed sector holding `sectionId` with the default payload.
    Gen3SaveImage& writeSector(int slot, int position, std::uint16_t sectionId, std::uint32_t counter);

    // Overwrites payload bytes of the section found in `slot` from `offset` and seals its sector again.
    Gen3SaveImage& setPayload(
        int slot, std::uint16_t sectionId, std::size_t offset, std::span<const std::uint8_t> bytes);

    // Damage; each changes exactly what it names.
    Gen3SaveImage& breakChecksum(int slot, int position);
    Gen3SaveImage& eraseSignature(int slot, int position);
    Gen3SaveImage& setCounter(int slot, int position, std::uint32_t counter);
    // Gives the sector another section id and seals it for that id's length, so only the id is wrong.
    Gen3SaveImage& setSectionId(int slot, int position, std::uint16_t sectionId);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    const SectionSizes& sectionSizes() const { return m_sizes; }

    // The stored checksum of `length` leading payload bytes: the 32-bit sum of little-endian words,
    // folded to 16 bits.
    static std::uint16_t checksum(std::span<const std::uint8_t> payload, std::uint64_t length);

private:
    std::span<std::uint8_t> sector(int slot, int position);
    int positionOf(int slot, std::uint16_t sectionId);
    void seal(int slot, int position);

    SectionSizes m_sizes;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace testsupport
