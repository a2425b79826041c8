/*
 * Checks how a name table finds and cuts names in a cartridge image for three layouts: fixed-width
 * entries, text inside larger records, and records that point to their text. RomImage builds a
 * zero-filled image and lets the tests write at bus addresses, which it turns into offsets. The
 * parameterized cases then ask for names that cannot be read and compare the exact error,
 * including the index or address it reports.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace prylfeatures {
namespace {

using NameTable = GameProfile::NameTable;
using profile::NameTableError;
using Bytes = std::vector<std::uint8_t>;

constexpr GameProfile::Address romBase = 0x08000000;

// A cartridge image with `bytes` written at bus address `at`.
class RomImage {
public:
    explicit RomImage(std::size_t size)
        : m_bytes(size, 0)
    {
    }

    // The write must lie inside the image, since the copy neither grows the vector nor checks its
    // end. An address of romBase + 0x60 lands at offset 0x60.
    void put(GameProfile::Address at, const Bytes& bytes)
    {
        std::ranges::copy(bytes, m_bytes.begin() + (at - romBase));
    }
    void putWord(GameProfile::Address at, std::uint32_t word)
    {
        put(at,
            { static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24) });
    }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

TEST(NameTable, FixedWidthNamesEndAtTheTerminatorOrTheStride)
{
    const NameTable table { NameTable::FixedWidth { romBase + 0x100, 11, 412 } };
    RomImage rom(0x100 + 11 * 412);
    rom.put(romBase + 0x100, { 0xBB, 0xCC, 0xFF, 0x01 });
    // Twelve bytes go into an 11-byte entry. The last one spills into entry 2, so a name that ran
    // past its stride would show a trailing 12.
    rom.put(romBase + 0x100 + 11, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    const auto names = table.names(rom.bytes());
    ASSERT_EQ(names.size(), 412U);
    EXPECT_EQ(names[0], (Bytes { 0xBB, 0xCC }));
    EXPECT_EQ(names[1], (Bytes { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    // Zero is an ordinary byte here and does not end a name, so the untouched last entry comes
    // back as eleven zeros. The image ends exactly where that entry does.
    EXPECT_EQ(names[411], Bytes(11, 0));
}

TEST(NameTable, InStructNamesReadAtMostTheirLengthFromEachRecord)
{
    const NameTable table { NameTable::InStruct { romBase + 0x40, 44, 0, 14, 3 } };
    RomImage rom(0x40 + 44 * 3);
    // Record 1 starts one 44-byte stride in. It gets 20 bytes without a terminator, and the name
    // must stop at its length of 14.
    rom.put(romBase + 0x40 + 44, Bytes(20, 0xA1));
    rom.put(romBase + 0x40 + 88, { 0xC3, 0xFF });
    EXPECT_EQ(table.name(rom.bytes(), 1), Bytes(14, 0xA1));
    EXPECT_EQ(table.name(rom.bytes(), 2), Bytes { 0xC3 });
}

TEST(NameTable, PointerInStructNamesFollowTheirPointer)
{
    const NameTable table { NameTable::PointerInStruct { romBase + 0x10, 8, 4, 2 } };
    RomImage rom(0x80);
    // Entry 1 has its pointer at 0x10 + 8 + 4 = 0x1C, that is table start, one stride, then the
    // pointer's offset in the record.
    rom.putWord(romBase + 0x10 + 8 + 4, romBase + 0x60);
    rom.put(romBase + 0x60, { 0xCE, 0xD5, 0xFF });
    rom.putWord(romBase + 0x10 + 4, romBase + 0x70);
    // A terminator as the first byte gives an empty name, not an error.
    rom.put(romBase + 0x70, { 0xFF });
    EXPECT_EQ(table.names(rom.bytes()), (std::vector<Bytes> { {}, { 0xCE, 0xD5 } }));
}

struct FailureCase {
    const char* label;
    NameTable table;
    std::int64_t index;
    NameTableError error;
};

class NameTableFailures : public testing::TestWithParam<FailureCase> { };

TEST_P(NameTableFailures, ReportWhatCannotBeRead)
{
    RomImage rom(0x40);
    // The pointer leads to the last two bytes of a 0x40-byte image. Both are zero, so the image
    // ends before a terminator is found. The next word points below the cartridge's address range.
    rom.putWord(romBase + 0x20, romBase + 0x3E);
    rom.putWord(romBase + 0x24, 0x02000000);
    try {
        (void)GetParam().table.name(rom.bytes(), GetParam().index);
        FAIL() << "read a name it cannot have";
    } catch (const NameTableError& error) {
        EXPECT_EQ(error, GetParam().error);
        EXPECT_NE(std::strlen(error.what()), 0U);
    }
}

// The address in an error is where the name starts, not the byte at which reading failed: record 1
// of the table at 0x02000000 reports 0x02000000 + 44 = 0x0200002C.
INSTANTIATE_TEST_SUITE_P(Cases, NameTableFailures,
    testing::Values(FailureCase { "negativeIndex", { NameTable::FixedWidth { romBase, 4, 2 } }, -1,
                        NameTableError::indexOutOfRange(-1, 2) },
        FailureCase { "indexAtCount", { NameTable::FixedWidth { romBase, 4, 2 } }, 2,
            NameTableError::indexOutOfRange(2, 2) },
        FailureCase { "pastImageEnd", { NameTable::FixedWidth { romBase + 0x38, 11, 2 } }, 0,
            NameTableError::nameOutsideImage(romBase + 0x38) },
        FailureCase { "belowROM", { NameTable::InStruct { 0x02000000, 44, 0, 14, 2 } }, 1,
            NameTableError::nameOutsideImage(0x0200002C) },
        FailureCase { "unterminatedPointerName", { NameTable::PointerInStruct { romBase + 0x20, 4, 0, 2 } },
            0, NameTableError::nameOutsideImage(romBase + 0x3E) },
        FailureCase { "pointerIntoRAM", { NameTable::PointerInStruct { romBase + 0x20, 4, 0, 2 } }, 1,
            NameTableError::nameOutsideImage(0x02000000) }),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace prylfeatures
