// The extended view's gate, bands and objects on the synthetic FireRed overworld of ExtendedViewWorld.hpp.
#include "VeskCore/ExtendedViewBands.hpp"
#include "VeskCore/ExtendedViewState.hpp"
#include "VeskCore/tests/ExtendedViewWorld.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace veskcore;
using namespace veskcore::testworld;

// Checks the extended view from its gate to its finished pixels by changing one detail of a
// working synthetic overworld at a time. Gate tests call world.gate() and read the verdict and
// scene. Pixel tests go through the Bands fixture, where configure() allocates the view and
// frame() runs it over the world, leaving the verdict, both canvases and the occlusion plane to
// read. ObjectBands and TemplateBands build on that fixture, their constructors adding sprites and
// then an unspawned trainer to the same world. The tests at the end check the game-waiting test
// and the choice of profile directly, without drawing.
struct GateCase {
    const char* name;
    std::function<void(SyntheticOverworld&)> change;
    ExtendedViewStatus status;
    ExtendedViewReason reason;
};

class Gate : public ::testing::TestWithParam<GateCase> { };

// The untouched world passes the gate, as the Overworld case shows, so a refusal comes from what
// the case changed.
TEST_P(Gate, FirstFailingCheckDecides)
{
    SyntheticOverworld world;
    GetParam().change(world);
    const ExtendedViewVerdict verdict = world.gate();
    EXPECT_EQ(verdict.status, GetParam().status);
    EXPECT_EQ(verdict.reason, GetParam().reason);
}

// Both enums have an `ok`, so importing the statuses whole along with the reasons would make that
// name ambiguous. The two refusing statuses get short names here instead.
constexpr ExtendedViewStatus gated = ExtendedViewStatus::gated;
constexpr ExtendedViewStatus unstable = ExtendedViewStatus::unstable;
using enum ExtendedViewReason;

// Each entry makes a small edit to a fresh world and names the verdict it must give. Several come
// in pairs that mark the edge of a rule, such as a vertical count interrupt with and without a
// callback to serve it.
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
            // Turns on window 0, which the registers below make 160 of the 240 columns wide at
            // full height. It admits every layer inside, so the partial width is what gets
            // refused.
            w.io(0x000) |= 0x2000;
            w.io(0x040) = 0x00A0;
            w.io(0x044) = 0x00A0;
            w.io(0x048) = 0x3F;
        },
        unstable, windows },
    { "ObjectWindowAlone", [](auto& w) { w.io(0x000) |= 0x8000; }, unstable, windows },
    { "Window0CoversTheScreenAndWindow1IsEmpty",
        [](auto& w) {
            w.io(0x000) |= 0x6000;
            // Left 0 in the high byte and right 240 in the low byte; with bottom 160 below, window
            // 0 spans the whole screen.
            w.io(0x040) = 0x00F0;
            w.io(0x044) = 0x00A0;
            // Left and right are both 64, so window 1 is enabled but has no columns.
            w.io(0x042) = 0x4040;
            // Admits backgrounds 1 to 3 inside window 0, but neither objects nor colour effects.
            w.io(0x048) = 0x0E;
        },
        ExtendedViewStatus::ok, ExtendedViewReason::ok },
    { "AlphaBlendingBackground2", [](auto& w) { w.io(0x050) = 0x0044; }, unstable, alphaBlending },
    { "HBlankDma", [](auto& w) { w.io(0x0C6) = 0xA000; }, unstable, hblankDma },
    { "HBlankInterrupt", [](auto& w) { w.io(0x200) = 0x0002; }, unstable, scanlineInterrupt },
    { "VCountInterruptWithCallback",
        [](auto& w) {
            w.io(0x200) = 0x0004;
            // The interrupt matters only when the game has a routine for it; the next case leaves
            // this pointer null and passes.
            w.put32(fireRed.mainState + 20, 0x8000001);
        },
        unstable, scanlineInterrupt },
    { "VCountInterruptWithoutCallback", [](auto& w) { w.io(0x200) = 0x0004; }, ExtendedViewStatus::ok,
        ExtendedViewReason::ok },
    { "ManyColourBackground", [](auto& w) { w.io(0x00C) |= 0x80; }, unstable, backgroundControl },
    { "MosaicBackground",
        [](auto& w) {
            w.io(0x00E) |= 0x40;
            // The mosaic bit has no visible effect at size 0. A horizontal value of 1 makes blocks
            // two pixels wide, so the bit counts.
            w.io(0x04C) = 0x0001;
        },
        unstable, backgroundControl },
    { "CharacterBaseFrom0x8000", [](auto& w) { w.io(0x00A) |= 0x08; }, unstable, backgroundControl },
    { "LargeScreen", [](auto& w) { w.io(0x00A) |= 0x4000; }, unstable, backgroundControl },
    { "ScrollDisagrees", [](auto& w) { w.io(0x018) = 1; }, unstable, scroll },
    { "BackupSizeDisagrees", [](auto& w) { w.put32(fireRed.backupMapRecord, 36); }, unstable, mapData },
    { "UnreadableTileset", [](auto& w) { w.put32(layoutAddress + 16, 0x0A000000); }, unstable, mapData },
    // Where several checks fail, the earlier one in the gate's order names the reason.
    { "CallbackBeforeSaveBlock",
        [](auto& w) {
            // The save block pointer below is wrong as well, and on its own would give
            // unreadableRecord with the unstable status.
            w.put32(fireRed.mainState + 4, 0x8000001);
            w.put32(fireRed.saveBlockPointer, saveBlock + 2);
        },
        gated, notOverworldCallback },
    { "ScanlineInterruptBeforeBackgroundControl",
        [](auto& w) {
            w.io(0x200) = 0x0002;
            w.io(0x00C) |= 0x80;
        },
        unstable, scanlineInterrupt },
    { "FiveBlocksDisagree",
        [](auto& w) {
            // Five blocks are the first count refused; the test with four passes. The index is
            // backup row 12, column 10: 12 * 35 + 10 = 430. put16 changes the backup map alone, so
            // the hardware tile maps still show ground there, whereas setLayoutBlock would keep
            // the two in step.
            for (int i = 0; i < 5; ++i) {
                w.put16(fireRed.backupMapBlocks + 2 * ((7 + 5) * 35 + 7 + 3 + i), tree);
            }
        },
        unstable, tileMapsDisagree },
};

// Test names come from the case names, which must therefore be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Checks, Gate, ::testing::ValuesIn(gateCases),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

TEST(ExtendedViewGate, NoProfileAndNothingCapturedComeFirst)
{
    SyntheticOverworld world;
    BandScene scene;
    // A missing profile gives the unsupported status, not one of the two refusals that depend on
    // the game's current state.
    EXPECT_EQ(runExtendedViewGate(nullptr, world.memory(), 1, world.video(), scene).reason, noProfile);
    EXPECT_EQ(runExtendedViewGate(nullptr, world.memory(), 1, world.video(), scene).status,
        ExtendedViewStatus::unsupported);
    // The profile and the world are both good here, so the 0 passed as the third argument is what
    // causes the refusal.
    EXPECT_EQ(runExtendedViewGate(&fireRed, world.memory(), 0, world.video(), scene).reason, nothingCaptured);
}

TEST(ExtendedViewGate, ExcludedLayoutsAreGatedOnlyWhenTheProfileNamesAny)
{
    SyntheticOverworld world; // its layout id is 1
    ExtendedViewProfile profile = fireRed;
    profile.excludedLayouts = { 0x169, 1 };
    EXPECT_EQ(world.gate(&profile).reason, excludedLayout);
    EXPECT_EQ(world.gate(&profile).status, gated);
    // A list that starts with 0 excludes nothing, even though the world's own layout id follows
    // it.
    profile.excludedLayouts = { 0, 1 };
    EXPECT_TRUE(world.gate(&profile).ok());
}

TEST(ExtendedViewMap, OnlyTheEntry0x3FFItselfIsABorderBlock)
{
    SyntheticOverworld world;
    // The low ten bits are the metatile and the top four the elevation, so 0x13FF and 0x3FF name
    // the same metatile. Only an entry equal to 0x3FF as a whole means that the border should be
    // shown.
    world.setLayoutBlock(0, 0, 0x13FF); // metatile 0x3FF at elevation 1
    world.setLayoutBlock(1, 0, 0x3FF);
    // gate() is what fills the scene, so it has to run after the blocks are changed and before
    // scene() is read.
    ASSERT_TRUE(world.gate().ok());
    EXPECT_EQ(world.scene().map.metatileAt(7, 7), 0x3FF);
    EXPECT_EQ(world.scene().map.metatileAt(8, 7), tree); // the border
}

TEST(ExtendedViewGate, FourDisagreeingBlocksAreCountedAndTakenFromTheHardware)
{
    SyntheticOverworld world;
    for (int i = 0; i < 4; ++i) {
        world.put16(fireRed.backupMapBlocks + 2 * ((7 + 5) * 35 + 7 + 3 + i), tree);
    }
    ASSERT_TRUE(world.gate().ok());
    // Up to four disagreeing blocks are tolerated, but they are still counted.
    EXPECT_EQ(world.scene().mismatchCount, 4u);
    // Backup block (10, 12) now claims a tree, but the hardware still shows ground there.
    const BlockTiles shown = world.scene().blockAt(10, 12, world.video().vram);
    // Layer index 1 is background 2, where ground puts its tiles. A tree would have left
    // transparent tile 0 there.
    EXPECT_EQ(shown.layers[1][0], entry(solid1Tile, 0));
}

class Bands : public ::testing::Test {
protected:
    // Margins 32 left and right, 16 top and bottom: canvas pixel (x, y) shows world pixel
    // (x - 32 + 160, y - 16 + 168), the camera being 16 * player + 8 below.
    void configure(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom)
    {
        // Allocates new buffers and resets the view, so calling it again starts over.
        // TemplateBands therefore sets gameWaiting again afterwards.
        allocateView(view, left, right, top, bottom);
    }
    // Memory and video are fetched anew on each call, so edits made to the world between two
    // frames take effect in the second.
    void frame() { extendedViewBeforeCapture(view, world.memory(), 1, world.video()); }
    // The bands at full strength, before fading; shown() gives them after the fade level is
    // applied. Neither accessor checks its coordinates against the canvas size.
    uint32_t raw(uint32_t x, uint32_t y) const { return view.rawCanvas[y * view.width + x]; }
    uint32_t shown(uint32_t x, uint32_t y) const { return view.canvas[y * view.width + x]; }
    uint8_t occlusion(uint32_t x, uint32_t y) const { return view.occlusion[y * view.width + x]; }

    SyntheticOverworld world;
    ExtendedViewState view;
};

TEST_F(Bands, PixelsComeFromTheFrontMostOpaqueLayer)
{
    // These blocks become backup columns 8 and 9, left of the hardware grid that starts at column
    // 10. writeHardwareBlock skips them, so their band pixels have to come from the map data.
    world.setLayoutBlock(1, 2, tree);
    world.setLayoutBlock(1, 3, tree);
    world.setLayoutBlock(2, 3, halfBottom);
    configure(32, 32, 16, 16);
    frame();
    ASSERT_TRUE(view.verdict.ok());

    // Top band, row 0: world y 152 is layout row 2; world x 128-143 is layout column 1 (the tree).
    EXPECT_EQ(raw(0, 0), colourOf(1, 2));
    // Background 1 at priority 1 gives 0x12: priority plus one in the low half, background number
    // in the high half.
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
    // The open backdrop counts as priority 4, so 4 + 1 = 5 with background number 0. That is
    // behind every background priority, so it differs from the value 0 that hides objects.
    EXPECT_EQ(occlusion(20, 20), 5);
    EXPECT_EQ(raw(24, 20), backdrop);
    // The right-hand quarter is mirrored, so its columns 24 to 27 are transparent and 28 to 31
    // opaque.
    EXPECT_EQ(raw(28, 20), colourOf(2, 3));
    // Right and bottom bands: ground.
    EXPECT_EQ(raw(300, 100), colourOf(0, 1));
    EXPECT_EQ(raw(100, 191), colourOf(0, 1));
    // The middle is not a band.
    EXPECT_EQ(raw(100, 100), 0u);
}

struct BeyondTheMapCase {
    const char* name;
    std::function<void(SyntheticOverworld&)> neighbour;
    uint32_t colour;
    uint8_t occlusion;
};

class BeyondTheMap : public Bands, public ::testing::WithParamInterface<BeyondTheMapCase> { };

// Canvas x 0 is world x -32, past the backup map's west edge.
TEST_P(BeyondTheMap, ShowsTheNeighbourOrTheBorder)
{
    GetParam().neighbour(world);
    // With 192 pixels on the left, canvas x 0 is in block -2, which is layout column -9. The
    // neighbour is 10 blocks wide and ends at column -1, so this is its column 1.
    configure(192, 0, 0, 0);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(0, 50), GetParam().colour);
    EXPECT_EQ(occlusion(0, 50), GetParam().occlusion);
}

// A neighbour's blocks are drawn only if it shares the current secondary tileset. Otherwise its
// area is backdrop with occlusion 0, unlike the 5 that a see-through spot in the current map gets.
INSTANTIATE_TEST_SUITE_P(Cases, BeyondTheMap,
    ::testing::Values(
        BeyondTheMapCase { "NoNeighbourShowsTheBorder", [](auto&) {}, colourOf(1, 2), occlusionOf(1, 1) },
        BeyondTheMapCase { "NeighbourSharingTheTilesetShowsItsBlocks",
            [](auto& w) { w.addWestNeighbour(true); }, colourOf(3, 2), occlusionOf(2, 2) },
        BeyondTheMapCase { "NeighbourWithOtherTilesShowsBackdropThatHidesObjects",
            [](auto& w) { w.addWestNeighbour(false); }, backdrop, 0 }),
    [](const ::testing::TestParamInfo<BeyondTheMapCase>& info) { return info.param.name; });

TEST_F(Bands, FadeInOverTwelveFramesAndOutWhenGated)
{
    configure(16, 16, 0, 0);
    // The level rises by one per good frame, so six frames reach 6 of 12, half strength.
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    ASSERT_EQ(view.bandLevel, 6u);
    const uint32_t colour = colourOf(0, 1);
    // Halved channel by channel so that the low bit of one channel can't move into the next:
    // 0x8084C1 becomes 0x404260.
    const uint32_t halved
        = ((colour & 0xFF) / 2) | (((colour >> 8) & 0xFF) / 2) << 8 | (((colour >> 16) & 0xFF) / 2) << 16;
    EXPECT_EQ(shown(0, 80), halved);
    // Ten more frames would make 16, but the level stops at 12.
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    EXPECT_EQ(view.bandLevel, 12u);
    EXPECT_EQ(shown(0, 80), colour);

    world.put32(fireRed.mainState + 4, 0x8000001);
    // One refused frame lowers the level by one step instead of clearing the bands, while the
    // occlusion plane drops to 0 at once.
    frame();
    EXPECT_EQ(view.verdict.reason, notOverworldCallback);
    EXPECT_EQ(view.bandLevel, 11u);
    EXPECT_EQ(occlusion(0, 80), 0);
    EXPECT_EQ(raw(0, 80), colour); // the last good bands fade out from where they were
}

TEST_F(Bands, ObjectsHiddenByTheWindowLeaveNoOcclusion)
{
    // The usual 0x1E40 without the object bit. The ground is still drawn, but its occlusion is 0
    // instead of background 2's usual value.
    world.io(0x000) = 0x0E40; // objects off
    configure(16, 16, 0, 0);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(0, 80), colourOf(0, 1));
    EXPECT_EQ(occlusion(0, 80), 0);
}

class ObjectBands : public Bands {
protected:
    // The Bands members are built first, so the world is complete before sprites are added. With
    // no top margin, canvas x is screen x + 32 and canvas y equals screen y.
    ObjectBands()
    {
        world.prepareSprites();
        configure(32, 32, 0, 0);
        // Objects are drawn only if the game was waiting for the vertical blank; without this the
        // bands would show ground alone.
        view.gameWaiting = true;
    }
};

TEST_F(ObjectBands, SpriteTheGameCulledIsDrawnInTheBand)
{
    // Screen x -24 to -9 becomes canvas columns 8 to 23, and the rows are 50 to 65. The sprite is
    // flagged invisible, and its off-screen object event is what allows it to be shown.
    world.placeSprite(3, -24, 50, 1, true);
    world.ownByOffScreenObjectEvent(3);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(8, 50), objectColour);
    EXPECT_EQ(raw(23, 65), objectColour);
    EXPECT_EQ(raw(24, 50), colourOf(0, 1));
    EXPECT_EQ(occlusion(8, 50), occlusionOf(2, 2)); // objects never change the occlusion plane
}

TEST_F(ObjectBands, GroundInFrontOfALowerPriorityObjectHidesIt)
{
    // Ground is on background 2 at priority 2, in front of an object at priority 3.
    world.placeSprite(3, -24, 50, 3, true);
    world.ownByOffScreenObjectEvent(3);
    frame();
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));
}

TEST_F(ObjectBands, HiddenSpriteThatNoRuleRevealsStaysHidden)
{
    world.placeSprite(3, -24, 50, 1, true); // no object event, no accepted callback
    frame();
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));
}

TEST_F(ObjectBands, OamThatDisagreesWithTheSpritesDrawsNoObjects)
{
    world.placeSprite(3, -24, 50, 1, true);
    world.ownByOffScreenObjectEvent(3);
    world.placeSprite(4, 100, 60, 1, false); // shown on screen, so OAM entry 0 must be its entry
    // OAM is said to hold one entry, but entry 0 is still zero and doesn't match sprite 4. That
    // one disagreement also keeps sprite 3 out of the band.
    world.put8(fireRed.oamEntryCount, 1);
    frame();
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));

    // These three words repeat what placeSprite stored for sprite 4: y 60, size 16x16 at x 100,
    // then tile, priority 1 and palette bank 2. Once they match, sprite 3 appears.
    world.oam(0) = 60;
    world.oam(1) = 0x4000 | 100;
    world.oam(2) = objectTile | 1 << 10 | 2 << 12;
    frame();
    EXPECT_EQ(raw(8, 50), objectColour);
}

TEST_F(ObjectBands, NoObjectsWhenTheGameDidNotWaitForTheVerticalBlank)
{
    world.placeSprite(3, -24, 50, 1, true);
    world.ownByOffScreenObjectEvent(3);
    view.gameWaiting = false;
    frame();
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));
}

struct SpriteCase {
    const char* name;
    uint16_t attribute0Bits; // added to the sprite's first OAM attribute
    uint16_t dispcnt;
};

class SpriteKeptOutOfTheBands : public ObjectBands, public ::testing::WithParamInterface<SpriteCase> { };

TEST_P(SpriteKeptOutOfTheBands, LeavesTheGroundVisible)
{
    world.placeSprite(3, -24, 50, 1, true);
    world.ownByOffScreenObjectEvent(3);
    // A sprite record takes 68 bytes and starts with its OAM attributes, so this is the address of
    // sprite 3's first attribute.
    const uint32_t attributes = fireRed.spriteTable + 68u * 3;
    // Replaces the attribute placeSprite wrote, so y has to be put in again along with the bits
    // under test.
    world.put16(attributes, static_cast<uint16_t>((50 & 0xFF) | GetParam().attribute0Bits));
    world.io(0x000) = GetParam().dispcnt;
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(8, 50), colourOf(0, 1));
}

// The first three cases keep the world's normal display control and change the sprite. The last
// keeps the sprite and clears the bit for one-dimensional object tiles.
INSTANTIATE_TEST_SUITE_P(Cases, SpriteKeptOutOfTheBands,
    ::testing::Values(SpriteCase { "Affine", 0x0100, 0x1E40 }, SpriteCase { "ManyColours", 0x2000, 0x1E40 },
        SpriteCase { "ObjectWindow", 0x0800, 0x1E40 }, SpriteCase { "TwoDimensionalTiles", 0, 0x1E00 }),
    [](const ::testing::TestParamInfo<SpriteCase>& info) { return info.param.name; });

struct BlendCase {
    const char* name;
    uint16_t bldcnt;
    uint8_t eva, evb, evy;
    uint16_t attribute0Bits;
    uint32_t expected; // the object's colour 0xABCDEF over ground 0x8084C1 of background 2
};

class ObjectBlending : public ObjectBands, public ::testing::WithParamInterface<BlendCase> { };

TEST_P(ObjectBlending, FollowsTheBlendRegisters)
{
    world.placeSprite(3, -24, 50, 1, true);
    world.ownByOffScreenObjectEvent(3);
    world.put16(fireRed.spriteTable + 68u * 3, static_cast<uint16_t>(50 | GetParam().attribute0Bits));
    // The blend mode and targets go in through the register array, but the three weights are set
    // in the renderer's own fields.
    world.io(0x050) = GetParam().bldcnt;
    world.renderer().blda = GetParam().eva;
    world.renderer().bldb = GetParam().evb;
    world.renderer().bldy = GetParam().evy;
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(8, 50), GetParam().expected);
}

// Worked on the red channel, 0xAB = 171, at weight 8: blending with ground's 128 gives 299 / 2 =
// 149 = 0x95, darkening gives 171 - 85 = 86 = 0x56, and brightening gives 171 + 42 = 213 = 0xD5.
// In 0x20C0 objects are no first target, so the opaque object stays as it is while the
// semi-transparent one is still affected.
INSTANTIATE_TEST_SUITE_P(Cases, ObjectBlending,
    ::testing::Values(
        // Objects first target in mode 1, background 2 second target: per channel (8 * object + 8 * ground)
        // / 16.
        BlendCase { "AlphaOverSecondTarget", 0x0450, 8, 8, 0, 0, 0x0095A8D8 },
        BlendCase { "SixteenAndZeroIsNoBlend", 0x0450, 16, 0, 0, 0, objectColour },
        // A semi-transparent object over a layer that is no second target takes the brightness effect.
        BlendCase { "SemiTransparentDarkened", 0x20C0, 0, 0, 8, 0x0400, 0x00566778 },
        BlendCase { "SemiTransparentBrightened", 0x2080, 0, 0, 8, 0x0400, 0x00D5E6F7 },
        BlendCase { "OpaqueObjectUnblended", 0x20C0, 0, 0, 8, 0, objectColour }),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return info.param.name; });

TEST_F(ObjectBands, OfTwoPiecesOfEqualPriorityTheEarlierInTheListShows)
{
    constexpr uint32_t otherColour = 0x00FEDCBA;
    // Object palettes follow the 256 background colours. Bank 3 gets its own colour 7, the index
    // that fills the object tiles, so the two sprites can be told apart.
    world.renderer().normalPalette[256 + 3 * 16 + 7] = otherColour;
    world.placeSprite(3, -24, 50, 1, true);
    world.placeSprite(4, -20, 54, 1, true);
    world.put16(fireRed.spriteTable + 68u * 4 + 4, static_cast<uint16_t>(objectTile | 1 << 10 | 3 << 12));
    // The order list from prepareSprites still names sprite 3 before sprite 4, so sprite 4 can win
    // only through its lower subpriority.
    world.put8(fireRed.spriteTable + 68u * 3 + 67, 9); // subpriority: sprite 4 (0) sorts first
    world.ownByOffScreenObjectEvent(3);
    // Object event records are 36 bytes apart, so this is the second one. Sprite 4 is flagged
    // invisible and needs an off-screen event of its own to be drawn.
    world.put8(fireRed.objectEvents + 36, 0x01); // a second off-screen event owns sprite 4
    world.put8(fireRed.objectEvents + 37, 0x40);
    world.put8(fireRed.objectEvents + 36 + fireRed.objectEventSpriteIdOffset, 4);
    frame();
    EXPECT_EQ(raw(8, 50), objectColour); // only sprite 3 covers it
    // Canvas (14, 60) is screen (-18, 60), inside both the square from (-24, 50) and the one from
    // (-20, 54).
    EXPECT_EQ(raw(14, 60), otherColour); // both cover it: sprite 4 is earlier
}

class TemplateBands : public ObjectBands {
protected:
    // ObjectBands has already prepared the sprites and a smaller view. This replaces the view with
    // one that has 48 rows on top, enough for the whole 32-row trainer.
    TemplateBands()
    {
        world.addUnspawnedTrainer();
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

TEST_F(TemplateBands, CloneIsDrawnFromItsTargetAtItsOwnPlaceUntilTheTargetIsSpawned)
{
    // The target: local id 1 of map group 3, number 4, a copy of the trainer standing elsewhere.
    constexpr uint32_t groupList = 0x08190000, header = 0x08190100, events = 0x08190200, targets = 0x08190300;
    // The record must be copied before the clone's fields are written below, because the clone
    // reuses this same template.
    const uint8_t* trainer = world.memory().record(templateAddress, 24);
    for (uint32_t i = 0; i < 24; ++i) {
        world.put8(targets + i, trainer[i]);
    }
    // Puts the target at (15, 15), so a trainer drawn at the usual place proves that the clone's
    // own position was used.
    world.put16(targets + 4, 15);
    world.put16(targets + 6, 15);
    // The path to the target: group 3 in the group table, map 4 in that group's list, the map's
    // header, its events, and finally the template list.
    world.put32(fireRed.mapGroupTable + 4 * 3, groupList);
    world.put32(groupList + 4 * 4, header);
    world.put32(header + 4, events);
    world.put8(events, 1);
    world.put32(events + 4, targets);
    // The clone keeps its own position and flag; its own graphics and elevation bytes mean nothing.
    world.put8(templateAddress + 1, 0);
    // The value 255 marks the template as a clone. Its other fields then name the target: local id
    // at 8, map number at 12 and map group at 14.
    world.put8(templateAddress + 2, 255);
    world.put8(templateAddress + 8, 1);
    world.put8(templateAddress + 12, 4);
    world.put8(templateAddress + 14, 3);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(0, 8), templateColour);

    // Local id, map number and group all match the target here, and a live copy of the target
    // removes the clone.
    world.put8(fireRed.objectEvents + 36, 1); // the target spawned in its own map
    world.put8(fireRed.objectEvents + 36 + 8, 1);
    world.put8(fireRed.objectEvents + 36 + 9, 4);
    world.put8(fireRed.objectEvents + 36 + 10, 3);
    frame();
    EXPECT_EQ(raw(0, 8), colourOf(0, 1));
}

struct TemplateCase {
    const char* name;
    std::function<void(SyntheticOverworld&)> change;
};

class TemplateSkipped : public TemplateBands, public ::testing::WithParamInterface<TemplateCase> { };

TEST_P(TemplateSkipped, LeavesTheGroundVisible)
{
    // The trainer would be drawn at canvas (0, 8) without this change, as the template test above
    // shows.
    GetParam().change(world);
    frame();
    ASSERT_TRUE(view.verdict.ok());
    EXPECT_EQ(raw(0, 8), colourOf(0, 1));
}

INSTANTIATE_TEST_SUITE_P(Rules, TemplateSkipped,
    ::testing::Values(TemplateCase { "FlagSet",
                          [](auto& w) {
                              // Flags are packed eight to a byte: flag 0x20 = 32 is bit 0 of byte
                              // 4.
                              w.put8(saveBlock + fireRed.saveFlags + trainerFlag / 8, 1 << (trainerFlag % 8));
                          } },
        TemplateCase { "AlreadySpawned",
            [](auto& w) {
                // An active event with the trainer's local id 1. Its map number and group stay
                // zero, as they are for the current map.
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
    // The program counter runs 4 bytes ahead in Thumb code and 8 in ARM code, so this one stands
    // for the very start of the wait loop.
    EXPECT_TRUE(extendedViewGameWaiting(fireRed, { wait + 4, true, false, 0 }, memory));
    // With the 8 taken off this is byte 47, the last one counted as part of the loop; byte 48 in
    // the next check is already outside.
    EXPECT_TRUE(extendedViewGameWaiting(fireRed, { wait + 47 + 8, false, false, 0 }, memory));
    EXPECT_FALSE(extendedViewGameWaiting(fireRed, { wait + 48 + 4, true, false, 0 }, memory));
    // The counter is away from the loop here, so the return address decides. It points just past a
    // two-byte swi: 0x12 leads back to swi 5 at 0x10, and 0x22 to swi 1 at 0x20.
    EXPECT_TRUE(extendedViewGameWaiting(fireRed, { 0x200, false, true, wait + 0x12 }, memory));
    EXPECT_FALSE(extendedViewGameWaiting(fireRed, { 0x200, false, true, wait + 0x22 }, memory));
    EXPECT_FALSE(extendedViewGameWaiting(fireRed, { 0x200, false, false, wait + 0x12 }, memory));
}

TEST(ExtendedViewProfiles, ChosenBySha1AndChecked)
{
    // Exactly the smallest size the profile accepts: the same data one byte shorter is refused.
    std::vector<uint8_t> rom(0xA20210);
    // A matching hash isn't enough. The mask and shift in the ROM's own code must also agree with
    // the profile.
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
    // This profile accepts the ROM whose shift FireRed's profile has just refused, so that check
    // belongs to the individual profile.
    EXPECT_EQ(chooseExtendedViewProfile(emerald.sha1, rom.data(), rom.size()), &emerald);
}

TEST(ExtendedViewProfiles, HackBeyond16MiBNeedsItsExtendedDrawingCode)
{
    const ExtendedViewProfile& radicalRed = extendedViewProfiles()[3];
    // The drawing table written below is five words from 0x100052C, so it ends exactly at this
    // size.
    std::vector<uint8_t> rom(0x1000540);
    const auto putWord
        = [&](size_t offset, uint32_t value) { std::memcpy(&rom[offset], &value, sizeof value); };
    putWord(0x352F08, radicalRed.layerTypeMask);
    rom[0x352F16] = radicalRed.layerTypeShift;
    // A pointer to the table: address 0x0900052C less the ROM base 0x08000000 is offset 0x100052C.
    putWord(0x10004C8, 0x0900052C);
    for (size_t i = 0; i < 5; ++i) {
        // Five routine addresses 0x40 apart, from 0x09000401 to 0x09000501, each odd because it
        // points to Thumb code.
        putWord(0x100052C + 4 * i, 0x09000401 + 0x40 * static_cast<uint32_t>(i));
    }
    EXPECT_EQ(chooseExtendedViewProfile(radicalRed.sha1, rom.data(), rom.size()), &radicalRed);
    // Clearing just the fifth entry is enough to have the ROM refused, so the table is checked to
    // its end.
    putWord(0x100052C + 4 * 4, 0);
    EXPECT_EQ(chooseExtendedViewProfile(radicalRed.sha1, rom.data(), rom.size()), nullptr);
    EXPECT_EQ(chooseExtendedViewProfile(radicalRed.sha1, rom.data(), 0x1000540 - 1), nullptr);
}

} // namespace
