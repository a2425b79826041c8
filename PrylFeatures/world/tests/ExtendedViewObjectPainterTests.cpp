/*
 * Paints objects from a hand-built game memory into the bands around the game's screen and checks
 * the resulting pixels. The canvas holds the 240 x 160 core at (16, 8), so screen (x, y) is canvas
 * (x + 16, y + 8). BandScene owns the memory and the cartridge image; a test places objects,
 * alters single bytes where it needs to, and then paints. Snapshots are taken at the time of the
 * call, so changes have to be made before painting. The last test compares a whole scene with a
 * stored image.
 */
#include "PrylFeatures/world/ExtendedViewObjectPainter.hpp"

#include "WorldMemory.hpp"
#include "tests/support/GoldenImage.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace bandtest {

using prylfeatures::ExtendedViewObjectPainter;
using prylfeatures::GameProfile;

// One solid 16 x 16 frame image of palette index 1, high in work RAM.
constexpr std::uint32_t animationTable = 0x0203E000;
// The chain the constructor writes: the animation table points to this list, whose first value
// selects image 0, and the image table points to the tile data.
constexpr std::uint32_t commandList = 0x0203E100;
constexpr std::uint32_t imageTable = 0x0203E200;
constexpr std::uint32_t tileData = 0x0203E400;
const prylcore::ExtendedViewSides sides(16, 16, 8, 8);
// 16 + 240 + 16 columns and 8 + 160 + 8 rows. These have to change together with sides.
constexpr int canvasWidth = 272;
constexpr int canvasHeight = 176;

// Canvas::at puts the first byte of a pixel lowest, so red is the low byte here.
constexpr std::uint32_t red = 0x0000FF;
constexpr std::uint32_t green = 0x00FF00;
constexpr std::uint32_t blue = 0xFF0000;

struct Canvas {
    // Starts at zero, so a pixel that reads 0 was not painted.
    std::vector<std::uint8_t> rgbx = std::vector<std::uint8_t>(canvasWidth * canvasHeight * 4);
    // 4 is above every object priority (0 to 3), so by default no background hides an object.
    std::vector<std::uint8_t> occlusion = std::vector<std::uint8_t>(canvasWidth * canvasHeight, 4);

    std::uint32_t at(int x, int y) const
    {
        const auto i = static_cast<std::size_t>((y * canvasWidth + x) * 4);
        return rgbx[i] | rgbx[i + 1] << 8 | rgbx[i + 2] << 16;
    }
};

class BandScene {
public:
    explicit BandScene(const GameProfile& profile = GameProfile::fireRed())
        : scene(profile)
    {
        // Gives the header bytes distinct values, apart from the uniform fill of the rest of the
        // image.
        for (std::size_t at = ExtendedViewObjectPainter::headerOffset; at < 192; ++at)
            rom[at] = static_cast<std::uint8_t>(at);
        auto& memory = scene.memory();
        // Bit 12 turns objects on and the low three bits choose background mode 0; the painter
        // needs both.
        if (profile.world.dispcntShadow)
            memory.put16(*profile.world.dispcntShadow, 0x1000);
        memory.put32(animationTable, commandList);
        memory.put16(commandList, 0);
        memory.put32(imageTable, tileData);
        // 16 x 16 pixels at 4 bits each are 128 bytes; 0x11 below puts index 1 in both pixels of a
        // byte.
        memory.put16(imageTable + 4, 128);
        memory.putBytes(tileData, std::vector<std::uint8_t>(128, 0x11));
        // Colours are 15-bit with red lowest, so banks 1, 2 and 3 are red, green and blue. The
        // tests tell objects apart by these.
        setBankColour(1, 0x001F);
        setBankColour(2, 0x03E0);
        setBankColour(3, 0x7C00);
    }

    // Colour index 1 of object palette `bank` in every buffer the profile may read.
    void setBankColour(std::uint32_t bank, std::uint16_t colour)
    {
        using Source = GameProfile::PaletteSource;
        // Object palettes follow 512 bytes of background palettes, with 32 bytes to a bank and 2
        // to a colour. Index 1 of bank 3 is therefore at 512 + 96 + 2 = 610.
        std::visit(
            [&](const auto& source) {
                using Kind = std::decay_t<decltype(source)>;
                if constexpr (std::is_same_v<Kind, Source::Faded>)
                    scene.memory().put16(source.buffer + 512 + bank * 32 + 2, colour);
                else
                    scene.memory().put16(source.faded + 512 + bank * 32 + 2, colour);
            },
            scene.profile().palette.value);
    }

    // Object `index` showing sprite `sprite` with its 16 x 16 box's top-left at screen (x, y).
    void place(std::uint32_t index, std::uint8_t sprite, std::int16_t x, std::int16_t y, std::uint8_t bank,
        std::uint8_t priority = 0, std::uint8_t subpriority = 0)
    {
        const auto& world = scene.profile().world;
        auto& memory = scene.memory();
        // Object records are 36 bytes apart and sprite records 68. The object only names its
        // sprite; position, image and palette come from the sprite record.
        const auto object = world.objectEvents + index * 36;
        memory.put8(object, 0x01);
        memory.put8(object + static_cast<std::uint32_t>(world.objectEvent.spriteId), sprite);
        const auto record = world.sprites + sprite * 68u;
        // Size 1 with the shape bits left at zero means a 16 x 16 square.
        memory.put8(record + 3, 1 << 6);
        // The palette bank fills the upper four bits and the priority bits 2 and 3: bank 2 with
        // priority 1 gives 0x24.
        memory.put8(record + 5, static_cast<std::uint8_t>(bank << 4 | priority << 2));
        memory.put32(record + 8, animationTable);
        memory.put32(record + 12, imageTable);
        // The record stores the centre, and the -8 offsets below lead back to the corner: x = -16
        // is stored as -8, and -8 - 8 is -16 again.
        memory.put16(record + 32, static_cast<std::uint16_t>(x + 8));
        memory.put16(record + 34, static_cast<std::uint16_t>(y + 8));
        memory.put8(record + 40, static_cast<std::uint8_t>(-8));
        memory.put8(record + 41, static_cast<std::uint8_t>(-8));
        memory.put8(record + 62, 0x01);
        memory.put8(record + 67, subpriority);
    }

    std::uint32_t object(std::uint32_t index) const
    {
        return scene.profile().world.objectEvents + index * 36;
    }
    std::uint32_t sprite(std::uint8_t sprite) const { return scene.profile().world.sprites + sprite * 68u; }

    // Copies the header and size as they are now, so a painter made earlier does not follow later
    // changes to rom.
    ExtendedViewObjectPainter painter() const
    {
        ExtendedViewObjectPainter::Header header;
        std::copy_n(rom.begin() + ExtendedViewObjectPainter::headerOffset, header.size(), header.begin());
        return ExtendedViewObjectPainter(scene.profile(), static_cast<std::int64_t>(rom.size()), header);
    }

    // Each call copies rom into a new snapshot. Without the palette, the painter has to fall back
    // on the buffers in work RAM.
    prylcore::MemorySnapshot memory(bool withPalette = true)
    {
        return scene.memory().snapshot(std::make_shared<const std::vector<std::uint8_t>>(rom), withPalette);
    }

    // Takes the canvas by value and returns the painted copy. Each call makes a new painter, so a
    // test that needs state kept between frames has to hold its own.
    Canvas paint(std::uint32_t level = 12, Canvas canvas = {})
    {
        painter().paintBands(canvas.rgbx, canvas.occlusion, sides, level, memory());
        return canvas;
    }

    worldtest::WorldScene scene;
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(0x400, 0x5A);
};

TEST(ExtendedViewObjectPainter, PaintsAnObjectOnlyWhereItLeavesTheCore)
{
    BandScene band;
    // The box spans screen columns -8 to 7: canvas columns 8 to 23, of which 16 on lie in the core.
    band.place(1, 10, -8, 50, 1);
    const auto canvas = band.paint();
    for (int x = 8; x < 16; ++x)
        EXPECT_EQ(canvas.at(x, 8 + 50), red) << x;
    for (int x = 16; x < 24; ++x)
        EXPECT_EQ(canvas.at(x, 8 + 50), 0u) << x;
    // One column left of the box, then the first row below its 16 rows.
    EXPECT_EQ(canvas.at(7, 8 + 50), 0u);
    EXPECT_EQ(canvas.at(8, 8 + 50 + 16), 0u);

    BandScene inside;
    inside.place(1, 10, 100, 50, 1);
    // Comparing the entire buffer shows that an object wholly inside the core writes nothing.
    EXPECT_EQ(inside.paint().rgbx, Canvas {}.rgbx);

    // Above the core in the top band, partly off the canvas.
    BandScene above;
    // The box covers screen rows -20 to -5, which are canvas rows -12 to 3. Only its last four
    // rows show, so row 4 is blank.
    above.place(1, 10, 60, -20, 2);
    const auto top = above.paint();
    EXPECT_EQ(top.at(16 + 60, 0), green);
    EXPECT_EQ(top.at(16 + 75, 3), green);
    EXPECT_EQ(top.at(16 + 60, 4), 0u);
}

TEST(ExtendedViewObjectPainter, FadesInWithTheBand)
{
    struct Case {
        std::uint32_t level;
        std::uint32_t colour;
    };
    // Full strength is level 12, and the product is rounded down: 255 * 1 / 12 gives 21 (0x15) and
    // 255 * 6 / 12 gives 127 (0x7F). Level 40 shows that higher levels are capped.
    for (const auto& c :
        { Case { 0, 0 }, Case { 1, 0x15 }, Case { 6, 0x7F }, Case { 12, 0xFF }, Case { 40, 0xFF } }) {
        SCOPED_TRACE(c.level);
        BandScene band;
        band.place(1, 10, -16, 50, 1);
        EXPECT_EQ(band.paint(c.level).at(0, 58), c.colour);
    }
}

TEST(ExtendedViewObjectPainter, PaintsNothingForAnotherGameOrScreen)
{
    struct Case {
        const char* name;
        std::function<void(BandScene&)> change;
    };
    // Each change breaks one condition. 0x1001 keeps objects on but selects mode 1, while 0x0000
    // keeps mode 0 but turns objects off. For id 64 a complete sprite record is written, so only
    // the id itself can rule it out.
    const Case cases[] = {
        { "another image size", [](BandScene& band) { band.rom.push_back(0); } },
        { "another header", [](BandScene& band) { band.rom[170] ^= 1; } },
        { "background mode 1",
            [](BandScene& band) {
                band.scene.memory().put16(*band.scene.profile().world.dispcntShadow, 0x1001);
            } },
        { "objects off",
            [](BandScene& band) {
                band.scene.memory().put16(*band.scene.profile().world.dispcntShadow, 0x0000);
            } },
        { "an invisible object",
            [](BandScene& band) { band.scene.memory().put8(band.object(1) + 1, 0x20); } },
        { "a hidden sprite on the screen",
            [](BandScene& band) { band.scene.memory().put8(band.sprite(10) + 62, 0x05); } },
        { "a sprite out of use",
            [](BandScene& band) { band.scene.memory().put8(band.sprite(10) + 62, 0x00); } },
        { "a sprite id of 64", [](BandScene& band) { band.place(1, 64, -16, 50, 1); } },
        { "an affine sprite", [](BandScene& band) { band.scene.memory().put8(band.sprite(10) + 1, 0x01); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandScene band;
        band.place(1, 10, -16, 50, 1);
        // The painter of the cartridge as it was loaded.
        auto painter = band.painter();
        Canvas before;
        painter.paintBands(before.rgbx, before.occlusion, sides, 12, band.memory());
        // Proves that the scene paints before the change, so that an empty result afterwards is
        // due to the change.
        ASSERT_EQ(before.at(0, 58), red);
        c.change(band);
        Canvas after;
        painter.paintBands(after.rgbx, after.occlusion, sides, 12, band.memory());
        EXPECT_EQ(after.rgbx, Canvas {}.rgbx);
    }
    BandScene band;
    band.place(1, 10, -16, 50, 1);
    Canvas wrong;
    // One pixel short: a buffer of the wrong size must be left alone, not painted in part.
    wrong.rgbx.resize(wrong.rgbx.size() - 4);
    const auto untouched = wrong.rgbx;
    band.painter().paintBands(wrong.rgbx, wrong.occlusion, sides, 12, band.memory());
    EXPECT_EQ(wrong.rgbx, untouched);
}

TEST(ExtendedViewObjectPainter, PaintsAnObjectTheGameHidOffItsScreen)
{
    BandScene band;
    band.place(1, 10, -16, 50, 1);
    // The same hidden sprite is skipped in the test above. What differs is the 0x40 set in the
    // object's second byte, which tells the painter to draw it all the same.
    band.scene.memory().put8(band.sprite(10) + 62, 0x05);
    band.scene.memory().put8(band.object(1) + 1, 0x40);
    EXPECT_EQ(band.paint().at(0, 58), red);
}

TEST(ExtendedViewObjectPainter, KeepsBehindTheBackgroundTheOcclusionMapPutsInFront)
{
    // Only the low three bits count: 0x0A reads as 2 and 0x0B as 3. The object has priority 2 and
    // shows only where the value is greater, so a background of equal value covers it.
    for (const std::uint8_t occlusion : { 2, 3, 0x0A, 0x0B }) {
        SCOPED_TRACE(int { occlusion });
        BandScene band;
        band.place(1, 10, -16, 50, 1, 2);
        Canvas canvas;
        std::fill(canvas.occlusion.begin(), canvas.occlusion.end(), occlusion);
        EXPECT_EQ(band.paint(12, canvas).at(0, 58), (occlusion & 7) > 2 ? red : 0u);
    }
}

TEST(ExtendedViewObjectPainter, StacksObjectsAsTheGameDoes)
{
    struct Case {
        const char* name;
        std::uint8_t firstPriority, firstSubpriority;
        std::int16_t firstY;
        std::uint8_t secondPriority, secondSubpriority;
        std::int16_t secondY;
        std::uint32_t onTop;
    };
    // Priority outweighs subpriority, so (1, 1) lies in front of (2, 0). With equal keys the
    // object further down the screen wins. Each rule is tried in both listing orders, so object
    // order alone cannot pass the test.
    const Case cases[] = {
        { "the smaller key", 1, 1, 50, 2, 0, 50, red },
        { "the smaller key listed second", 2, 0, 50, 1, 1, 50, green },
        { "equal keys, the lower one", 1, 0, 52, 1, 0, 50, red },
        { "equal keys, the lower one listed second", 1, 0, 50, 1, 0, 52, green },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandScene band;
        band.place(1, 10, -16, c.firstY, 1, c.firstPriority, c.firstSubpriority);
        band.place(2, 11, -16, c.secondY, 2, c.secondPriority, c.secondSubpriority);
        // Screen row 60 lies inside both boxes, whether they start at 50 or at 52.
        EXPECT_EQ(band.paint().at(0, 8 + 60), c.onTop);
    }
}

TEST(ExtendedViewObjectPainter, ReadsObjectColoursFromTheProfilesPaletteBuffers)
{
    using Source = GameProfile::PaletteSource;
    const auto& inclement = GameProfile::inclementEmerald();
    const auto hardware = std::get<Source::Hardware>(inclement.palette.value);
    BandScene band(inclement);
    band.place(1, 10, -16, 50, 3);
    // Object palettes start at 0x05000200 in palette memory. It gets green while the faded buffer
    // keeps blue from the constructor, so the colour painted shows which source was read.
    band.scene.memory().put16(0x05000200 + 3 * 32 + 2, 0x03E0);
    Canvas withoutPalette;
    band.painter().paintBands(withoutPalette.rgbx, withoutPalette.occlusion, sides, 12, band.memory(false));
    EXPECT_EQ(withoutPalette.at(0, 58), blue) << "from the faded buffer at " << hardware.faded;
    EXPECT_EQ(band.paint().at(0, 58), green) << "from palette memory";

    const auto& liquidCrystal = GameProfile::liquidCrystal();
    const auto tint = std::get<Source::LiquidCrystalTint>(liquidCrystal.palette.value);
    // Modes 1 to 4 take the tinted buffer, here green; the values on either side, and 0xFF, take
    // the faded one, here red.
    for (const std::uint8_t mode : { 0, 1, 4, 5, 0xFF }) {
        SCOPED_TRACE(int { mode });
        BandScene tinted(liquidCrystal);
        tinted.place(1, 10, -16, 50, 1);
        tinted.scene.memory().put16(tint.tinted + 512 + 32 + 2, 0x03E0);
        tinted.scene.memory().put8(tint.mode, mode);
        EXPECT_EQ(tinted.paint().at(0, 58), mode >= 1 && mode <= 4 ? green : red);
    }
}

TEST(ExtendedViewObjectPainter, ComparesItsObjectsWithTheGamesOwnPicture)
{
    BandScene band;
    band.place(1, 10, 100, 50, 1);
    band.place(2, 11, -8, 80, 2);
    Canvas canvas;
    // The game shows object 1 in red; object 2's core half is missing from the picture.
    for (int y = 58; y < 74; ++y)
        for (int x = 116; x < 132; ++x)
            canvas.rgbx[static_cast<std::size_t>((y * canvasWidth + x) * 4)] = 0xFF;
    const auto agreement = band.painter().coreAgreement(canvas.rgbx, canvas.occlusion, sides, band.memory());
    // Object 1 lies wholly in the core with 256 pixels, all matching. Object 2 has 8 of its 16
    // columns there, so 128 more are compared and none match.
    EXPECT_EQ(agreement, (ExtendedViewObjectPainter::Agreement { 256 + 128, 256 }));

    // The 0x40 flag takes object 1 out of the comparison, which leaves the 128 unmatched pixels of
    // object 2.
    band.scene.memory().put8(band.object(1) + 1, 0x40);
    EXPECT_EQ(band.painter().coreAgreement(canvas.rgbx, canvas.occlusion, sides, band.memory()),
        (ExtendedViewObjectPainter::Agreement { 128, 0 }));
    // An occlusion map of the wrong size gives an empty result.
    canvas.occlusion.pop_back();
    EXPECT_EQ(band.painter().coreAgreement(canvas.rgbx, canvas.occlusion, sides, band.memory()),
        ExtendedViewObjectPainter::Agreement {});
}

TEST(ExtendedViewObjectPainter, ReportsEverySixtiethPaintedFrame)
{
    BandScene band;
    band.place(1, 10, -8, 50, 1);
    // The frame count runs across calls on this one painter, so band.paint would not do here.
    auto painter = band.painter();
    std::vector<std::string> lines;
    painter.setDiagnostics([&](const std::string& line) { lines.push_back(line); });
    const auto memory = band.memory();
    Canvas canvas;
    for (int frame = 1; frame <= 59; ++frame)
        painter.paintBands(canvas.rgbx, canvas.occlusion, sides, 12, memory);
    EXPECT_TRUE(lines.empty());
    painter.paintBands(canvas.rgbx, canvas.occlusion, sides, 0, memory);
    EXPECT_TRUE(lines.empty()) << "a frame without bands is not counted";
    // This is the 60th counted frame. Its level of 7, unlike the 12 before it, appears in the line
    // and shows that the line describes this frame.
    painter.paintBands(canvas.rgbx, canvas.occlusion, sides, 7, memory);
    ASSERT_EQ(lines.size(), 1u);
    // 8 of the 16 columns stand in the band; the player's own object has no sprite in use.
    EXPECT_EQ(lines[0],
        "extview-objects bandPixels=128 level=7 core compared=128 matched=0 objects=0:0,0 o0 s0 a0=0 "
        "1:-8,50 o0 s1 a0=0");
    // Sixty more frames bring exactly one more line, so the count starts afresh after each report.
    for (int frame = 1; frame <= 60; ++frame)
        painter.paintBands(canvas.rgbx, canvas.occlusion, sides, 12, memory);
    EXPECT_EQ(lines.size(), 2u);
}

// A ball of 16 x 16 pixels: outline index 1, body 2, highlight 3, transparent corners.
std::vector<std::uint8_t> ballTiles()
{
    std::vector<std::uint8_t> bytes(128);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Doubling the coordinates keeps the centre, at 7.5, in whole numbers. In row 7, x = 0
            // gives 226, over 225, so transparent; x = 1 gives 170, over 144, so outline; x = 2
            // gives 122, so body.
            const auto distance = (2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15);
            const int index = distance > 15 * 15 ? 0 : distance > 12 * 12 ? 1 : (x < 7 && y < 7) ? 3 : 2;
            // Four tiles of 8 x 8 pixels, 32 bytes each, run left to right and then down, with the
            // even pixel in the low half of a byte. Pixel (9, 10) is in tile 3, at byte 96 + 8 + 0
            // = 104, in the high half.
            const auto at = static_cast<std::size_t>(((y / 8) * 2 + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2);
            bytes[at] |= static_cast<std::uint8_t>(x % 2 == 0 ? index : index << 4);
        }
    return bytes;
}

// The bands of a canvas around a grey game picture: a ball leaving the core on the left, one in the top
// band half behind the background, two overlapping in the right band and one faded colour set below.
// After a deliberate change to how the bands are painted, look at the new picture and regenerate it:
//   TELLURIM_UPDATE_GOLDEN=1 build/PrylFeatures/world/tests/PrylFeaturesWorldTests \
//       --gtest_filter='ExtendedViewObjectPainter.TheBandsOfASceneMatchTheirImage'
TEST(ExtendedViewObjectPainter, TheBandsOfASceneMatchTheirImage)
{
    const QString goldenPath
        = QStringLiteral(PRYL_FEATURES_WORLD_GOLDEN_DIRECTORY "/extended-view-bands.png");
    BandScene band;
    // All objects share this tile data, so each one placed below becomes a ball in its own bank's
    // colours.
    band.scene.memory().putBytes(tileData, ballTiles());
    const std::array<std::array<std::uint16_t, 3>, 4> colours { {
        { 0x0010, 0x001F, 0x4A5F },
        { 0x0200, 0x03E0, 0x4BF2 },
        { 0x4000, 0x7C00, 0x7E52 },
        { 0x0210, 0x03FF, 0x7FFF },
    } };
    // Replaces the constructor's colours for banks 1 to 3 and adds bank 4. The std::get needs a
    // profile with a Faded palette source.
    for (std::uint32_t bank = 1; bank <= 4; ++bank)
        for (std::uint32_t index = 1; index <= 3; ++index)
            band.scene.memory().put16(
                std::get<GameProfile::PaletteSource::Faded>(band.scene.profile().palette.value).buffer + 512
                    + bank * 32 + index * 2,
                colours[bank - 1][index - 1]);
    band.place(1, 10, -8, 40, 1);
    band.place(2, 11, 100, -10, 2, 1);
    // Objects 3 and 4 overlap at equal priority, and the lower subpriority puts object 3 in front.
    band.place(3, 12, 244, 60, 3, 1, 0);
    band.place(4, 13, 250, 66, 4, 1, 1);
    band.place(5, 14, 60, 150, 1);
    // Lies wholly in the core, so it must leave no trace in the picture.
    band.place(6, 15, 120, 70, 2);

    Canvas canvas;
    for (int y = 0; y < canvasHeight; ++y)
        for (int x = 0; x < canvasWidth; ++x) {
            const auto pixel = static_cast<std::size_t>(y * canvasWidth + x);
            const bool core = x >= 16 && x < 256 && y >= 8 && y < 168;
            std::fill_n(canvas.rgbx.begin() + static_cast<std::ptrdiff_t>(pixel * 4), 4, core ? 0x60 : 0x30);
            // The left half of the top band's background stands in front of priority 1.
            canvas.occlusion[pixel] = y < 8 && x < 16 + 108 ? 1 : 4;
        }
    band.painter().paintBands(canvas.rgbx, canvas.occlusion, sides, 12, band.memory());

    QImage drawn(canvasWidth, canvasHeight, QImage::Format_RGB32);
    for (int y = 0; y < canvasHeight; ++y)
        for (int x = 0; x < canvasWidth; ++x) {
            const auto i = static_cast<std::size_t>((y * canvasWidth + x) * 4);
            drawn.setPixel(x, y, qRgb(canvas.rgbx[i], canvas.rgbx[i + 1], canvas.rgbx[i + 2]));
        }
    // A regenerated image was not compared with anything, so the run counts as skipped rather than
    // passed.
    if (testsupport::compareWithGolden(drawn, goldenPath) == testsupport::GoldenOutcome::regenerated)
        GTEST_SKIP() << "regenerated " << goldenPath.toStdString();
}

} // namespace bandtest
