/*
 * Checks how a character sheet is read out of a cartridge image, and how a moment of movement
 * becomes a frame number with a mirror flag. The loading tests go from a graphics id through the
 * table, the record and the image list to decoded pixels and a palette, then damage one word at a
 * time and expect no sheet at all. The decoding and colour tests use bytes made up on the spot.
 * Frame choice needs no pixels, so those tests run on sheets that were never loaded, or call the
 * static overload. The tests share constants and helpers but no sheet.
 */
#include "PrylWorld/art/PrylSpriteSheet.hpp"

#include "PrylWorld/tests/CartridgeWorld.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prylworld {
namespace {

using namespace testing;
using Facing = PrylSpriteSheet::Facing;
using Frame = PrylSpriteSheet::Frame;
using Run = PlayerArt::Run;
using StateKind = PlayerArt::StateKind;

// The defaults give the boy's palette and a table named directly, so a test passes just the parts
// it varies. Ids and frame counts stay 64 bits wide on the way to the loader, which lets -1 and
// 65,536 arrive there as themselves instead of being narrowed first.
std::optional<PrylSpriteSheet> loadFrom(const WorldROM& rom, std::int64_t graphicsId, std::int64_t frames,
    std::uint32_t palette = tables::boyPalette,
    PlayerArt::Table table = { PlayerArt::Table::Direct { tables::graphicsTable } })
{
    PlayerArt art = cartridgeArt();
    // The table is replaced in a local art, so one test's table cannot leak into another.
    art.table = table;
    return PrylSpriteSheet::load(rom, art, graphicsId, palette, frames, Run::fireRed);
}

// Checks every pixel of a decoded frame against what the cartridge's frame `number` holds.
void expectFrame(const std::vector<std::uint8_t>& pixels, int width, int number)
{
    // The size has to be right before the loop indexes by y * width + x. A fatal assertion returns
    // from this helper only, so the calling test still goes on to its next frame.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * 32) << "frame " << number;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(pixels[y * width + x], framePixel(number, x, y))
                << "frame " << number << " at " << x << ", " << y;
    }
}

TEST(PrylSpriteSheet, gameColoursBecomeDisplayColours)
{
    struct Case {
        std::uint16_t bgr555;
        bool transparent;
        std::uint32_t expected;
    };
    // Red sits in the lowest five bits and blue in the highest, while the display word runs alpha,
    // red, green, blue from the top. Widening to eight bits repeats the upper bits at the bottom:
    // 31 becomes 248 + 7 = 255, and 16 becomes 128 + 4 = 132. Transparency clears the alpha byte
    // and leaves the colour in place, hence 0x00FFFFFF for white.
    const std::vector<Case> cases = {
        { 0x7FFF, false, 0xFFFFFFFF },
        { 0x7FFF, true, 0x00FFFFFF },
        { 0x001F, false, 0xFFFF0000 },
        { 0x03E0, false, 0xFF00FF00 },
        { 0x7C00, false, 0xFF0000FF },
        { 0x8010, false, 0xFF840000 }, // bit 15 carries no colour; 16 expands to 0x84
        { 0x0000, true, 0x00000000 },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(PrylSpriteSheet::colour(testCase.bgr555, testCase.transparent), testCase.expected)
            << std::hex << testCase.bgr555 << " transparent " << testCase.transparent;
}

TEST(PrylSpriteSheet, tilesDecodeLeftPixelFromTheLowNibble)
{
    // A 16 x 32 image at two pixels a byte takes 256 bytes: eight tiles of 32 bytes, two across
    // and four down. Bytes that are not set below stay 0, so a pixel read from the wrong place
    // shows up as 0.
    std::vector<std::uint8_t> bytes(256);
    bytes[0] = 0x21; // tile 0, row 0: pixels (0, 0) and (1, 0)
    bytes[4] = 0x43; // tile 0, row 1
    bytes[3] = 0x65; // tile 0, row 0, the last two pixels
    bytes[32] = 0x07; // tile 1 sits to the right of tile 0
    bytes[64] = 0x80; // tile 2 starts the second tile row of a 16-wide image
    bytes[255] = 0xF0; // the last pixel of the last tile
    const auto pixels = PrylSpriteSheet::decode4bpp(bytes, 16, 32);
    ASSERT_EQ(pixels.size(), 512u);
    struct Case {
        int x, y;
        std::uint8_t expected;
    };
    // Byte 64 opens tile 2, whose corner is pixel (0, 8). Its value 0x80 puts 0 on the left and 8
    // on the right, so swapped nibbles would fail there and at the image's last two pixels.
    for (const auto& [x, y, expected] :
        std::vector<Case> { { 0, 0, 1 }, { 1, 0, 2 }, { 0, 1, 3 }, { 1, 1, 4 }, { 6, 0, 5 }, { 7, 0, 6 },
            { 8, 0, 7 }, { 9, 0, 0 }, { 0, 8, 0 }, { 1, 8, 8 }, { 15, 31, 15 }, { 14, 31, 0 } })
        EXPECT_EQ(pixels[y * 16 + x], expected) << x << ", " << y;
}

TEST(PrylSpriteSheet, tilesOfImpossibleSizesOrTooFewBytesDecodeToNothing)
{
    struct Case {
        std::size_t bytes;
        int width, height;
    };
    // A width of 12 is not a whole number of tiles, and 255 bytes is one short of what 16 x 32
    // needs. The two 1032 cases get a full 1 << 20 bytes although 4,128 would do, so it is the
    // side length that rejects them and not a shortage of data.
    for (const auto& [count, width, height] : std::vector<Case> { { 256, 12, 32 }, { 255, 16, 32 },
             { 256, 0, 32 }, { 256, 16, 0 }, { 1 << 20, 1032, 8 }, { 1 << 20, 8, 1032 } })
        EXPECT_TRUE(PrylSpriteSheet::decode4bpp(std::vector<std::uint8_t>(count), width, height).empty())
            << width << " x " << height << " from " << count;
    // 1024 is the longest side tried that still decodes, with exactly the 4,096 bytes it needs.
    // Together with 1032 above it pins the limit to one tile.
    EXPECT_EQ(
        PrylSpriteSheet::decode4bpp(std::vector<std::uint8_t>(1024 * 8 / 2), 1024, 8).size(), 1024u * 8);
}

TEST(PrylSpriteSheet, facingsAreTheGamesDirectionNumbers)
{
    // Both neighbours of the range, 0 and 5, must give no facing instead of being clamped or
    // wrapped to a valid one.
    EXPECT_EQ(PrylSpriteSheet::facing(1), Facing::south);
    EXPECT_EQ(PrylSpriteSheet::facing(2), Facing::north);
    EXPECT_EQ(PrylSpriteSheet::facing(3), Facing::west);
    EXPECT_EQ(PrylSpriteSheet::facing(4), Facing::east);
    EXPECT_EQ(PrylSpriteSheet::facing(0), std::nullopt);
    EXPECT_EQ(PrylSpriteSheet::facing(5), std::nullopt);
}

TEST(PrylSpriteSheet, cartridgeSheetLoadsEveryFrameAndItsPalette)
{
    const auto sheet = loadFrom(cartridgeROM(), tables::boyId, tables::walkingFrames);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width, 16);
    EXPECT_EQ(sheet->height, 32);
    EXPECT_EQ(sheet->run, Run::fireRed);
    // Fatal, because the loop below indexes the frames by number.
    ASSERT_EQ(sheet->frames.size(), static_cast<std::size_t>(tables::walkingFrames));
    for (int number = 0; number < tables::walkingFrames; ++number)
        expectFrame(sheet->frames[number], 16, number);
    for (std::size_t i = 0; i < 16; ++i) {
        // The cartridge's colours rise by a fixed step, so a palette read from a shifted address
        // differs from the expected one. The raw colours are kept in basePalette next to their
        // display form in palette.
        const auto colour = static_cast<std::uint16_t>(tables::boyPaletteBase + i * tables::boyPaletteStep);
        EXPECT_EQ(sheet->basePalette[i], colour) << i;
        EXPECT_EQ(sheet->palette[i], PrylSpriteSheet::colour(colour, i == 0)) << i;
    }
    // Entry 0 is the see-through one, so its alpha byte must be 0 whatever colour it holds.
    EXPECT_EQ(sheet->palette[0] >> 24, 0u);
}

TEST(PrylSpriteSheet, wideSheetAndCharacterLoadThroughTheirRecords)
{
    // The width comes from the record, not from the caller: the same helper gives 16 for the boy
    // and 32 here. The bike's pixels are numbered from bikeFrameNumber on, so reading the boy's
    // images by mistake would not match.
    const auto bike = loadFrom(cartridgeROM(), tables::bikeId, tables::bikeFrames, tables::bikePalette);
    ASSERT_TRUE(bike);
    EXPECT_EQ(bike->width, 32);
    ASSERT_EQ(bike->frames.size(), static_cast<std::size_t>(tables::bikeFrames));
    for (int i = 0; i < tables::bikeFrames; ++i)
        expectFrame(bike->frames[i], 32, tables::bikeFrameNumber + i);

    const PlayerArt art = cartridgeArt();
    // This overload takes a character entry and finds the id, palette, frame count and run layout
    // through it. The emerald layout proves that the run comes from the entry, as loadFrom passes
    // fireRed.
    const auto& girl = art.characters.at({ 1, std::nullopt });
    const auto sheet = PrylSpriteSheet::load(cartridgeROM(), art, girl);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->run, Run::emerald);
    EXPECT_EQ(sheet->basePalette[3], tables::girlPaletteBase + 3 * tables::girlPaletteStep);
}

TEST(PrylSpriteSheet, literalPoolNamesTheTableThroughAWord)
{
    const auto direct = loadFrom(cartridgeROM(), tables::girlId, 4, tables::girlPalette);
    // The pool address holds a word that is itself the table's address, so this load takes one
    // more read than the direct one and must end in an equal sheet.
    const auto pooled = loadFrom(cartridgeROM(), tables::girlId, 4, tables::girlPalette,
        { PlayerArt::Table::LiteralPool { tables::graphicsTablePool } });
    ASSERT_TRUE(direct);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(*direct, *pooled);
    // A pool word that cannot be read counts as 0; the table itself given as a pool is its first entry, 0.
    for (const std::uint32_t pool : { 0x07FFFFFCu, 0x0807FFFEu, tables::graphicsTable })
        EXPECT_FALSE(loadFrom(cartridgeROM(), tables::girlId, 4, tables::girlPalette,
            { PlayerArt::Table::LiteralPool { pool } }))
            << std::hex << pool;
    // A direct table is used as given, so the pool word is taken for the table's first entries.
    EXPECT_FALSE(loadFrom(cartridgeROM(), tables::girlId, 4, tables::girlPalette,
        { PlayerArt::Table::Direct { tables::graphicsTablePool } }));
}

TEST(PrylSpriteSheet, brokenRecordsLoadNothing)
{
    struct Case {
        std::string what;
        std::int64_t graphicsId;
        std::int64_t frames;
        std::uint32_t palette = tables::boyPalette;
    };
    // Each case breaks one link of the chain and leaves the rest usable. A palette is 16 colours
    // of two bytes, so one starting at 0x0807FFF0 would run to 0x08080010. Asking for one frame
    // more than walkingFrames reaches an image entry whose size does not fit a 16 x 32 frame,
    // which shows that one bad frame rejects the whole sheet.
    const std::vector<Case> cases = {
        { "no table entry", tables::noRecordId, 4 },
        { "an entry that is not a ROM pointer", tables::strayPointerId, 4 },
        { "24 pixels wide", tables::wideId, 4 },
        { "16 x 16", tables::shortId, 4 },
        { "an entry read from beyond the table", 0x1000, 4 },
        { "graphics id 65,536", 65'536, 4 },
        { "graphics id -1", -1, 4 },
        { "no frames", tables::boyId, 0 },
        { "257 frames", tables::boyId, 257 },
        { "a frame of the wrong size", tables::boyId, tables::walkingFrames + 1 },
        { "a palette past the image", tables::boyId, 4, 0x0807FFF0 },
    };
    for (const auto& testCase : cases)
        EXPECT_FALSE(loadFrom(cartridgeROM(), testCase.graphicsId, testCase.frames, testCase.palette))
            << testCase.what;
}

TEST(PrylSpriteSheet, damagedCartridgeRecordsLoadNothing)
{
    const std::uint32_t boyRecord = tables::boyRecord;
    const std::uint32_t walkingImages = tables::walkingImages;
    struct Case {
        std::string what;
        std::uint32_t address;
        std::uint32_t value;
    };
    // The record keeps its size in the word at +8, width in the low half and height in the high
    // half, and its image table pointer at +28. An image table entry is eight bytes, a data
    // pointer followed by a size, so 8 * 3 + 4 is the size of frame 3, the last of the four
    // requested. Data at 0x0807FF80 would need 256 bytes and end at 0x08080080.
    const std::vector<Case> cases = {
        { "a tile tag", boyRecord, 0x1100'0000 },
        { "a height of 16", boyRecord + 8, 0x0010'0010 },
        { "an image table outside the ROM", boyRecord + 28, 0x0200'0000 },
        { "an image of 255 bytes", walkingImages + 8 * 3 + 4, 255 },
        { "image data that is not a ROM pointer", walkingImages + 8 * 2, 0x0300'0000 },
        { "image data past the image", walkingImages + 8 * 2, 0x0807'FF80 },
    };
    // The undamaged cartridge must load with the same id and frame count, or the failures below
    // would say nothing about the patched words.
    ASSERT_TRUE(loadFrom(cartridgeROM(), tables::boyId, 4));
    for (const auto& testCase : cases)
        EXPECT_FALSE(loadFrom(patchedROM(testCase.address, testCase.value), tables::boyId, 4))
            << testCase.what;
}

TEST(PrylSpriteSheet, surfBlobIsThreeWideFrames)
{
    // The mount's three frames are the same 32 x 32 images the bike test reads, so they share its
    // frame numbers.
    const auto blob = PrylSpriteSheet::loadSurfBlob(cartridgeROM(), tables::surfBlobTemplate);
    ASSERT_TRUE(blob);
    for (int i = 0; i < 3; ++i)
        expectFrame((*blob)[i], 32, tables::bikeFrameNumber + i);

    // The template's first word is its tags and the word at +12 points to its images. Either one
    // being wrong gives no blob, with no partial result.
    EXPECT_FALSE(PrylSpriteSheet::loadSurfBlob(
        patchedROM(tables::surfBlobTemplate, 0x1101'0000), tables::surfBlobTemplate));
    EXPECT_FALSE(PrylSpriteSheet::loadSurfBlob(
        patchedROM(tables::surfBlobTemplate + 12, 0), tables::surfBlobTemplate));
    // The walking images are 256 bytes each, not the mount's 512.
    EXPECT_FALSE(PrylSpriteSheet::loadSurfBlob(
        patchedROM(tables::surfBlobTemplate + 12, tables::walkingImages), tables::surfBlobTemplate));
    EXPECT_FALSE(PrylSpriteSheet::loadSurfBlob(cartridgeROM(), 0x0807FFF0));
}

TEST(PrylSpriteSheet, pixelsOfMissingFramesAreNothing)
{
    const auto sheet = loadFrom(cartridgeROM(), tables::boyId, 3);
    ASSERT_TRUE(sheet);
    // The result points into the sheet's own frames, so it must not outlive the sheet. The mirror
    // flag plays no part in the lookup: a flipped frame 2 has the same pixels, and flipping is
    // left to whoever draws them.
    EXPECT_EQ(sheet->pixels({ 2, true }), &sheet->frames[2]);
    // Three frames were loaded, so 3 is the first index past the end. It and -1 give null, which
    // callers have to check for.
    EXPECT_EQ(sheet->pixels({ 3, false }), nullptr);
    EXPECT_EQ(sheet->pixels({ -1, false }), nullptr);
}

// One moment of movement with the frame expected under each run layout. The two differ only while
// running.
struct SharedCase {
    Facing facing;
    std::optional<int> step;
    bool running;
    int parity;
    Frame fireRed;
    Frame emerald;
};

TEST(PrylSpriteSheet, sharedSheetChoosesWalkingAndRunningFrames)
{
    // Standing is 0 south, 1 north, 2 sideways, with east as west mirrored. No step, or a step of
    // 0 or less, stands even when running. Walking steps 1 to 7 use 3 + 2 * direction + the
    // parity's low bit, so west with parity 3 is 3 + 4 + 1 = 8; from step 8 on the player stands.
    const std::vector<SharedCase> cases = {
        { Facing::south, std::nullopt, false, 0, { 0, false }, { 0, false } },
        { Facing::north, 0, true, 1, { 1, false }, { 1, false } },
        { Facing::east, -3, true, 0, { 2, true }, { 2, true } },
        { Facing::south, 1, false, 0, { 3, false }, { 3, false } },
        { Facing::north, 7, false, 1, { 6, false }, { 6, false } },
        { Facing::west, 4, false, 3, { 8, false }, { 8, false } },
        { Facing::east, 5, false, 2, { 7, true }, { 7, true } },
        { Facing::west, 8, false, 1, { 2, false }, { 2, false } },
        { Facing::south, 15, false, 1, { 0, false }, { 0, false } },
        { Facing::south, 1, true, 1, { 9, false }, { 13, false } },
        { Facing::north, 9, true, 0, { 12, false }, { 14, false } },
        { Facing::west, 9, true, 1, { 15, false }, { 17, false } },
        { Facing::south, 10, true, 1, { 11, false }, { 9, false } },
        { Facing::north, 15, true, 1, { 14, false }, { 10, false } },
        { Facing::east, 12, true, 0, { 16, true }, { 11, true } },
        { Facing::east, 3, true, 1, { 15, true }, { 17, true } },
    };
    // Only the run layout is set, as choosing a frame reads no pixels. In fireRed, running steps 1
    // to 9 share frame 9 + 3 * direction, and later ones add 1 + parity: north at step 15 with
    // parity 1 is 12 + 2 = 14. In emerald the early steps alternate, 12 + 2 * direction + parity,
    // and later ones share 9 + direction, so the same case gives 10.
    PrylSpriteSheet fireRed;
    fireRed.run = Run::fireRed;
    PrylSpriteSheet emerald;
    emerald.run = Run::emerald;
    for (const auto& c : cases) {
        const std::string where = "facing " + std::to_string(static_cast<int>(c.facing)) + " step "
            + (c.step ? std::to_string(*c.step) : "none") + (c.running ? " running" : " walking") + " parity "
            + std::to_string(c.parity);
        EXPECT_EQ(fireRed.frame(c.facing, c.step, c.running, c.parity), c.fireRed) << where;
        EXPECT_EQ(emerald.frame(c.facing, c.step, c.running, c.parity), c.emerald) << where;
    }
}

TEST(PrylSpriteSheet, bookLooksChooseFramesByKindGaitAndWheelie)
{
    struct Case {
        std::optional<StateKind> kind;
        int gait;
        std::optional<int> step;
        bool wheelie;
        Facing facing;
        int parity;
        Frame expected;
    };
    // The limits differ from the shared sheet's: walking still steps at 8, running strides through
    // 10. Running needs a gait of at least 1 and no special kind, and step 0 already shows the
    // run's passing frame 9 + direction. A wheelie counts for the acro bike alone, so the
    // underwater case ignores it. Held still it is 10 + 4 * direction; pedalling through step 8 it
    // is 21 + 2 * direction + parity, so north with parity 0 is 23. Gait 0 holds the still frame.
    const std::vector<Case> cases = {
        // Walking layout: stepping lasts through step 8.
        { std::nullopt, 0, std::nullopt, false, Facing::south, 0, { 0, false } },
        { std::nullopt, 0, 8, false, Facing::north, 1, { 6, false } },
        { std::nullopt, -1, 9, false, Facing::west, 1, { 2, false } },
        { StateKind::machBike, 2, 1, false, Facing::east, 0, { 7, true } },
        { StateKind::surfing, 1, 0, false, Facing::south, 1, { 0, false } },
        { StateKind::underwater, 1, 5, true, Facing::south, 1, { 4, false } },
        // Running layout.
        { std::nullopt, 1, std::nullopt, false, Facing::north, 1, { 1, false } },
        { std::nullopt, 1, 0, false, Facing::south, 0, { 9, false } },
        { std::nullopt, 2, 1, false, Facing::south, 1, { 13, false } },
        { std::nullopt, 1, 10, false, Facing::north, 0, { 14, false } },
        { std::nullopt, 1, 11, false, Facing::north, 0, { 10, false } },
        { std::nullopt, 1, 6, false, Facing::east, 1, { 17, true } },
        // Acro bike without a wheelie: walking frames, stepping through step 10.
        { StateKind::acroBike, 1, 10, false, Facing::west, 0, { 7, false } },
        { StateKind::acroBike, 1, 11, false, Facing::west, 0, { 2, false } },
        // Wheelie.
        { StateKind::acroBike, 1, std::nullopt, true, Facing::south, 0, { 10, false } },
        { StateKind::acroBike, 1, 0, true, Facing::north, 1, { 14, false } },
        { StateKind::acroBike, 1, 9, true, Facing::west, 1, { 18, false } },
        { StateKind::acroBike, 1, 8, true, Facing::south, 1, { 22, false } },
        { StateKind::acroBike, 2, 1, true, Facing::north, 0, { 23, false } },
        { StateKind::acroBike, 1, 4, true, Facing::east, 1, { 26, true } },
        { StateKind::acroBike, 0, 4, true, Facing::east, 1, { 18, true } },
    };
    const PrylSpriteSheet sheet;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(sheet.frame(c.facing, c.kind, c.gait, c.step, c.parity, c.wheelie), c.expected)
            << "case " << i;
    }
}

TEST(PrylSpriteSheet, alternatingStepsPickTheHigherFrameWhenOdd)
{
    struct Case {
        Facing facing;
        std::optional<int> step;
        Frame expected;
    };
    // Here the step's own oddness picks the foot, and step 0 already counts as stepping; only an
    // absent step stands. -1 must count as odd, although -1 % 2 is -1 in C++, so comparing that
    // remainder with 1 would choose the wrong frame.
    const std::vector<Case> cases = {
        { Facing::south, std::nullopt, { 0, false } },
        { Facing::north, std::nullopt, { 1, false } },
        { Facing::east, std::nullopt, { 2, true } },
        { Facing::south, 0, { 3, false } },
        { Facing::south, 1, { 4, false } },
        { Facing::north, 2, { 5, false } },
        { Facing::north, -1, { 6, false } },
        { Facing::west, 7, { 8, false } },
        { Facing::east, 4, { 7, true } },
    };
    // In the failure message 99 stands for no step.
    for (const auto& c : cases)
        EXPECT_EQ(PrylSpriteSheet::frame(c.facing, c.step), c.expected)
            << static_cast<int>(c.facing) << " " << (c.step ? *c.step : 99);
}

} // namespace
} // namespace prylworld
