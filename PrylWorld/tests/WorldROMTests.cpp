/*
 * Checks that reads from a cartridge image, and from a plain byte vector, never go past the ends.
 * WorldROM::read answers with the whole range or nothing, while the free readers u16, u32 and s16
 * answer zero instead.
 */
#include "PrylWorld/world/WorldROM.hpp"

#include <gtest/gtest.h>

namespace prylworld {
namespace {

TEST(WorldROMTest, ReadsOnlyWholeRangesInsideTheImage)
{
    // The eight bytes lie at addresses 0x08000000 to 0x08000007.
    const WorldROM rom { { 1, 2, 3, 4, 5, 6, 7, 8 } };
    struct Case {
        std::uint32_t address;
        std::int64_t size;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    // A range may end exactly at the last byte, but an empty or negative one is refused. In the
    // last case offset 1 plus the size would overflow a signed 64-bit sum.
    const std::vector<Case> cases {
        { 0x08000000, 8, std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { 0x08000006, 2, std::vector<std::uint8_t> { 7, 8 } },
        { 0x08000007, 1, std::vector<std::uint8_t> { 8 } },
        { 0x08000007, 2, std::nullopt },
        { 0x08000008, 1, std::nullopt },
        { 0x08000000, 9, std::nullopt },
        { 0x07FFFFFF, 1, std::nullopt },
        { 0x08000000, 0, std::nullopt },
        { 0x08000000, -1, std::nullopt },
        { 0xFFFFFFFF, 1, std::nullopt },
        { 0x08000001, std::numeric_limits<std::int64_t>::max(), std::nullopt },
    };
    for (const auto& [address, size, bytes] : cases)
        EXPECT_EQ(rom.read(address, size), bytes) << std::hex << address << " size " << std::dec << size;
}

TEST(WorldROMTest, LittleEndianReadersGiveZeroOutside)
{
    const std::vector<std::uint8_t> bytes { 0x01, 0x80, 0xFF, 0x7F, 0x10, 0x20 };
    struct Case {
        std::int64_t offset;
        std::uint16_t u16;
        std::uint32_t u32;
        std::int64_t s16;
    };
    // At offset 1 the bytes 80 FF read as 0xFF80, or -128 signed. At offset 3 only three bytes
    // remain, so u16 still works while u32 gives 0, not a partial value.
    const std::vector<Case> cases {
        { 0, 0x8001, 0x7FFF8001, -32767 },
        { 1, 0xFF80, 0x107FFF80, -128 },
        { 2, 0x7FFF, 0x20107FFF, 32767 },
        { 3, 0x107F, 0, 0x107F },
        { 4, 0x2010, 0, 0x2010 },
        { 5, 0, 0, 0 },
        { -1, 0, 0, 0 },
        { 6, 0, 0, 0 },
    };
    for (const auto& [offset, expected16, expected32, signed16] : cases) {
        EXPECT_EQ(u16(bytes, offset), expected16) << offset;
        EXPECT_EQ(u32(bytes, offset), expected32) << offset;
        EXPECT_EQ(s16(bytes, offset), signed16) << offset;
    }
}

} // namespace
} // namespace prylworld
