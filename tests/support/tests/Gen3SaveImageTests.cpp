/*
 * Checks the save image builder byte by byte: where a sector's footer lands, how the checksum adds
 * up, and that a payload written into a section leaves the stored checksum matching. The footer
 * and payload tests read the stored checksum from the raw bytes and compare it with
 * Gen3SaveImage::checksum, which the table of cases pins to fixed values.
 */
#include "tests/support/Gen3SaveImage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using testsupport::Gen3SaveImage;

TEST(Gen3SaveImage, WritesTheFooterLittleEndianAtTheEndOfTheSector)
{
    const Gen3SaveImage save = Gen3SaveImage().writeSector(1, 2, 0x0B, 0x11223344);
    // Slot 1 starts at sector 14, so position 2 is sector 16; the footer fills the sector's last
    // 12 bytes, from 4,084.
    const std::size_t footer = (14 + 2) * 4'096 + 4'084;
    const auto& bytes = save.bytes();
    ASSERT_EQ(bytes.size(), 131'072u);
    EXPECT_EQ(bytes[footer], 0x0B);
    EXPECT_EQ(bytes[footer + 1], 0x00);
    const std::vector<std::uint8_t> signatureAndCounter(
        bytes.begin() + footer + 4, bytes.begin() + footer + 12);
    EXPECT_EQ(
        signatureAndCounter, (std::vector<std::uint8_t> { 0x25, 0x20, 0x01, 0x08, 0x44, 0x33, 0x22, 0x11 }));
    const std::uint16_t stored = static_cast<std::uint16_t>(bytes[footer + 2] | (bytes[footer + 3] << 8));
    // Stepping back 4,084 bytes from the footer gives the sector's start, where the summed payload
    // begins.
    EXPECT_EQ(stored, Gen3SaveImage::checksum(std::span(bytes).subspan(footer - 4'084), 3'968));
}

TEST(Gen3SaveImage, ChecksumFoldsTheCarryOfTheWordSum)
{
    struct Case {
        std::vector<std::uint8_t> payload;
        std::uint64_t length;
        std::uint16_t checksum;
    };
    const std::vector<Case> cases {
        { { 0x01, 0x00, 0x00, 0x00 }, 4, 0x0001 },
        { { 0x01, 0x00, 0x02, 0x00 }, 4, 0x0003 }, // 0x00020001 folds to 0x0001 + 0x0002
        { { 0x01, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x02, 0x00 }, 8, 0x0005 }, // sum wraps to 0x00010004
        { { 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF }, 4, 0x0001 }, // bytes past the length ignored
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Gen3SaveImage::checksum(testCase.payload, testCase.length), testCase.checksum);
}

TEST(Gen3SaveImage, SetPayloadWritesIntoTheSectionAndSealsIt)
{
    Gen3SaveImage save;
    save.writeSlot(0, 3, 4);
    const std::array<std::uint8_t, 3> payload { 0xAB, 0xCD, 0xEF };
    save.setPayload(0, 4, 10, payload); // section 4 sits at position 0 with rotation 4

    const auto sector = std::span(save.bytes()).first(4'096);
    EXPECT_EQ(sector[10], 0xAB);
    EXPECT_EQ(sector[12], 0xEF);
    const std::uint16_t stored = static_cast<std::uint16_t>(sector[4'086] | (sector[4'087] << 8));
    EXPECT_EQ(stored, Gen3SaveImage::checksum(sector, save.sectionSizes()[4]));
    // Only slot 0 was written, so slot 1 has no section 4 to find.
    EXPECT_THROW(save.setPayload(1, 4, 0, payload), std::invalid_argument);
    // Three bytes from 4,082 would end at 4,085, one byte into the footer.
    EXPECT_THROW(save.setPayload(0, 4, 4'082, payload), std::out_of_range);
}

} // namespace
