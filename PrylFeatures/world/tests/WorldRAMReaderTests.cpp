/*
 * Checks how a WorldRAMReader bounds, copies and decodes game memory. Some tests read through the
 * reader of a WorldMemory; others hand the reader a lambda as its source, to count calls, answer
 * short or answer nothing. The last test needs no reader and decodes a fixed row of bytes.
 */
#include "PrylFeatures/world/WorldRAMReader.hpp"

#include "WorldMemory.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::WorldBytes;
using prylfeatures::WorldRAMReader;

TEST(WorldRAMReader, ReadsOnlyWholeSpansOfWorkAndInternalRAM)
{
    struct Case {
        std::uint32_t address;
        std::int64_t size;
        bool readable;
    };
    // The rows sit on both sides of each edge: four bytes at 0x0203FFFC end on the last byte of
    // work RAM, while from 0x0203FFFD they would run one byte over.
    const Case cases[] {
        { 0x02000000, 1, true },
        { 0x0203FFFC, 4, true },
        { 0x0203FFFD, 4, false },
        { 0x03007FFF, 1, true },
        { 0x03008000, 1, false },
        { 0x03000000, 0, false },
        { 0x03000000, -4, false },
        { 0x01FFFFFF, 1, false },
        { 0x05000000, 2, false },
        { 0x08000000, 16, false },
    };
    worldtest::WorldMemory memory;
    const auto reader = memory.reader();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address);
        // The static check and the actual read have to agree on each row, so canRead() can stand
        // in for trying the read.
        EXPECT_EQ(WorldRAMReader::canRead(testCase.address, testCase.size), testCase.readable);
        EXPECT_EQ(reader.read(testCase.address, testCase.size).has_value(), testCase.readable);
    }
    // A word is four bytes, so at 0x03007FFD it would need the byte at 0x03008000.
    EXPECT_FALSE(reader.word(0x03007FFD));
    EXPECT_TRUE(reader.word(0x03007FFC));
    EXPECT_FALSE(reader.byte(0x03008000));
}

TEST(WorldRAMReader, RefusesShortAnswers)
{
    // This source returns one byte fewer than asked; the reader must give no value, not a partial
    // one.
    const WorldRAMReader reader(
        [](std::uint32_t, std::int64_t size) { return WorldBytes(static_cast<std::size_t>(size - 1)); });
    EXPECT_FALSE(reader.read(0x02000000, 4));
    EXPECT_FALSE(reader.word(0x02000000));
    EXPECT_FALSE(WorldRAMReader().byte(0x02000000));
}

TEST(WorldRAMReader, ReadsPaletteRAMOnlyThroughItsOwnCall)
{
    worldtest::WorldMemory memory;
    memory.put16(0x05000200, 0x7FFF);
    const auto reader = memory.reader();
    EXPECT_EQ(reader.readPalette(0x05000200, 2), (WorldBytes { 0xFF, 0x7F }));
    // 0x050003E0 plus 32 is 0x05000400, the end of palette RAM; starting two bytes later overruns
    // it.
    EXPECT_TRUE(reader.readPalette(0x050003E0, 32));
    EXPECT_FALSE(reader.readPalette(0x050003E2, 32));
    EXPECT_FALSE(reader.readPalette(0x04FFFFFE, 2));
    EXPECT_FALSE(reader.readPalette(0x05000200, 0));
    // The same address that readPalette() just served is refused here.
    EXPECT_FALSE(reader.read(0x05000200, 2));
}

TEST(WorldRAMReader, CopiesInPlaceAndNeverIntoAShorterBuffer)
{
    int reads = 0;
    const WorldRAMReader reader([&reads](std::uint32_t, std::int64_t size) {
        ++reads;
        return WorldBytes(static_cast<std::size_t>(size), 0xAB);
    });
    WorldBytes one { 0x11 };
    EXPECT_FALSE(reader.copy(0x02000000, 2, one));
    // No call was counted, so the buffer's size is checked before the source is asked.
    EXPECT_EQ(reads, 0);
    WorldBytes three { 1, 2, 3 };
    EXPECT_TRUE(reader.copy(0x02000000, 2, three));
    // The third byte keeps its 3: copy() writes the requested size and leaves the rest of a longer
    // buffer alone.
    EXPECT_EQ(three, (WorldBytes { 0xAB, 0xAB, 3 }));
}

TEST(WorldRAMReader, FindsSaveBlocksWhereTheProfileAllowsThem)
{
    using Location = prylfeatures::GameProfile::BlockLocation;
    const Location randomised { Location::RandomisedPointer { 0x03005008, 0x0202552C, 124 } };
    const Location fixed { Location::Fixed { 0x02024EA4 } };
    struct Case {
        const char* name;
        Location location;
        std::optional<std::uint32_t> pointed;
        std::optional<std::uint32_t> expected;
    };
    // The slack is inclusive: base plus 124 passes and plus 128 fails. 0x0202552E lies within the
    // slack but not on a four-byte boundary.
    const Case cases[] {
        { "at the block", randomised, 0x0202552C, 0x0202552C },
        { "moved within the slack", randomised, 0x0202552C + 124, 0x0202552C + 124 },
        { "beyond the slack", randomised, 0x0202552C + 128, std::nullopt },
        { "unaligned", randomised, 0x0202552E, std::nullopt },
        { "pointer unreadable", randomised, std::nullopt, std::nullopt },
        { "fixed", fixed, std::nullopt, 0x02024EA4 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        worldtest::WorldMemory memory;
        auto read = memory.read();
        // Rows without a pointer get a source that answers nothing, which shows that a fixed block
        // is found without a successful read.
        if (testCase.pointed)
            memory.put32(0x03005008, *testCase.pointed);
        else
            read = [](std::uint32_t, std::int64_t) { return std::optional<WorldBytes>(); };
        EXPECT_EQ(WorldRAMReader(read).saveBlock(testCase.location), testCase.expected);
    }
}

TEST(WorldRAMReader, DecodesLittleEndianValuesAndZeroOutsideTheBytes)
{
    const WorldBytes bytes { 0xFE, 0xFF, 0x80, 0x7F, 0x01 };
    using prylfeatures::s16;
    using prylfeatures::s32;
    using prylfeatures::s8;
    using prylfeatures::u16;
    using prylfeatures::u32;
    using prylfeatures::u8;
    EXPECT_EQ(u8(bytes, 4), 0x01);
    EXPECT_EQ(s8(bytes, 0), -2);
    EXPECT_EQ(u16(bytes, 0), 0xFFFE);
    EXPECT_EQ(s16(bytes, 0), -2);
    EXPECT_EQ(s16(bytes, 2), 0x7F80);
    EXPECT_EQ(u32(bytes, 1), 0x017F80FFu);
    EXPECT_EQ(s32(bytes, 0), static_cast<std::int32_t>(0x7F80FFFE));
    EXPECT_EQ(u8(bytes, 5), 0);
    // Byte 4 exists but byte 5 does not, so the whole value is 0, not 0x0001.
    EXPECT_EQ(u16(bytes, 4), 0);
    EXPECT_EQ(u32(bytes, 2), 0u);
    EXPECT_EQ(u16(bytes, -1), 0);
    EXPECT_EQ(s8(bytes, -1), 0);
}

} // namespace
