/*
 * Checks how a sprite book is built from a cartridge image and a description of the player art,
 * and how looks are then found in it. Loading turns characters and their states into looks keyed
 * by graphics id, and fills a separate map from gender to the id of its walking character. A
 * failed walking sheet fails the whole book, while a failed state, surf mount or drought table is
 * only left out. Tests mostly copy the standard art, change one part and load again, then check
 * what survived.
 */
#include "PrylWorld/art/PrylSpriteBook.hpp"

#include "PrylWorld/tests/CartridgeWorld.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prylworld {
namespace {

using namespace testing;
using StateKind = PlayerArt::StateKind;

std::array<std::uint16_t, 16> ramp(std::uint16_t base, std::uint16_t step)
{
    std::array<std::uint16_t, 16> colours {};
    // Entry i is base + i * step, cut to 16 bits. The difference between the first two entries is
    // therefore the step, which identifies a palette.
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<std::uint16_t>(base + i * step);
    return colours;
}

PlayerArt::Character walker(std::int64_t graphicsId, std::uint32_t palette)
{
    // The empty last field means no states, so such a character contributes only its walking look.
    return { graphicsId, palette, PlayerArt::Run::fireRed, tables::walkingFrames, {} };
}

TEST(PrylSpriteBook, cartridgeBookHoldsEveryLoadableLook)
{
    const auto book = PrylSpriteBook::load(cartridgeROM(), cartridgeArt());
    ASSERT_TRUE(book);
    struct Expected {
        std::int64_t graphicsId;
        std::optional<StateKind> kind;
        std::int64_t gender;
        int width;
        std::size_t frames;
        std::uint16_t paletteStep;
    };
    // A look without a kind is a walking one. The bike and the surfer are states of the gender 0
    // character and carry that gender.
    const std::vector<Expected> expected = {
        { tables::boyId, std::nullopt, 0, 16, 18, tables::boyPaletteStep },
        { tables::girlId, std::nullopt, 1, 16, 18, tables::girlPaletteStep },
        { tables::bikeId, StateKind::machBike, 0, 32, 9, tables::bikePaletteStep },
        { tables::surferId, StateKind::surfing, 0, 16, 12, tables::boyPaletteStep },
    };
    ASSERT_EQ(book->sheetCount(), expected.size());
    for (const auto& look : expected) {
        // The lookup gives a null pointer for an unknown id, so it has to be checked before the
        // fields are read.
        const auto* found = book->look(look.graphicsId);
        ASSERT_NE(found, nullptr) << look.graphicsId;
        EXPECT_EQ(found->kind, look.kind) << look.graphicsId;
        EXPECT_EQ(found->gender, look.gender) << look.graphicsId;
        EXPECT_EQ(found->sheet.width, look.width) << look.graphicsId;
        EXPECT_EQ(found->sheet.frames.size(), look.frames) << look.graphicsId;
        EXPECT_EQ(found->sheet.basePalette[1], look.paletteStep + found->sheet.basePalette[0])
            << look.graphicsId;
    }
    EXPECT_EQ(book->look(tables::boyId)->sheet.run, PlayerArt::Run::fireRed);
    EXPECT_EQ(book->look(tables::girlId)->sheet.run, PlayerArt::Run::emerald);
    EXPECT_EQ(book->look(tables::surferId)->sheet.run, PlayerArt::Run::fireRed);
    // Only walking characters are counted here, while the sheet count of 4 includes the two
    // states.
    EXPECT_EQ(book->characterCount(), 2u);
    EXPECT_EQ(book->walking,
        (std::map<std::int64_t, std::int64_t> { { 0, tables::boyId }, { 1, tables::girlId } }));
    // The surfing look repeats the boy's palette; the characters' palettes come before the states'.
    const std::vector<std::array<std::uint16_t, 16>> palettes { ramp(tables::boyPaletteBase,
                                                                    tables::boyPaletteStep),
        ramp(tables::girlPaletteBase, tables::girlPaletteStep),
        ramp(tables::bikePaletteBase, tables::bikePaletteStep) };
    EXPECT_EQ(book->basePalettes, palettes);
    ASSERT_TRUE(book->surfBlob);
    EXPECT_EQ((*book->surfBlob)[2],
        PrylSpriteSheet::loadSurfBlob(cartridgeROM(), tables::surfBlobTemplate).value()[2]);
    EXPECT_FALSE(book->drought);
}

TEST(PrylSpriteBook, droughtColoursAreTheLittleEndianWordsAtTheirAddress)
{
    // The cartridge has no drought table of its own: any 49,152 readable bytes serve.
    PlayerArt art = cartridgeArt();
    // The odd offset puts each 16-bit colour on an odd address, so the expected value is put
    // together from two bytes, low byte first.
    const std::uint32_t address = WorldROM::base + 0x101;
    art.droughtColors = address;
    const auto book = PrylSpriteBook::load(cartridgeROM(), art);
    ASSERT_TRUE(book);
    ASSERT_TRUE(book->drought);
    ASSERT_EQ(book->drought->size(), PrylSpriteBook::droughtColourCount);
    const auto bytes = cartridgeROM().bytes();
    // The samples include both ends of the table: 49,152 bytes hold 24,576 colours, so 24,575 is
    // the last index. That is six stages of 4096, the size the lighting tests use.
    for (const std::size_t k : { 0u, 1u, 4095u, 10'923u, 24'575u }) {
        const std::size_t at = address - WorldROM::base + 2 * k;
        EXPECT_EQ((*book->drought)[k], bytes[at] | bytes[at + 1] << 8) << k;
    }
    // From here the table ends exactly at the end of the image and still loads. Starting one byte
    // later would run past the end, so the table is left out while the book itself loads.
    art.droughtColors = WorldROM::base + static_cast<std::uint32_t>(bytes.size()) - 49'152;
    EXPECT_TRUE(PrylSpriteBook::load(cartridgeROM(), art)->drought);
    art.droughtColors = *art.droughtColors + 1;
    EXPECT_FALSE(PrylSpriteBook::load(cartridgeROM(), art)->drought);
}

TEST(PrylSpriteBook, aWalkingSheetThatFailsFailsTheBookButAStateOnlyLeavesItsLookOut)
{
    PlayerArt art = cartridgeArt();
    // This adds a third gender whose walking sheet cannot be loaded, and that alone makes the
    // whole load return nothing.
    art.characters[{ 2, std::nullopt }] = walker(tables::shortId, tables::boyPalette);
    EXPECT_FALSE(PrylSpriteBook::load(cartridgeROM(), art));

    art = cartridgeArt();
    art.characters[{ 0, std::nullopt }].states.push_back(
        { StateKind::underwater, tables::strayPointerId, 4, tables::boyPalette, {} });
    // This state reuses the bike's id with a frame count of 0 and yields no look. The mach bike
    // loaded earlier under that id must stay in place.
    art.characters[{ 0, std::nullopt }].states.push_back(
        { StateKind::acroBike, tables::bikeId, 0, tables::bikePalette, {} });
    const auto book = PrylSpriteBook::load(cartridgeROM(), art);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->look(tables::strayPointerId), nullptr);
    EXPECT_EQ(book->look(tables::bikeId)->kind, StateKind::machBike);
}

TEST(PrylSpriteBook, missingMountAndDroughtTableLeaveOnlyThoseOut)
{
    PlayerArt art = cartridgeArt();
    art.surfBlob = std::nullopt;
    art.droughtColors = std::nullopt;
    auto book = PrylSpriteBook::load(cartridgeROM(), art);
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->surfBlob);
    EXPECT_FALSE(book->drought);

    // 49,152 bytes from here would pass the end of the image; the template here is no template.
    art.droughtColors = 0x0807'4004;
    art.surfBlob = tables::graphicsTable;
    book = PrylSpriteBook::load(cartridgeROM(), art);
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->surfBlob);
    EXPECT_FALSE(book->drought);
    EXPECT_EQ(book->sheetCount(), 4u);
}

TEST(PrylSpriteBook, regionFreeCharacterLeadsItsGender)
{
    struct Case {
        std::string what;
        std::optional<std::int64_t> boyRegion;
        std::optional<std::int64_t> girlRegion;
        std::int64_t expectedWalker;
    };
    // Lower regions lead, and having no region ranks between -2 and 0. Insertion order does not
    // decide: the boy is added first in each case, yet the girl leads in two of them.
    const std::vector<Case> cases = {
        { "no region before region 2", std::nullopt, 2, tables::boyId },
        { "no region before region 0", 0, std::nullopt, tables::girlId },
        { "region 1 before region 3", 3, 1, tables::girlId },
        { "region -2 before no region", -2, std::nullopt, tables::boyId },
    };
    for (const auto& testCase : cases) {
        PlayerArt art = cartridgeArt();
        art.characters.clear();
        // Both characters are entered under gender 0 and differ only in region, so they compete
        // for the same place in the walking map.
        art.characters[{ 0, testCase.boyRegion }] = walker(tables::boyId, tables::boyPalette);
        art.characters[{ 0, testCase.girlRegion }] = walker(tables::girlId, tables::girlPalette);
        const auto book = PrylSpriteBook::load(cartridgeROM(), art);
        ASSERT_TRUE(book) << testCase.what;
        EXPECT_EQ(book->walking.at(0), testCase.expectedWalker) << testCase.what;
        // The leading character's palette must also come first in the list of base palettes.
        EXPECT_EQ(book->basePalettes.front()[1],
            testCase.expectedWalker == tables::boyId ? tables::boyPaletteStep : tables::girlPaletteBase + 1)
            << testCase.what;
    }
}

TEST(PrylSpriteBook, aLaterLookUnderTheSameIdReplacesTheEarlierOne)
{
    PlayerArt art = cartridgeArt();
    // The girl's surfing state takes the id that the boy's walking look already uses.
    art.characters[{ 1, std::nullopt }].states
        = { { StateKind::surfing, tables::boyId, 4, tables::bikePalette, {} } };
    const auto book = PrylSpriteBook::load(cartridgeROM(), art);
    ASSERT_TRUE(book);
    const auto* look = book->look(tables::boyId);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->kind, StateKind::surfing);
    EXPECT_EQ(look->gender, 1);
    EXPECT_EQ(look->sheet.frames.size(), 4u);
    // The walking map stores ids, not looks. Gender 0 still points to the boy's id, although that
    // id now leads to the girl's surfing look with 4 frames.
    EXPECT_EQ(book->walking.at(0), tables::boyId);
}

TEST(PrylSpriteBook, avatarsFallBackToTheirGendersWalkerThenToGenderZero)
{
    const auto full = PrylSpriteBook::load(cartridgeROM(), cartridgeArt()).value();
    // Only the walking entries are erased from these copies, so the looks themselves can still be
    // found by id.
    PrylSpriteBook onlyBoy = full;
    onlyBoy.walking.erase(1);
    PrylSpriteBook onlyGirl = full;
    onlyGirl.walking.erase(0);
    struct Case {
        const PrylSpriteBook* book;
        std::optional<std::int64_t> avatar;
        std::int64_t gender;
        std::optional<std::int64_t> expected;
    };
    // A known avatar wins whatever the gender, as the bike does for gender 1. An absent or unknown
    // one, such as 200, falls back to the walker of its gender and then to that of gender 0. There
    // is no fallback from gender 0 to another gender, so that case finds nothing.
    const std::vector<Case> cases = {
        { &full, tables::bikeId, 1, tables::bikeId },
        { &full, std::nullopt, 1, tables::girlId },
        { &full, 200, 1, tables::girlId },
        { &full, 200, 7, tables::boyId },
        { &onlyBoy, 200, 1, tables::boyId },
        { &onlyGirl, 200, 0, std::nullopt },
        { &onlyGirl, std::nullopt, 1, tables::girlId },
        { &onlyGirl, tables::surferId, 0, tables::surferId },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto* look = c.book->look(c.avatar, c.gender);
        // Both lookups use the same book, so comparing the pointers is enough: one look has one
        // address within its book, while copies hold their own.
        const auto* expected = c.expected ? c.book->look(*c.expected) : nullptr;
        ASSERT_TRUE(!c.expected || expected) << "case " << i;
        EXPECT_EQ(look, expected) << "case " << i;
    }
}

TEST(PrylSpriteBook, surfingBobsUpAndDivingBobsDown)
{
    // Each entry lasts 4 frames, so a full cycle takes 32. The dive values are the surf values one
    // step ahead with the sign reversed: surf[1] is -1 and dive[0] is 1.
    const std::vector<int> surf { 0, -1, -2, -3, -4, -3, -2, -1 };
    const std::vector<int> dive { 1, 2, 3, 4, 3, 2, 1, 0 };
    // The last base is 2^32 - 32, so its cycle ends exactly on the largest 32-bit frame number.
    // The offsets must still be right there.
    for (std::uint32_t base : { 0u, 32u, 0xFFFFFFE0u }) {
        for (std::uint32_t i = 0; i < 8; ++i) {
            for (std::uint32_t within = 0; within < 4; ++within) {
                const std::uint32_t frame = base + 4 * i + within;
                EXPECT_EQ(PrylSpriteBook::surfBob(frame), surf[i]) << frame;
                EXPECT_EQ(PrylSpriteBook::diveBob(frame), dive[i]) << frame;
            }
        }
    }
}

} // namespace
} // namespace prylworld
