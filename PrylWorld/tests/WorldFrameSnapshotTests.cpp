/*
 * Checks the arithmetic that places a game frame on the picture, the rules that decide whether the
 * overworld shows, and the test for a common character palette. The snapshot is a plain record:
 * each test fills in a few fields, then reads a position from it or hands it to
 * OverworldVisibility::decide. The visibility cases depend on the order in which decide asks its
 * questions, so a new reason needs a place in that order.
 */
#include "PrylWorld/world/OverworldVisibility.hpp"
#include "PrylWorld/world/WorldConfiguration.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylworld {
namespace {

// Camera, pan and verified origin keep their defaults, so positions from this snapshot depend on
// the player's tile alone.
WorldFrameSnapshot standing(std::int64_t playerX, std::int64_t playerY)
{
    WorldFrameSnapshot snapshot;
    snapshot.playerX = playerX;
    snapshot.playerY = playerY;
    return snapshot;
}

TEST(WorldFrameSnapshotTest, DefaultsSayNothingIsThere)
{
    const WorldFrameSnapshot snapshot;
    // 255 means that no start menu is open; 0 cannot mean that, because it is a window id that
    // counts as an open menu.
    EXPECT_EQ(snapshot.startMenuWindowId, 255);
    EXPECT_FALSE(snapshot.verifiedPresentationOrigin);
    EXPECT_TRUE(snapshot.playerPalette.empty());
    EXPECT_FALSE(snapshot.hardwareTint);
    EXPECT_EQ(OverworldVisibility::decide(snapshot),
        OverworldVisibility::Verdict(OverworldVisibility::Hidden { "no save block" }));
}

TEST(WorldFrameSnapshotTest, OriginFollowsPlayerCameraAndPan)
{
    struct Case {
        const char* what;
        std::function<void(WorldFrameSnapshot&)> change;
        std::int64_t originX, originY;
    };
    // At rest the origin is minus 16 times the player's tile, with 8 more taken off vertically:
    // tile (10, 5) gives (-160, -88). A camera offset is subtracted and a whole tile added in its
    // direction, so +4 moves x by -4 + 16 to -148 and -4 moves it to -172. Pans are subtracted.
    const std::vector<Case> cases {
        { "at rest", [](WorldFrameSnapshot&) {}, -160, -88 },
        { "camera +4",
            [](WorldFrameSnapshot& s) {
                s.cameraX = 4;
                s.cameraY = 4;
            },
            -160 - 4 + 16, -80 - 4 + 16 - 8 },
        { "camera -4",
            [](WorldFrameSnapshot& s) {
                s.cameraX = -4;
                s.cameraY = -4;
            },
            -160 + 4 - 16, -80 + 4 - 16 - 8 },
        { "pan",
            [](WorldFrameSnapshot& s) {
                s.panH = 3;
                s.panV = -5;
            },
            -163, -83 },
        { "verified",
            [](WorldFrameSnapshot& s) {
                // A verified origin replaces the whole calculation, so the camera and pan set
                // after it must leave (3, 7) untouched.
                s.verifiedPresentationOrigin = PicturePoint { 3, 7 };
                s.cameraX = 9;
                s.panV = 2;
            },
            3, 7 },
    };
    for (const auto& [what, change, originX, originY] : cases) {
        WorldFrameSnapshot snapshot = standing(10, 5);
        change(snapshot);
        EXPECT_EQ(snapshot.originX(), originX) << what;
        EXPECT_EQ(snapshot.originY(), originY) << what;
    }
}

TEST(WorldFrameSnapshotTest, ScreenPositionOfTheOwnTileIsTheCentreSprite)
{
    const WorldFrameSnapshot snapshot = standing(10, 5);
    // Grid coordinates are 7 more than map tiles, so the player on tile (10, 5) stands on grid
    // (17, 12). x is 17 * 16 - 160 = 112; y is 12 * 16 - 88 = 104, less 16 because the sprite's
    // top lies one tile above its feet, which gives 88.
    EXPECT_EQ(snapshot.screenPosition(17, 12), (PicturePoint { 112, 88 }));
    EXPECT_EQ(snapshot.screenPosition(18, 11), (PicturePoint { 128, 72 }));
    const WorldFrameSnapshot elsewhere = standing(-3, 40);
    EXPECT_EQ(elsewhere.screenPosition(4, 47), (PicturePoint { 112, 88 }));
    EXPECT_EQ(WorldFrameSnapshot::sign16(7), 16);
    EXPECT_EQ(WorldFrameSnapshot::sign16(0), 0);
    EXPECT_EQ(WorldFrameSnapshot::sign16(-1), -16);
}

TEST(OverworldVisibilityTest, FirstReasonThatAppliesWins)
{
    using Change = std::function<void(WorldFrameSnapshot&)>;
    // The least a snapshot needs to be visible; the flags left at their defaults hide nothing.
    const auto visible = [](WorldFrameSnapshot& s) {
        s.saveBlockValid = true;
        s.isOverworld = true;
        s.playerPalette = std::vector<std::uint32_t>(16, 0xFF000000);
    };
    struct Case {
        Change change;
        const char* reason; // empty: visible
    };
    // Each hidden case but the last also sets the condition that comes next in the order, so
    // swapping two checks in decide makes a case fail. For example, a starting battle is reported
    // before a running one.
    const std::vector<Case> cases {
        { [](WorldFrameSnapshot& s) {
             s.saveBlockValid = false;
             s.isOverworld = false;
         },
            "no save block" },
        { [](WorldFrameSnapshot& s) {
             s.isOverworld = false;
             s.inBattle = true;
         },
            "not the overworld" },
        { [](WorldFrameSnapshot& s) {
             s.inBattle = true;
             s.battleStarting = true;
         },
            "battle starting" },
        { [](WorldFrameSnapshot& s) {
             s.inBattle = true;
             s.hideTaskActive = true;
         },
            "in battle" },
        { [](WorldFrameSnapshot& s) {
             s.hideTaskActive = true;
             s.helpScreenOpen = true;
         },
            "full-screen task" },
        { [](WorldFrameSnapshot& s) {
             s.helpScreenOpen = true;
             s.saveFailedScreen = true;
         },
            "help screen" },
        { [](WorldFrameSnapshot& s) {
             s.saveFailedScreen = true;
             s.questLogPlaying = true;
         },
            "save failed screen" },
        { [](WorldFrameSnapshot& s) {
             s.questLogPlaying = true;
             s.onIsolatedMap = true;
         },
            "quest log replay" },
        { [](WorldFrameSnapshot& s) {
             s.onIsolatedMap = true;
             s.spritesDisabled = true;
         },
            "isolated map" },
        { [](WorldFrameSnapshot& s) {
             s.spritesDisabled = true;
             s.playerPalette.clear();
         },
            "sprites off" },
        { [](WorldFrameSnapshot& s) { s.playerPalette.clear(); }, "no palette" },
        { [](WorldFrameSnapshot& s) {
             // Locked controls and an open message box do not hide the overworld.
             s.fieldControlsLocked = true;
             s.messageBoxType = 2;
         },
            "" },
        { [](WorldFrameSnapshot&) {}, "" },
    };
    for (const auto& [change, reason] : cases) {
        WorldFrameSnapshot snapshot;
        visible(snapshot);
        change(snapshot);
        const auto verdict = OverworldVisibility::decide(snapshot);
        if (*reason == 0)
            EXPECT_TRUE(std::holds_alternative<OverworldVisibility::Visible>(verdict));
        else
            EXPECT_EQ(verdict, OverworldVisibility::Verdict(OverworldVisibility::Hidden { reason }))
                << reason;
    }
}

TEST(WorldConfigurationTest, CharactersSharePaletteCountsDistinctAddresses)
{
    using Art = WorldConfiguration::PlayerArt;
    const auto art = [](std::vector<std::uint32_t> palettes) {
        Art result { Art::Table { Art::Table::Direct { 0x08001000 } }, {}, false, std::nullopt,
            std::nullopt };
        // Each character needs its own key, because emplace leaves an existing entry alone and
        // would drop the later palettes.
        std::int64_t gender = 0;
        for (const auto palette : palettes)
            result.characters.emplace(Art::CharacterKey { gender++, std::nullopt },
                Art::Character { 1, palette, Art::Run::fireRed, 9, {} });
        return result;
    };
    EXPECT_TRUE(art({}).charactersSharePalette());
    EXPECT_TRUE(art({ 0x08100000 }).charactersSharePalette());
    EXPECT_TRUE(art({ 0x08100000, 0x08100000, 0x08100000 }).charactersSharePalette());
    // The first two palettes agree, so comparing only those would miss the third.
    EXPECT_FALSE(art({ 0x08100000, 0x08100000, 0x08100020 }).charactersSharePalette());
}

} // namespace
} // namespace prylworld
