// The extended view's gate and bands on a synthetic FireRed overworld: work RAM, ROM tables, tile maps,
// tiles and palettes laid out the way the game lays them out, small enough to check pixels by hand.
#include "VeskCore/ExtendedViewBands.hpp"
#include "VeskCore/ExtendedViewState.hpp"
#include "VeskCore/OcclusionSoftwareRenderer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace veskcore;

const ExtendedViewProfile& fireRed = extendedViewProfiles()[0];

// Tiles in background character block 0 (tile 0 is transparent).
constexpr uint16_t solid1Tile = 1; // every pixel colour index 1
constexpr uint16_t solid2Tile = 2; // every pixel colour index 2
constexpr uint16_t halfTile = 3; // left four pixels index 3, right four transparent
constexpr uint16_t hflip = 0x400;

constexpr uint16_t entry(uint16_t tile, unsigned bank)
{
    return static_cast<uint16_t>(tile | bank << 12);
}

constexpr uint32_t colourOf(unsigned bank, unsigned index)
{
    return (0x80 + 4 * bank) << 16 | (0x80 + 4 * index) << 8 | 0xC1;
}
constexpr uint32_t backdrop = 0x00202020;

constexpr uint8_t occlusionOf(unsigned priority, unsigned background)
{
    return static_cast<uint8_t>((priority + 1) | background << 4);
}

// Metatiles: 1 ground (background 2 shows), 2 tree top (background 1 shows), 3 a half-covered bottom
// layer (layer type 1, so its lower half goes to background 3), 0x281 secondary ground in bank 3.
constexpr uint16_t ground = 1;
constexpr uint16_t tree = 2;
constexpr uint16_t halfBottom = 3;
constexpr uint16_t secondaryGround = 0x281;

constexpr int32_t layoutWidth = 20;
constexpr int32_t layoutHeight = 16;
constexpr int32_t playerX = 10;
constexpr int32_t playerY = 10;

constexpr uint32_t layoutAddress = 0x08100000;
constexpr uint32_t borderAddress = 0x08100100;
constexpr uint32_t layoutBlocksAddress = 0x08101000;
constexpr uint32_t primaryTilesetAddress = 0x08102000;
constexpr uint32_t secondaryTilesetAddress = 0x08102100;
constexpr uint32_t otherSecondaryTilesetAddress = 0x08102200;
constexpr uint32_t primaryMetatilesAddress = 0x08110000;
constexpr uint32_t primaryAttributesAddress = 0x08120000;
constexpr uint32_t secondaryMetatilesAddress = 0x08130000;
constexpr uint32_t secondaryAttributesAddress = 0x08140000;
constexpr uint32_t connectionsAddress = 0x08150000;
constexpr uint32_t connectionEntriesAddress = 0x08150010;
constexpr uint32_t westLayoutAddress = 0x08160000;
constexpr uint32_t westBlocksAddress = 0x08161000;
constexpr uint32_t westHeaderAddress = 0x08162000;
constexpr uint32_t westGroupAddress = 0x08163000;
constexpr uint32_t saveBlock = 0x202552C;

class SyntheticOverworld {
public:
    SyntheticOverworld()
        : ewram_(GameMemory::ewramSize)
        , iwram_(GameMemory::iwramSize)
        , rom_(0x400000)
        , vram_(0x18000)
        , renderer_(std::make_unique<GBAVideoSoftwareRenderer>())
    {
        GBAVideoSoftwareRendererCreate(renderer_.get());
        buildGameState();
        buildMap();
        buildVideo();
    }

    void put8(uint32_t address, uint8_t value) { *at(address) = value; }
    void put16(uint32_t address, uint16_t value) { std::memcpy(at(address), &value, sizeof value); }
    void put32(uint32_t address, uint32_t value) { std::memcpy(at(address), &value, sizeof value); }
    uint16_t& io(uint32_t address) { return io_[address >> 1]; }
    uint16_t& oam(unsigned index) { return oam_[index]; }
    uint8_t* vram() { return vram_.data(); }
    GBAVideoSoftwareRenderer& renderer() { return *renderer_; }

    GameMemory memory() const { return GameMemory(ewram_.data(), iwram_.data(), rom_.data(), rom_.size()); }
    ExtendedViewVideo video() const { return { &renderer_->d, io_.data(), vram_.data(), oam_.data() }; }

    ExtendedViewVerdict gate(const ExtendedViewProfile* profile = &fireRed)
    {
        return runExtendedViewGate(profile, memory(), 1, video(), scene_);
    }
    const BandScene& scene() const { return scene_; }

    void setLayoutBlock(int32_t x, int32_t y, uint16_t metatile)
    {
        put16(layoutBlocksAddress + 2 * (y * layoutWidth + x), metatile);
        put16(fireRed.backupMapBlocks + 2 * ((y + 7) * (layoutWidth + 15) + x + 7), metatile);
        writeHardwareBlock(x + 7, y + 7, metatile);
    }

    // Gives the map a western neighbour made of secondary ground, its secondary tileset the current
    // map's or another one.
    void addWestNeighbour(bool sameSecondaryTileset)
    {
        put32(fireRed.mapHeader + 12, connectionsAddress);
        put32(connectionsAddress, 1);
        put32(connectionsAddress + 4, connectionEntriesAddress);
        put8(connectionEntriesAddress, 3); // west
        put32(connectionEntriesAddress + 4, 0);
        put8(connectionEntriesAddress + 8, 1); // group
        put8(connectionEntriesAddress + 9, 2); // number
        put32(fireRed.mapGroupTable + 4, westGroupAddress);
        put32(westGroupAddress + 8, westHeaderAddress);
        put32(westHeaderAddress, westLayoutAddress);
        put32(westLayoutAddress, 10);
        put32(westLayoutAddress + 4, 40);
        put32(westLayoutAddress + 12, westBlocksAddress);
        put32(westLayoutAddress + 16, primaryTilesetAddress);
        put32(westLayoutAddress + 20,
            sameSecondaryTileset ? secondaryTilesetAddress : otherSecondaryTilesetAddress);
        for (int i = 0; i < 10 * 40; ++i) {
            put16(westBlocksAddress + 2 * i, secondaryGround);
        }
    }

private:
    uint8_t* at(uint32_t address)
    {
        if (address >= GameMemory::romBase) {
            return &rom_.at(address - GameMemory::romBase);
        }
        if (address >= GameMemory::iwramBase) {
            return &iwram_.at(address - GameMemory::iwramBase);
        }
        return &ewram_.at(address - GameMemory::ewramBase);
    }

    void buildGameState()
    {
        put32(fireRed.mainState + 4, fireRed.overworldMainCallback | 1);
        put32(fireRed.mainState + 12, fireRed.overworldVBlankCallback | 1);
        put32(fireRed.saveBlockPointer, saveBlock);
        put16(saveBlock, playerX);
        put16(saveBlock + 2, playerY);
        put32(fireRed.mapHeader, layoutAddress);
        put16(fireRed.mapHeader + 18, 1);
    }

    static std::array<uint16_t, 8> metatileEntries(uint16_t id)
    {
        switch (id) {
        case ground:
            return { entry(solid1Tile, 0), entry(solid1Tile, 0), entry(solid1Tile, 0), entry(solid1Tile, 0),
                0, 0, 0, 0 };
        case tree: // its top-right quarter in colour 1
            return { 0, 0, 0, 0, entry(solid2Tile, 1), entry(solid1Tile, 1), entry(solid2Tile, 1),
                entry(solid2Tile, 1) };
        case halfBottom: // the right-hand quarters mirrored
            return { entry(halfTile, 2), entry(halfTile | hflip, 2), entry(halfTile, 2),
                entry(halfTile | hflip, 2), 0, 0, 0, 0 };
        case secondaryGround:
            return { entry(solid2Tile, 3), entry(solid2Tile, 3), entry(solid2Tile, 3), entry(solid2Tile, 3),
                0, 0, 0, 0 };
        default:
            return {};
        }
    }

    // The hardware layers (backgrounds 1, 2, 3) a metatile draws, as the game's own routine puts them.
    static std::array<std::array<uint16_t, 4>, 3> drawnLayers(uint16_t id)
    {
        const std::array<uint16_t, 8> m = metatileEntries(id);
        const std::array<uint16_t, 4> lower { m[0], m[1], m[2], m[3] };
        const std::array<uint16_t, 4> upper { m[4], m[5], m[6], m[7] };
        if (id == halfBottom) {
            return { std::array<uint16_t, 4> {}, upper, lower };
        }
        return { upper, lower, std::array<uint16_t, 4> { 0x3014, 0x3014, 0x3014, 0x3014 } };
    }

    void writeMetatile(
        uint32_t metatiles, uint32_t attributes, uint16_t index, uint16_t id, uint32_t layerType)
    {
        const std::array<uint16_t, 8> entries = metatileEntries(id);
        for (int i = 0; i < 8; ++i) {
            put16(metatiles + 16 * index + 2 * i, entries[i]);
        }
        put32(attributes + 4 * index, layerType << 29);
    }

    void buildMap()
    {
        const int32_t backupWidth = layoutWidth + 15;
        const int32_t backupHeight = layoutHeight + 14;
        put32(fireRed.backupMapRecord, backupWidth);
        put32(fireRed.backupMapRecord + 4, backupHeight);
        put32(fireRed.backupMapRecord + 8, fireRed.backupMapBlocks);
        for (int32_t i = 0; i < backupWidth * backupHeight; ++i) {
            put16(fireRed.backupMapBlocks + 2 * i, 0x3FF);
        }
        put32(layoutAddress, layoutWidth);
        put32(layoutAddress + 4, layoutHeight);
        put32(layoutAddress + 8, borderAddress);
        put32(layoutAddress + 12, layoutBlocksAddress);
        put32(layoutAddress + 16, primaryTilesetAddress);
        put32(layoutAddress + 20, secondaryTilesetAddress);
        put8(layoutAddress + 24, 2);
        put8(layoutAddress + 25, 2);
        for (int i = 0; i < 4; ++i) {
            put16(borderAddress + 2 * i, tree);
        }
        for (uint32_t tileset : { secondaryTilesetAddress, otherSecondaryTilesetAddress }) {
            put32(tileset + 12, secondaryMetatilesAddress);
            put32(tileset + 20, secondaryAttributesAddress);
        }
        put32(primaryTilesetAddress + 12, primaryMetatilesAddress);
        put32(primaryTilesetAddress + 20, primaryAttributesAddress);
        writeMetatile(primaryMetatilesAddress, primaryAttributesAddress, ground, ground, 0);
        writeMetatile(primaryMetatilesAddress, primaryAttributesAddress, tree, tree, 0);
        writeMetatile(primaryMetatilesAddress, primaryAttributesAddress, halfBottom, halfBottom, 1);
        writeMetatile(secondaryMetatilesAddress, secondaryAttributesAddress,
            secondaryGround - fireRed.primaryMetatiles, secondaryGround, 0);
        for (int32_t y = 0; y < layoutHeight; ++y) {
            for (int32_t x = 0; x < layoutWidth; ++x) {
                setLayoutBlock(x, y, ground);
            }
        }
        // The hardware maps also hold the border blocks the grid reaches beyond the layout.
        for (int32_t j = 0; j < agreementSide; ++j) {
            for (int32_t i = 0; i < agreementSide; ++i) {
                const int32_t bx = playerX + i, by = playerY + j;
                if (bx - 7 >= layoutWidth || by - 7 >= layoutHeight) {
                    writeHardwareBlock(bx, by, tree);
                }
            }
        }
    }

    void writeHardwareBlock(int32_t bx, int32_t by, uint16_t id)
    {
        const int32_t i = bx - playerX, j = by - playerY;
        if (i < 0 || i >= agreementSide || j < 0 || j >= agreementSide) {
            return;
        }
        const std::array<std::array<uint16_t, 4>, 3> layers = drawnLayers(id);
        constexpr std::array<unsigned, 4> quarters { 0, 1, 32, 33 };
        for (unsigned layer = 0; layer < 3; ++layer) {
            const uint32_t screen = (28 + layer) * 0x800;
            for (int q = 0; q < 4; ++q) {
                const unsigned index = 32 * ((2 * j) % 32) + (2 * i) % 32 + quarters[q];
                std::memcpy(&vram_[screen + 2 * index], &layers[layer][q], 2);
            }
        }
    }

    void buildVideo()
    {
        io(0x000) = 0x1E40;
        for (unsigned n = 1; n <= 3; ++n) {
            io(0x008 + 2 * n) = static_cast<uint16_t>(n | (27 + n) << 8);
            io(0x012 + 4 * n) = 8; // vertical scroll: camera total 0 + offset 0 + 8
        }
        std::fill_n(&vram_[solid1Tile * 32], 32, uint8_t { 0x11 });
        std::fill_n(&vram_[solid2Tile * 32], 32, uint8_t { 0x22 });
        for (int row = 0; row < 8; ++row) {
            std::fill_n(&vram_[halfTile * 32 + row * 4], 2, uint8_t { 0x33 });
        }
        for (unsigned bank = 0; bank < 16; ++bank) {
            for (unsigned index = 0; index < 16; ++index) {
                renderer_->normalPalette[bank * 16 + index] = colourOf(bank, index);
                renderer_->variantPalette[bank * 16 + index] = colourOf(bank, index) ^ 0x010101;
            }
        }
        renderer_->normalPalette[0] = backdrop;
    }

    std::vector<uint8_t> ewram_;
    std::vector<uint8_t> iwram_;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> vram_;
    std::array<uint16_t, 0x110> io_ {};
    std::array<uint16_t, 512> oam_ {};
    std::unique_ptr<GBAVideoSoftwareRenderer> renderer_;
    BandScene scene_;
};

struct GateCase {
    const char* name;
    std::function<void(SyntheticOverworld&)> change;
    ExtendedViewStatus status;
    ExtendedViewReason reason;
};

class Gate : public ::testing::TestWithParam<GateCase> { };

TEST_P(Gate, FirstFailingCheckDecides)
{
    SyntheticOverworld world;
    GetParam().change(world);
    const ExtendedViewVerdict verdict = world.gate();
    EXPECT_EQ(verdict.status, GetParam().status);
    EXPECT_EQ(verdict.reason, GetParam().reason);
}

constexpr ExtendedViewStatus gated = ExtendedViewStatus::gated;
constexpr ExtendedViewStatus unstable = ExtendedViewStatus::unstable;
using enum ExtendedViewReason;

const GateCase gateCases[] = {
    { "Overworld", [](SyntheticOverworld&) {}, ExtendedViewStatus::ok, ExtendedViewReason::ok },
    { "MainCallback", [](auto& w) { w.put32(fireRed.mainState + 4, 0x8000001); }, gated,
        notOverworldCallback },
    { "VBlankCallback", [](auto& w) { w.put32(fireRed.mainState + 12, 0x8000001); }, gated,
        notOverworldVBlank },
    { "SaveBlockPointerMisaligned", [](auto& w) { w.put32(fireRed.saveBlockPointer, saveBlock + 2); },
        unstable, unreadableRecord },
    { "SaveBlockPointerTooFar", [](auto& w) { w.put32(fireRed.saveBlockPointer, saveBlock + 128); }, unstable,
        unreadableRecord },
    { "SaveBlockBusy", [](auto& w) { w.put8(saveBlock + 48, 1); }, gated, saveBlockBusy },
    { "StateByte", [](auto& w) { w.put8(fireRed.stateByte, 3); }, gated, stateByte },
    { "CheckRecord", [](auto& w) { w.put8(fireRed.checkRecord + 21, 1); }, unstable, checkRecord },
    { "NotSoftwareRenderer", [](auto& w) { w.renderer().d.init = nullptr; }, unstable, notSoftwareRenderer },
    { "DisplayMode1", [](auto& w) { w.io(0x000) |= 1; }, unstable, displayMode },
    { "ForcedBlank", [](auto& w) { w.io(0x000) |= 0x80; }, unstable, displayMode },
    { "PartialWindow",
        [](auto& w) {
            w.io(0x000) |= 0x2000;
            w.io(0x040) = 0x00A0;
            w.io(0x044) = 0x00A0;
            w.io(0x048) = 0x3F;
        },
        unstable, windows },
    { "ObjectWindowAlone", [](auto& w) { w.io(0x000) |= 0x8000; }, unstable, windows },
    { "AlphaBlendingBackground2", [](auto& w) { w.io(0x050) = 0x0044; }, unstable, alphaBlending },
    { "HBlankDma", [](auto& w) { w.io(0x0C6) = 0xA000; }, unstable, hblankDma },
    { "HBlankInterrupt", [](auto& w) { w.io(0x200) = 0x0002; }, unstable, scanlineInterrupt },
    { "ManyColourBackground", [](auto& w) { w.io(0x00C) |= 0x80; }, unstable, backgroundControl },
    { "LargeScreen", [](auto& w) { w.io(0x00A) |= 0x4000; }, unstable, backgroundControl },
    { "ScrollDisagrees", [](auto& w) { w.io(0x018) = 1; }, unstable, scroll },
    { "BackupSizeDisagrees", [](auto& w) { w.put32(fireRed.backupMapRecord, 36); }, unstable, mapData },
    { "UnreadableTileset", [](auto& w) { w.put32(layoutAddress + 16, 0x0A000000); }, unstable, mapData },
    { "FiveBlocksDisagree",
        [](auto& w) {
            for (int i = 0; i < 5; ++i) {
                w.put16(fireRed.backupMapBlocks + 2 * ((7 + 5) * 35 + 7 + 3 + i), tree);
            }
        },
        unstable, tileMapsDisagree },
};

INSTANTIATE_TEST_SUITE_P(Checks, Gate, ::testing::ValuesIn(gateCases),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

TEST(ExtendedViewGate, NoProfileAndNothingCapturedComeFirst)
{
    SyntheticOverworld world;
    BandScene scene;
    EXPECT_EQ(runExtendedViewGate(nullptr, world.memory(), 1, world.video(), scene).reason, noProfile);
    EXPECT_EQ(runExtendedViewGate(nullptr, world.memory(), 1, world.video(), scene).status,
        ExtendedViewStatus::unsupported);
    EXPECT_EQ(runExtendedViewGate(&fireRed, world.memory(), 0, world.video(), scene).reason, nothingCaptured);
}

TEST(ExtendedViewGate, FourDisagreeingBlocksAreCountedAndTakenFromTheHardware)
{
    SyntheticOverworld world;
    for (int i = 0; i < 4; ++i) {
        world.put16(fireRed.backupMapBlocks + 2 * ((7 + 5) * 35 + 7 + 3 + i), tree);
    }
    ASSERT_TRUE(world.gate().ok());
    EXPECT_EQ(world.scene().mismatchCount, 4u);
    // Backup block (10, 12) now claims a tree, but the hardware still shows ground there.
    const BlockTiles shown = world.scene().blockAt(10, 12, world.video().vram);
    EXPECT_EQ(shown.layers[1][0], entry(solid1Tile, 0));
}

class Bands : public ::testing::Test {
protected:
    // Margins 32 left and right, 16 top and bottom: canvas pixel (x, y) shows world pixel
    // (x - 32 + 160, y - 16 + 168), the camera being 16 * player + 8 below.
    void configure(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom)
    {
        view.left = left;
        view.right = right;
        view.top = top;
        view.bottom = bottom;
        view.width = left + right + 240;
        view.height = top + bottom + 160;
        const size_t pixels = size_t { view.width } * view.height;
        view.canvas = std::make_unique<uint32_t[]>(pixels);
        view.rawCanvas = std::make_unique<uint32_t[]>(pixels);
        view.spriteRow = std::make_unique<uint32_t[]>(view.width);
        view.occlusion = std::make_unique<uint8_t[]>(pixels);
        view.profile = &fireRed;
        resetExtendedView(view);
    }
    void frame() { extendedViewBeforeCapture(view, world.memory(), 1, world.video()); }
    uint32_t raw(uint32_t x, uint32_t y) const { return view.rawCanvas[y * view.width + x]; }
    uint32_t shown(uint32_t x, uint32_t y) const { return view.canvas[y * view.width + x]; }
    uint8_t occlusion(uint32_t x, uint32_t y) const { return view.occlusion[y * view.width + x]; }

    SyntheticOverworld world;
    ExtendedViewState view;
};

TEST_F(Bands, PixelsComeFromTheFrontMostOpaqueLayer)
{
    world.setLayoutBlock(1, 2, tree);
    world.setLayoutBlock(1, 3, tree);
    world.setLayoutBlock(2, 3, halfBottom);
    configure(32, 32, 16, 16);
    frame();
    ASSERT_TRUE(view.verdict.ok());

    // Top band, row 0: world y 152 is layout row 2; world x 128-143 is layout column 1 (the tree).
    EXPECT_EQ(raw(0, 0), colourOf(1, 2));
    EXPECT_EQ(occlusion(0, 0), occlusionOf(1, 1));
    EXPECT_EQ(raw(8, 0), colourOf(1, 2));
    EXPECT_EQ(raw(16, 0), colourOf(0, 1));
    EXPECT_EQ(occlusion(16, 0), occlusionOf(2, 2));
    // Rows 8-15 are the top halves of layout row 3: the tree at column 1 has colour 1 top right.
    EXPECT_EQ(raw(0, 8), colourOf(1, 2));
    EXPECT_EQ(raw(8, 8), colourOf(1, 1));
    // Left band, row 20: layout (2, 3) has only the left half of each tile on background 3.
    EXPECT_EQ(raw(16, 20), colourOf(2, 3));
    EXPECT_EQ(occlusion(16, 20), occlusionOf(3, 3));
    EXPECT_EQ(raw(20, 20), backdrop);
    EXPECT_EQ(occlusion(20, 20), 5);
    EXPECT_EQ(raw(24, 20), backdrop);
    EXPECT_EQ(raw(28, 20), colourOf(2, 3));
    // Right and bottom bands: ground.
    EXPECT_EQ(raw(300, 100), colourOf(0, 1));
    EXPECT_EQ(raw(100, 191), colourOf(0, 1));
    // The middle is not a band.
    EXPECT_EQ(raw(100, 100), 0u);
}

TEST_F(Bands, BeyondTheMapTheBorderOrTheNeighbourShows)
{
    configure(192, 0, 0, 0);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    // Canvas x 0 is world x -32: no neighbour, so the border (tree tops).
    EXPECT_EQ(raw(0, 50), colourOf(1, 2));
    EXPECT_EQ(occlusion(0, 50), occlusionOf(1, 1));
}

TEST_F(Bands, NeighbourSharingTheTilesetShowsItsBlocks)
{
    world.addWestNeighbour(true);
    configure(192, 0, 0, 0);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(0, 50), colourOf(3, 2));
    EXPECT_EQ(occlusion(0, 50), occlusionOf(2, 2));
}

TEST_F(Bands, NeighbourWithOtherTilesShowsBackdropThatHidesObjects)
{
    world.addWestNeighbour(false);
    configure(192, 0, 0, 0);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(0, 50), backdrop);
    EXPECT_EQ(occlusion(0, 50), 0);
}

TEST_F(Bands, FadeInOverTwelveFramesAndOutWhenGated)
{
    configure(16, 16, 0, 0);
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    ASSERT_EQ(view.bandLevel, 6u);
    const uint32_t colour = colourOf(0, 1);
    const uint32_t halved
        = ((colour & 0xFF) / 2) | (((colour >> 8) & 0xFF) / 2) << 8 | (((colour >> 16) & 0xFF) / 2) << 16;
    EXPECT_EQ(shown(0, 80), halved);
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    EXPECT_EQ(view.bandLevel, 12u);
    EXPECT_EQ(shown(0, 80), colour);

    world.put32(fireRed.mainState + 4, 0x8000001);
    frame();
    EXPECT_EQ(view.verdict.reason, notOverworldCallback);
    EXPECT_EQ(view.bandLevel, 11u);
    EXPECT_EQ(occlusion(0, 80), 0);
    EXPECT_EQ(raw(0, 80), colour); // the last good bands fade out from where they were
}

TEST_F(Bands, ObjectsHiddenByTheWindowLeaveNoOcclusion)
{
    world.io(0x000) = 0x0E40; // objects off
    configure(16, 16, 0, 0);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(0, 80), colourOf(0, 1));
    EXPECT_EQ(occlusion(0, 80), 0);
}

// Sprites in the game's sprite table: 64 records of 68 bytes, listed in order 0-63.
class ObjectBands : public Bands {
protected:
    static constexpr uint16_t objectTile = 5; // object tile 5 and the three after it: colour 7
    static constexpr uint32_t objectColour = 0x00ABCDEF;

    ObjectBands()
    {
        for (uint8_t i = 0; i < 64; ++i) {
            world.put8(fireRed.spriteOrder + i, i);
        }
        std::fill_n(world.vram() + 0x10000 + objectTile * 32, 4 * 32, uint8_t { 0x77 });
        world.renderer().normalPalette[256 + 2 * 16 + 7] = objectColour;
        configure(32, 32, 0, 0);
        view.gameWaiting = true;
    }

    // A 16x16 sprite whose top-left corner is at screen (x, y).
    void placeSprite(uint8_t number, int16_t x, int16_t y, unsigned priority, bool invisible)
    {
        const uint32_t at = fireRed.spriteTable + 68u * number;
        world.put16(at, static_cast<uint16_t>(0x0000 | (y & 0xFF)));
        world.put16(at + 2, static_cast<uint16_t>(0x4000 | (x & 0x1FF)));
        world.put16(at + 4, static_cast<uint16_t>(objectTile | priority << 10 | 2 << 12));
        world.put16(at + 32, static_cast<uint16_t>(x + 8));
        world.put16(at + 34, static_cast<uint16_t>(y + 8));
        world.put8(at + 40, static_cast<uint8_t>(-8));
        world.put8(at + 41, static_cast<uint8_t>(-8));
        world.put8(at + 62, static_cast<uint8_t>(0x03 | (invisible ? 0x04 : 0)));
    }

    // The sprite belongs to object event 0, which the game marked off screen.
    void ownByOffScreenObjectEvent(uint8_t number)
    {
        world.put8(fireRed.objectEvents, 0x01);
        world.put8(fireRed.objectEvents + 1, 0x40);
        world.put8(fireRed.objectEvents + fireRed.objectEventSpriteIdOffset, number);
    }
};

TEST_F(ObjectBands, SpriteTheGameCulledIsDrawnInTheBand)
{
    placeSprite(3, -24, 50, 1, true);
    ownByOffScreenObjectEvent(3);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(8, 50), objectColour);
    EXPECT_EQ(raw(23, 65), objectColour);
    EXPECT_EQ(raw(24, 50), colourOf(0, 1));
    EXPECT_EQ(occlusion(8, 50), occlusionOf(2, 2)); // objects never change the occlusion plane
}

TEST_F(ObjectBands, GroundInFrontOfALowerPriorityObjectHidesIt)
{
    placeSprite(3, -24, 50, 3, true);
    ownByOffScreenObjectEvent(3);
    frame();
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));
}

TEST_F(ObjectBands, HiddenSpriteThatNoRuleRevealsStaysHidden)
{
    placeSprite(3, -24, 50, 1, true); // no object event, no accepted callback
    frame();
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));
}

TEST_F(ObjectBands, OamThatDisagreesWithTheSpritesDrawsNoObjects)
{
    placeSprite(3, -24, 50, 1, true);
    ownByOffScreenObjectEvent(3);
    placeSprite(4, 100, 60, 1, false); // shown on screen, so OAM entry 0 must be its entry
    world.put8(fireRed.oamEntryCount, 1);
    frame();
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));

    world.oam(0) = 60;
    world.oam(1) = 0x4000 | 100;
    world.oam(2) = objectTile | 1 << 10 | 2 << 12;
    frame();
    EXPECT_EQ(raw(8, 50), objectColour);
}

TEST_F(ObjectBands, NoObjectsWhenTheGameDidNotWaitForTheVerticalBlank)
{
    placeSprite(3, -24, 50, 1, true);
    ownByOffScreenObjectEvent(3);
    view.gameWaiting = false;
    frame();
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));
}

constexpr uint32_t templateColour = 0x00123456;
constexpr uint32_t eventsAddress = 0x08170000;
constexpr uint32_t infoAddress = 0x08180000;
constexpr uint32_t oamAddress = 0x08181000;
constexpr uint32_t animationsAddress = 0x08182000;
constexpr uint32_t commandsAddress = 0x08183000;
constexpr uint32_t framesAddress = 0x08184000;
constexpr uint32_t pixelsAddress = 0x08185000;
constexpr uint32_t templateAddress = saveBlock + 0x8E0;
constexpr uint8_t graphicsId = 7;
constexpr uint8_t elevation = 3;
constexpr uint16_t flag = 0x20;

// A trainer at layout (1, 2), beyond the game's spawn area around the player at (10, 10): a 16x32
// graphics in hardware palette bank 2, drawn from its template with the first frame of its facing.
class TemplateBands : public ObjectBands {
protected:
    TemplateBands()
    {
        world.put32(fireRed.mapHeader + 4, eventsAddress);
        world.put8(eventsAddress, 1);
        world.put8(templateAddress, 1); // local id
        world.put8(templateAddress + 1, graphicsId);
        world.put16(templateAddress + 4, 1);
        world.put16(templateAddress + 6, 2);
        world.put8(templateAddress + 8, elevation);
        world.put16(templateAddress + 20, flag);
        world.put8(fireRed.movementInitialFacing + 0, 1);
        world.put8(fireRed.facingAnimation + 1, 2);
        world.put8(fireRed.elevationPriority + elevation, 1);
        world.put32(fireRed.graphicsInfoTable + 4 * graphicsId, infoAddress);
        world.put16(infoAddress + 2, 0x1103);
        world.put16(infoAddress + 8, 16);
        world.put16(infoAddress + 10, 32);
        world.put8(infoAddress + 12, 2);
        world.put32(infoAddress + 16, oamAddress);
        world.put32(infoAddress + 24, animationsAddress);
        world.put32(infoAddress + 28, framesAddress);
        world.put8(oamAddress + 1, 0x80); // tall
        world.put16(oamAddress + 2, 0x8000); // size 2: 16x32
        world.put32(animationsAddress + 4 * 2, commandsAddress);
        world.put32(commandsAddress, 1); // frame 1
        world.put32(framesAddress + 8, pixelsAddress);
        world.put16(framesAddress + 12, 256);
        for (uint32_t i = 0; i < 256; ++i) {
            world.put8(pixelsAddress + i, 0x99);
        }
        world.renderer().normalPalette[256 + 2 * 16 + 9] = templateColour;
        configure(32, 32, 48, 0);
        view.gameWaiting = true;
    }
};

TEST_F(TemplateBands, UnspawnedObjectIsDrawnFromItsTemplate)
{
    frame();
    ASSERT_TRUE(view.verdict.ok());
    // Screen x -32 to -17 and y -40 to -9: canvas columns 0-15, rows 8-39.
    EXPECT_EQ(raw(0, 8), templateColour);
    EXPECT_EQ(raw(15, 39), templateColour);
    EXPECT_EQ(raw(16, 8), colourOf(0, 1));
    EXPECT_EQ(raw(0, 40), colourOf(0, 1));
}

struct TemplateCase {
    const char* name;
    std::function<void(SyntheticOverworld&)> change;
};

class TemplateSkipped : public TemplateBands, public ::testing::WithParamInterface<TemplateCase> { };

TEST_P(TemplateSkipped, LeavesTheGroundVisible)
{
    GetParam().change(world);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(0, 8), colourOf(0, 1));
}

INSTANTIATE_TEST_SUITE_P(Rules, TemplateSkipped,
    ::testing::Values(
        TemplateCase {
            "FlagSet", [](auto& w) { w.put8(saveBlock + fireRed.saveFlags + flag / 8, 1 << (flag % 8)); } },
        TemplateCase { "AlreadySpawned",
            [](auto& w) {
                w.put8(fireRed.objectEvents + 36, 1);
                w.put8(fireRed.objectEvents + 36 + 8, 1);
            } },
        TemplateCase { "InsideTheSpawnArea", [](auto& w) { w.put16(templateAddress + 6, 3); } },
        TemplateCase { "HiddenMovement", [](auto& w) { w.put8(templateAddress + 9, 63); } },
        TemplateCase { "AnimationEnds", [](auto& w) { w.put32(commandsAddress, 0xFFFF); } },
        TemplateCase { "NoTemplates", [](auto& w) { w.put8(eventsAddress, 0); } }),
    [](const ::testing::TestParamInfo<TemplateCase>& info) { return info.param.name; });

TEST(ExtendedViewGameWaiting, InTheMainLoopOrInItsVerticalBlankWait)
{
    SyntheticOverworld world;
    const uint32_t wait = fireRed.mainLoopWait;
    world.put8(wait + 0x10, 5); // swi 5 (Thumb) at wait + 0x10
    world.put8(wait + 0x11, 0xDF);
    world.put8(wait + 0x20, 1); // swi 1: not a wait
    world.put8(wait + 0x21, 0xDF);
    const GameMemory memory = world.memory();
    EXPECT_TRUE(extendedViewGameWaiting(fireRed, { wait + 4, true, false, 0 }, memory));
    EXPECT_TRUE(extendedViewGameWaiting(fireRed, { wait + 47 + 8, false, false, 0 }, memory));
    EXPECT_FALSE(extendedViewGameWaiting(fireRed, { wait + 48 + 4, true, false, 0 }, memory));
    EXPECT_TRUE(extendedViewGameWaiting(fireRed, { 0x200, false, true, wait + 0x12 }, memory));
    EXPECT_FALSE(extendedViewGameWaiting(fireRed, { 0x200, false, true, wait + 0x22 }, memory));
    EXPECT_FALSE(extendedViewGameWaiting(fireRed, { 0x200, false, false, wait + 0x12 }, memory));
}

TEST(ExtendedViewProfiles, ChosenBySha1AndChecked)
{
    std::vector<uint8_t> rom(0xA20210);
    const uint32_t mask = fireRed.layerTypeMask;
    std::memcpy(&rom[0x352F08], &mask, sizeof mask);
    rom[0x352F16] = fireRed.layerTypeShift;
    EXPECT_EQ(chooseExtendedViewProfile(fireRed.sha1, rom.data(), rom.size()), &fireRed);
    EXPECT_EQ(chooseExtendedViewProfile(fireRed.sha1, rom.data(), rom.size() - 1), nullptr);
    EXPECT_EQ(chooseExtendedViewProfile("0000000000000000000000000000000000000000", rom.data(), rom.size()),
        nullptr);
    rom[0x352F16] = 28;
    EXPECT_EQ(chooseExtendedViewProfile(fireRed.sha1, rom.data(), rom.size()), nullptr);
    const ExtendedViewProfile& emerald = extendedViewProfiles()[2];
    EXPECT_EQ(chooseExtendedViewProfile(emerald.sha1, rom.data(), rom.size()), &emerald);
}

} // namespace
