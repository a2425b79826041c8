/*
 * Checks how GameTradeSession reads names out of a ROM image, or out of ten received bytes. The
 * tests build small images, place entries at offset 0x100, where address 0x08000100 falls, and
 * compare the resulting maps. A 0xFF byte ends a name, an entry without one is left out, and a
 * table that runs past the image gives an empty map.
 */
#include "PrylFeatures/trade/GameTradeSession.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

constexpr std::uint32_t tableAt = 0x08000100;

// An image whose species table (11-byte entries) starts at `tableAt`.
struct SpeciesImage {
    GameProfile profile = GameProfile::fireRed();
    // The 0xBB fill contains no 0xFF, so an entry the test leaves alone has no terminator. The 300
    // bytes end exactly with the fourth entry.
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(0x100 + 4 * 11, 0xBB);

    SpeciesImage() { profile.names.species = { GameProfile::NameTable::FixedWidth { tableAt, 11, 4 } }; }
    void entry(std::size_t id, const std::vector<std::uint8_t>& bytes)
    {
        std::ranges::copy(bytes, image.begin() + 0x100 + static_cast<std::ptrdiff_t>(id * 11));
    }
};

TEST(GameTradeNames, SpeciesNamesKeepTenBytesOfEveryTerminatedEntry)
{
    SpeciesImage rom;
    rom.entry(1, { 0xBB, 0xBC, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 });
    // Entry 2 holds no terminator at all; entry 3 is a 10-letter name ended by its eleventh byte.
    rom.entry(3, { 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xFF });
    const auto names = GameTradeSession::names(rom.image, rom.profile);
    const std::map<int, GameTradeSession::NameBytes> expected {
        { 1, { 0xBB, 0xBC, 0xFF, 0, 0, 0, 0, 0, 0, 0 } },
        { 3, { 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA } },
    };
    EXPECT_EQ(names, expected);

    // Entry 3 now lacks its eleventh byte, and the whole table is refused, entry 1 included.
    rom.image.pop_back();
    EXPECT_TRUE(GameTradeSession::names(rom.image, rom.profile).empty())
        << "the table no longer fits the image";

    const GameTradeSession session(rom.profile, expected);
    EXPECT_TRUE(session.speciesNameBytes(3));
    EXPECT_FALSE(session.speciesNameBytes(2));
    EXPECT_FALSE(session.speciesNameBytes(0));
}

TEST(GameTradeNames, TableNamesAreTrimmedTextAndSkipBlankEntries)
{
    std::vector<std::uint8_t> image(0x100 + 4 * 6, 0xFF);
    // In entry 1 the 0x00 bytes are spaces around the letters, so trimming leaves "AB".
    const std::vector<std::vector<std::uint8_t>> entries { {}, { 0x00, 0xBB, 0xBC, 0x00, 0xFF, 0xFF },
        { 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF }, { 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1 } };
    for (std::size_t id = 1; id < entries.size(); ++id)
        std::ranges::copy(entries[id], image.begin() + 0x100 + static_cast<std::ptrdiff_t>(id * 6));
    const GameProfile::NameTable table { GameProfile::NameTable::FixedWidth { tableAt, 6, 4 } };
    const auto names = GameTradeSession::tableNames(image, table);
    ASSERT_EQ(names.size(), 1u) << "a name of spaces and an unterminated entry are left out";
    EXPECT_EQ(names.at(1), "AB");
    // Five entries need 30 bytes after offset 0x100, but the image has only 24.
    const GameProfile::NameTable tooLong { GameProfile::NameTable::FixedWidth { tableAt, 6, 5 } };
    EXPECT_TRUE(GameTradeSession::tableNames(image, tooLong).empty());
}

TEST(GameTradeNames, LiquidCrystalItemsNeedTheWholeImageAndTheirPointer)
{
    std::vector<std::uint8_t> image(0x99D120, 0xFF);
    // Read as little-endian, these bytes are 0x089990AC, the address of offset 0x9990AC, where the
    // next line puts its name 44 bytes further on for item 1.
    std::ranges::copy(std::vector<std::uint8_t> { 0xAC, 0x90, 0x99, 0x08 }, image.begin() + 0x9A8D8);
    std::ranges::copy(std::vector<std::uint8_t> { 0xC8, 0xC9, 0xC8, 0xFF }, image.begin() + 0x9990AC + 44);
    EXPECT_EQ(GameTradeSession::liquidCrystalItemNames(image), (std::map<int, std::string> { { 1, "NON" } }));
    image.pop_back();
    EXPECT_TRUE(GameTradeSession::liquidCrystalItemNames(image).empty());
}

TEST(GameTradeNames, ReceivedNamesAreExactlyTenBytes)
{
    const std::vector<std::uint8_t> name { 0xBB, 0xBC, 0xFF, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(GameTradeSession::receivedNameForDisplay(name), "AB");
    EXPECT_FALSE(GameTradeSession::receivedNameForDisplay(std::span(name).first(9)));
    // The length is right here, but the bytes hold neither a terminator nor a letter.
    EXPECT_FALSE(GameTradeSession::receivedNameForDisplay(std::vector<std::uint8_t>(10, 0)));
}

} // namespace
} // namespace prylfeatures
