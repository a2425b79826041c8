/*
 * A reader is made from a cartridge image, and the tests follow that from choosing a layout to
 * reading memory. The header's game code and version select the layout, sample names at its
 * addresses must then fit, and after that the texts and map names are indexed. A refusal leaves
 * the reader empty, with log lines giving the reason unless the image is too small. Once made, the
 * reader serves ROM addresses at once and RAM addresses from the last frame that update()
 * accepted.
 */
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/tests/TextCartridge.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace prylfeatures {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GameTextReaderMake, PicksTheLayoutOfTheHeader)
{
    // FireRed version 1 has a layout of its own. Other versions without one fall back on the plain
    // game code, so BPRE version 2 uses "BPRE" and BPGE version 1 uses "BPGE".
    const std::tuple<const char*, std::uint8_t, const char*> cases[] { { "BPRE", 0, "BPRE" },
        { "BPRE", 1, "BPRE1" }, { "BPRE", 2, "BPRE" }, { "BPGE", 1, "BPGE" }, { "BPEE", 0, "BPEE" },
        { "BPEE", 1, "BPEE" }, { "AXVE", 2, "AXVE" } };
    for (const auto& [code, version, key] : cases) {
        auto cartridge = TextCartridge(code, version);
        // Games with a menu layout are checked for their names and would be refused without them.
        // AXVE has no menu layout and is accepted as it is.
        if (GameTextReader::menuLayouts().contains(key))
            cartridge.withNames(key);
        const auto made = cartridge.make();
        ASSERT_TRUE(made.reader) << code << int(version);
        EXPECT_EQ(made.reader->layoutKey(), key);
        EXPECT_EQ(made.reader->gameCode(), code);
        EXPECT_EQ(made.reader->layout(), GameTextReader::layouts().at(key));
        EXPECT_EQ(
            made.lines.back(), std::string("[ReadAloud] memory text reader active for game code ") + code);
    }
}

TEST(GameTextReaderMake, NeedsACartridgeSizedImage)
{
    // A GBA cartridge header is 192 bytes long, so 191 cannot hold one. The refusal is silent,
    // unlike that of an unsupported game.
    const auto tooSmall = TextCartridge("AXVE", 0, 191).make();
    EXPECT_FALSE(tooSmall.reader);
    EXPECT_TRUE(tooSmall.lines.empty());
    EXPECT_TRUE(TextCartridge("AXVE", 0, 192).make().reader);
}

// A layout added once the tables are built would never be read: it is refused.
TEST(GameTextReaderLayouts, RefuseAdditionsOnceInUse)
{
    // This lookup puts the tables in use, so the test does not depend on another one having run
    // before it.
    EXPECT_TRUE(GameTextReader::layouts().contains("BPRE"));
    EXPECT_THROW(GameTextReader::addLayouts("ZZZZ", GameTextReader::layouts().at("BPRE"), std::nullopt),
        std::logic_error);
    // The refused key must not have been left behind in the table.
    EXPECT_FALSE(GameTextReader::layouts().contains("ZZZZ"));
}

TEST(GameTextReaderMake, RefusesAnUnsupportedGame)
{
    const auto made = TextCartridge("AXPE", 0).make();
    EXPECT_FALSE(made.reader);
    EXPECT_EQ(made.lines,
        std::vector<std::string> {
            "[ReadAloud] game code AXPE is not a supported Gen 3 Pokémon game; nothing will be read" });
}

TEST(GameTextReaderMake, RefusesDataWhereTheLayoutDoesNotExpectIt)
{
    auto cartridge = TextCartridge("BPRE", 0);
    // The header says version 0, which selects "BPRE", while the names lie where "BPRE1" has them.
    cartridge.withNames("BPRE1");
    const auto made = cartridge.make("My Cart");
    EXPECT_FALSE(made.reader);
    EXPECT_EQ(made.lines,
        std::vector<std::string> {
            "[ReadAloud] 'My Cart' reports game code BPRE but its data is not where that "
            "layout expects; reading nothing rather than nonsense" });
    // A species name that is not letters alone does not fit either.
    cartridge.withNames("BPRE");
    // Names are 11 bytes apart, so +22 is entry 2. The other names now fit the layout, which
    // leaves the digit as the reason for the refusal.
    cartridge.put(0x08245EE0 + 22, cartridgeText("IVY2"));
    EXPECT_FALSE(cartridge.make().reader);
}

TEST(GameTextReaderMake, IndexesTheCartridgeTexts)
{
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.withNames("BPRE");
    // Texts follow one another, each ended by 0xFF.
    cartridge.put(0x080FFFFF, { 0xFF });
    cartridge.put(0x08100000, cartridgeText("Welcome to the world of POKéMON!"));
    const auto made = cartridge.make();
    ASSERT_TRUE(made.reader);
    // The query has 1 for l, a plain E for é and no exclamation mark. The match returns the
    // cartridge's own spelling.
    EXPECT_EQ(made.reader->romText().bestMatch("We1come to the wor1d of POKEMON"),
        "Welcome to the world of POKéMON!");
}

TEST(GameTextReaderMapNames, FindsTheTableWhereTheLayoutHasIt)
{
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.withNames("BPRE");
    cartridge.mapNames(0x083F1CAC, 0x08200000, 109);
    const auto made = cartridge.make();
    ASSERT_TRUE(made.reader);
    EXPECT_EQ(made.reader->discoveredMapNames(), (GameTextReader::MapNames { 0x083F1CAC, 109 }));
    // Finding the table in its expected place must not be logged as a move.
    EXPECT_TRUE(std::ranges::none_of(
        made.lines, [](const auto& line) { return line.find("relocated") != std::string::npos; }));
}

TEST(GameTextReaderMapNames, FindsAMovedTableByItsRoutes)
{
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.withNames("BPRE");
    // The table lies away from the layout's address and has 25 entries instead of 109, so both
    // address and count have to come from the search.
    cartridge.mapNames(0x08300000, 0x08200000, 25);
    const auto made = cartridge.make();
    ASSERT_TRUE(made.reader);
    EXPECT_EQ(made.reader->discoveredMapNames(), (GameTextReader::MapNames { 0x08300000, 25 }));
    EXPECT_EQ(made.lines.back(), "[ReadAloud] map names relocated to 0x08300000, 25 areas");
}

TEST(GameTextReaderMapNames, SearchesOnlyTheFireRedFamily)
{
    auto cartridge = TextCartridge("BPEE", 0);
    cartridge.withNames("BPEE");
    // This is the table found in the test above, so the missing result comes from the game and not
    // from the data.
    cartridge.mapNames(0x08300000, 0x08200000, 25);
    EXPECT_EQ(cartridge.make().reader->discoveredMapNames(), std::nullopt);
}

prylcore::FrameSnapshot readerFrame(
    std::uint64_t generation, std::uint64_t sequence, std::vector<std::uint8_t> iwram)
{
    std::vector<std::uint8_t> ewram(0x40000);
    // The bytes at 0x104 to 0x107 are 00 01 00 02, which read in little-endian order give the
    // pointer 0x02000100. That is the address of the 0x11.
    ewram[0x100] = 0x11;
    ewram[0x104] = 0x00;
    ewram[0x105] = 0x01;
    ewram[0x107] = 0x02;
    return prylcore::FrameSnapshot(generation, sequence, 0,
        std::vector<std::uint8_t>(prylcore::FrameSnapshot::byteCount),
        prylcore::MemorySnapshot(std::move(ewram), std::move(iwram), nullptr, {}), std::nullopt, std::nullopt,
        std::nullopt);
}

TEST(GameTextReaderMemory, ReadsTheLastAcceptedFrameAndTheRom)
{
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.withNames("BPRE");
    auto reader = std::move(cartridge.make().reader);
    ASSERT_TRUE(reader);
    // RAM has no content before the first frame, while the ROM can already be read.
    EXPECT_EQ(reader->read(0x02000100, 1), std::nullopt);
    EXPECT_EQ(reader->read(0x08245EEB, 2), (Bytes { 0xBC, 0xCF }));
    // A read that crosses the end gives nothing rather than a shortened result: two bytes remain
    // here and three are asked for. The read at 0x0203FFFF below does the same at the end of
    // EWRAM.
    EXPECT_EQ(reader->read(0x08400000 - 2, 3), std::nullopt);
    EXPECT_EQ(reader->read(0x08000000, 0), std::nullopt);

    EXPECT_TRUE(reader->update(readerFrame(7, 3, std::vector<std::uint8_t>(0x8000))));
    EXPECT_EQ(reader->read(0x02000100, 1), Bytes { 0x11 });
    EXPECT_EQ(reader->read(0x0203FFFF, 2), std::nullopt);
    EXPECT_EQ(reader->read(0x04000000, 1), std::nullopt);
    EXPECT_EQ(reader->pointer(0x02000104), 0x02000100U);
    // The word there is 0x00000011, which is no address in a readable region.
    EXPECT_EQ(reader->pointer(0x02000100), std::nullopt);

    // A frame that is not newer, or of another emulator generation, is refused.
    std::vector<std::uint8_t> inBattle(0x8000);
    // This is address 0x03003529, and 0x02 is the battle bit.
    inBattle[0x3529] = 0x02;
    EXPECT_FALSE(reader->update(readerFrame(7, 3, inBattle)));
    EXPECT_FALSE(reader->update(readerFrame(8, 4, inBattle)));
    // Both refused frames had the battle bit set, so this shows that they left the reader's memory
    // untouched.
    EXPECT_FALSE(reader->isBattleActive());
    EXPECT_TRUE(reader->update(readerFrame(7, 4, inBattle)));
    EXPECT_TRUE(reader->isBattleActive());
}

} // namespace
} // namespace prylfeatures
