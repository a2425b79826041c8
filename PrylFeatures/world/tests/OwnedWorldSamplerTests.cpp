/*
 * Builds a small world in emulated memory, lets a sampler read it, and compares the decoded
 * snapshot with the values written. Scene and sampler are made from a game profile, which tells
 * both where a value lives, so one test can run over several games. Samples taken with one sampler
 * are not independent: it remembers that the field was covered, and the tests of hiding tasks
 * depend on the order of their samples. The palette tests share one painting helper and differ in
 * which buffer the player's colours should come from.
 */
#include "PrylFeatures/world/OwnedWorldSampler.hpp"

#include "WorldMemory.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::GameProfile;
using prylfeatures::OwnedWorldSampler;
using worldtest::Standing;
using worldtest::WorldScene;

// Making a sampler can fail, so the result is checked here and a failure names its profile. The
// sampler is moved out, which gives each caller its own, with no memory of another test's samples.
OwnedWorldSampler samplerFor(const GameProfile& profile)
{
    auto sampler = OwnedWorldSampler::make(profile);
    EXPECT_TRUE(sampler) << profile.name;
    return std::move(*sampler);
}

// Hands the sampler the scene's reader, a callable that takes an address and a size. An empty
// result means the frame gave no snapshot; `incomplete` tells the sampler to accept a frame that
// is not finished.
std::optional<prylworld::WorldFrameSnapshot> sample(
    OwnedWorldSampler& sampler, WorldScene& scene, bool incomplete = false)
{
    return sampler.sample(scene.memory().read(), incomplete);
}

TEST(OwnedWorldSampler, ReadsThePlayerOfEveryVerifiedGame)
{
    // The values sit near the edges of their ranges: -2 and -1 need signed coordinates, 300 does
    // not fit in a byte, the facings run from 1 to 4, and object event 15 is just below 16, which
    // a later test uses as an id without an object.
    const Standing standings[] {
        { .mapGroup = 3, .mapNum = 1, .x = 10, .y = 12, .facing = 1 },
        { .mapGroup = 0, .mapNum = 9, .x = -2, .y = 40, .facing = 2, .objectEventId = 3 },
        { .mapGroup = 26, .mapNum = 15, .x = 300, .y = 0, .facing = 3, .objectEventId = 15 },
        { .mapGroup = 1, .mapNum = 0, .x = 0, .y = -1, .facing = 4 },
    };
    for (const auto* profile : GameProfile::verified()) {
        auto sampler = samplerFor(*profile);
        for (const auto& standing : standings) {
            SCOPED_TRACE(
                profile->name + " at " + std::to_string(standing.x) + "," + std::to_string(standing.y));
            WorldScene scene(*profile, standing);
            // The facing shares its byte with other bits. Facing 3 is stored here as 0xA3 and must
            // still read as 3, so the high nibble has to be masked off.
            scene.memory().put8(
                scene.playerObjectEvent() + 24, static_cast<std::uint8_t>(0xA0 | standing.facing));
            const auto snapshot = sample(sampler, scene);
            ASSERT_TRUE(snapshot);
            EXPECT_TRUE(snapshot->complete);
            EXPECT_TRUE(snapshot->isOverworld);
            EXPECT_TRUE(snapshot->saveBlockValid);
            EXPECT_EQ(snapshot->playerX, standing.x);
            EXPECT_EQ(snapshot->playerY, standing.y);
            EXPECT_EQ(snapshot->mapGroup, standing.mapGroup);
            EXPECT_EQ(snapshot->mapNum, standing.mapNum);
            EXPECT_EQ(snapshot->playerFacing, standing.facing);
            // Taken from the profile's own set, so the same check fits games with different
            // isolated maps.
            EXPECT_EQ(snapshot->onIsolatedMap,
                profile->visibility.isolatedMaps.contains({ standing.mapGroup, standing.mapNum }));
            EXPECT_EQ(snapshot->startMenuWindowId, 255);
            EXPECT_FALSE(snapshot->inBattle);
            EXPECT_FALSE(snapshot->hideTaskActive);
        }
    }
}

TEST(OwnedWorldSampler, DecodesTheMainStateAndGraphics)
{
    const auto& profile = GameProfile::emerald();
    auto sampler = samplerFor(profile);
    WorldScene scene(profile);
    auto& memory = scene.memory();
    // Four different bytes, so a swapped order or a read that is too short changes the result.
    memory.put32(profile.main.vblankCounter2(), 0x01020304);
    memory.put16(profile.main.newKeys(), 0x0001);
    memory.put8(profile.main.inBattleByte, 0x02);
    // 0xFFF8 is -8 as a signed 16-bit value and would be 65528 unsigned. The camera scroll below
    // is the same in 32 bits: 0xFFFFFFF0 is -16.
    memory.put16(profile.world.panH, 0xFFF8);
    memory.put8(profile.idle.lockFieldControls, 1);
    memory.put32(profile.world.cameraScrollY(), 0xFFFFFFF0);
    memory.put8(profile.world.fieldMessageBox, 2);
    // Just the top bit is set, so a check of the lowest bit would miss the fade.
    memory.put8(profile.world.paletteFadeActive, 0x80);
    // The offset inside the object event comes from the profile's layout, so the test writes where
    // the sampler is told to look.
    const auto graphics = profile.world.objectEvent.graphicsId;
    memory.put8(scene.playerObjectEvent() + static_cast<std::uint32_t>(graphics.offset), 7);
    const auto snapshot = sample(sampler, scene);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->frameCounter, 0x01020304u);
    EXPECT_EQ(snapshot->newKeys, 1);
    EXPECT_TRUE(snapshot->inBattle);
    EXPECT_EQ(snapshot->panH, -8);
    EXPECT_TRUE(snapshot->fieldControlsLocked);
    EXPECT_EQ(snapshot->cameraY, -16);
    EXPECT_EQ(snapshot->messageBoxType, 2);
    EXPECT_TRUE(snapshot->paletteFadeActive);
    EXPECT_EQ(snapshot->playerGraphicsId, 7);
}

TEST(OwnedWorldSampler, IncompleteFramesOnlyForThePresentationProof)
{
    const auto& profile = GameProfile::fireRed();
    auto sampler = samplerFor(profile);
    WorldScene scene(profile);
    // With this value the frame counts as incomplete. An ordinary sample gives nothing, while one
    // that accepts such frames still decodes the player and reports `complete` as false.
    scene.memory().put16(profile.main.intrCheck(), 0x0001);
    EXPECT_FALSE(sample(sampler, scene, false));
    const auto proof = sample(sampler, scene, true);
    ASSERT_TRUE(proof);
    EXPECT_FALSE(proof->complete);
    EXPECT_EQ(proof->playerX, Standing().x);
}

TEST(OwnedWorldSampler, PlanNamesWindowsOutsideRAMAndFieldsNoWindowHolds)
{
    // Both lists start with an entry so that the test can tell replacing from appending: a failed
    // plan overwrites both, even the one it has nothing to report in.
    std::vector<std::string> uncovered { "kept" };
    std::vector<std::string> unreadable { "kept" };
    GameProfile inROM = GameProfile::fireRed();
    // This address is the start of cartridge ROM, and the plan takes windows in RAM.
    inROM.world.readWindows.push_back({ 0x08000000, 16 });
    EXPECT_FALSE(OwnedWorldSampler::ReadPlan::make(inROM, uncovered, unreadable));
    EXPECT_EQ(unreadable, std::vector<std::string> { "0x08000000 for 16 bytes" });
    EXPECT_TRUE(uncovered.empty());

    GameProfile missing = GameProfile::fireRed();
    // Drops each window that holds all four bytes of callback2. A window that holds part of them
    // may stay, since it cannot serve the field.
    std::erase_if(missing.world.readWindows, [&](const GameProfile::ReadWindow& window) {
        const auto callback2 = missing.main.callback2();
        return window.start <= callback2 && window.start + window.size >= callback2 + 4;
    });
    // The lists still hold the first call's results, so an empty `unreadable` shows that the old
    // window entry was cleared.
    EXPECT_FALSE(OwnedWorldSampler::ReadPlan::make(missing, uncovered, unreadable));
    EXPECT_NE(std::ranges::find(uncovered, "gMain.callback2"), uncovered.end());
    EXPECT_TRUE(unreadable.empty());

    // One list can stand for both arguments here because a plan that succeeds leaves them as they
    // were.
    std::vector<std::string> untouched { "kept" };
    EXPECT_TRUE(OwnedWorldSampler::ReadPlan::make(GameProfile::fireRed(), untouched, untouched));
    EXPECT_EQ(untouched, std::vector<std::string> { "kept" });
}

TEST(OwnedWorldSampler, PlansAFieldIntoTheFirstWindowHoldingItWhole)
{
    GameProfile profile = GameProfile::fireRed();
    const auto callback2 = profile.main.callback2();
    // A window ending two bytes into gMain.callback2 comes first; a later one holds it whole.
    profile.world.readWindows.insert(profile.world.readWindows.begin(), { callback2 - 6, 8 });
    // Runs from 4 bytes before the field to 12 bytes past its start, so the whole field fits.
    profile.world.readWindows.push_back({ callback2 - 4, 16 });
    std::vector<std::string> uncovered;
    std::vector<std::string> unreadable;
    const auto plan = OwnedWorldSampler::ReadPlan::make(profile, uncovered, unreadable);
    ASSERT_TRUE(plan);
    // Index 0 is the short window put in front, which must be passed over although it contains the
    // field's first byte.
    EXPECT_NE(plan->callback2.window, 0);
    // Window start plus offset must lead back to the field's address. In the window appended
    // above, that would be callback2 - 4 plus an offset of 4.
    const auto& window = plan->windows[static_cast<std::size_t>(plan->callback2.window)];
    EXPECT_EQ(window.start + static_cast<std::uint32_t>(plan->callback2.offset), callback2);
}

TEST(OwnedWorldSampler, DegradesWithoutThePlayersObjectOrSaveBlock)
{
    const auto& profile = GameProfile::fireRed();
    auto sampler = samplerFor(profile);
    WorldScene scene(profile);
    // An id of 16 has no object event behind it. The sample still succeeds, and the values read
    // from the object become 0.
    scene.memory().put8(profile.world.playerObjectEventId(), 16);
    auto snapshot = sample(sampler, scene);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->playerFacing, 0);
    EXPECT_EQ(snapshot->playerGraphicsId, 0);

    // The save block pointer moved outside its slack.
    scene.memory().put32(*profile.saveBlocks.block1.pointer(), profile.saveBlocks.block1.block() + 0x1000);
    snapshot = sample(sampler, scene);
    ASSERT_TRUE(snapshot);
    // A bad pointer does not fail the sample either. The map falls back to 0, 0 and counts as not
    // isolated, so callers must check `saveBlockValid` before they trust the map.
    EXPECT_FALSE(snapshot->saveBlockValid);
    EXPECT_EQ(snapshot->mapGroup, 0);
    EXPECT_EQ(snapshot->mapNum, 0);
    EXPECT_FALSE(snapshot->onIsolatedMap);
}

TEST(OwnedWorldSampler, FieldStaysCoveredOnTheMapWhereTheTaskRan)
{
    GameProfile profile = GameProfile::fireRed();
    constexpr std::uint32_t coveringTask = 0x080F0001;
    profile.visibility.hideWhileTaskActive = { coveringTask };
    auto sampler = samplerFor(profile);
    WorldScene scene(profile, { .mapGroup = 3, .mapNum = 1 });
    auto& memory = scene.memory();
    // Task records are 40 bytes long, with the function at offset 0 and the active flag at offset
    // 4. This fills the third record, at offset 80.
    memory.put32(profile.world.tasks + 40 * 2, coveringTask);
    memory.put8(profile.world.tasks + 40 * 2 + 4, 1);
    EXPECT_TRUE(sample(sampler, scene)->hideTaskActive);
    // The task has ended but the map is the same, so the field still counts as covered.
    memory.put8(profile.world.tasks + 40 * 2 + 4, 0);
    EXPECT_TRUE(sample(sampler, scene)->hideTaskActive);
    // The sample taken on the other map is what ends the cover. Without it, the return to the
    // first map would look as if the player had never left.
    scene.stand({ .mapGroup = 3, .mapNum = 2 });
    EXPECT_FALSE(sample(sampler, scene)->hideTaskActive);
    scene.stand({ .mapGroup = 3, .mapNum = 1 });
    EXPECT_FALSE(sample(sampler, scene)->hideTaskActive);
}

TEST(OwnedWorldSampler, ResetForgetsTheCoveredField)
{
    GameProfile profile = GameProfile::fireRed();
    profile.visibility.hideWhileTaskActive = { 0x080F0001 };
    auto sampler = samplerFor(profile);
    WorldScene scene(profile);
    scene.memory().put32(profile.world.tasks, 0x080F0001);
    scene.memory().put8(profile.world.tasks + 4, 1);
    EXPECT_TRUE(sample(sampler, scene)->hideTaskActive);
    scene.memory().put8(profile.world.tasks + 4, 0);
    // The map is unchanged, so without the reset this sample would still report the field as
    // covered, as the test above shows.
    sampler.reset();
    EXPECT_FALSE(sample(sampler, scene)->hideTaskActive);
}

TEST(OwnedWorldSampler, BattleStartTasksAndUnreadableTasks)
{
    GameProfile profile = GameProfile::emerald();
    profile.visibility.battleStartTasks = { 0x080B0001 };
    auto sampler = samplerFor(profile);
    WorldScene scene(profile);
    // Record 15, at offset 600, checks that the search for tasks reaches this far.
    scene.memory().put32(profile.world.tasks + 40 * 15, 0x080B0001);
    scene.memory().put8(profile.world.tasks + 40 * 15 + 4, 1);
    EXPECT_TRUE(sample(sampler, scene)->battleStarting);
    // From this address record 15 would start at 0x02040058, beyond the end of the external work
    // RAM at 0x02040000. The sampler can still be made, but its sample gives nothing, since the
    // tasks cannot be read.
    profile.world.tasks = 0x0203FE00;
    auto unreadable = samplerFor(profile);
    EXPECT_FALSE(sample(unreadable, scene));
}

TEST(OwnedWorldSampler, FireRedScreens)
{
    const auto& profile = GameProfile::fireRed();
    auto sampler = samplerFor(profile);
    const auto& screens = *profile.visibility.frlg;
    struct Case {
        std::uint8_t help;
        std::uint32_t saveFailed;
        std::uint8_t questLog;
        bool helpOpen, failed, questLogPlaying;
    };
    // The 0x100 has an empty low byte, so the save flag must be tested as a whole word. Quest log
    // states 2 and 3 count as playing, while 0, 1 and 6 do not.
    const Case cases[] {
        { 0, 0, 0, false, false, false },
        { 1, 0, 2, true, false, true },
        { 0, 0x100, 3, false, true, true },
        { 0, 0, 1, false, false, false },
        { 0, 0, 6, false, false, false },
    };
    for (const auto& testCase : cases) {
        WorldScene scene(profile);
        scene.memory().put8(screens.helpVideoState, testCase.help);
        scene.memory().put32(screens.saveFailedFlag, testCase.saveFailed);
        scene.memory().put8(screens.questLogState, testCase.questLog);
        const auto snapshot = sample(sampler, scene);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->helpScreenOpen, testCase.helpOpen);
        EXPECT_EQ(snapshot->saveFailedScreen, testCase.failed);
        EXPECT_EQ(snapshot->questLogPlaying, testCase.questLogPlaying);
    }
}

// The player's sprite uses OAM palette 3: its colours are read 3 x 32 bytes into the sprite palettes.
void paintPlayerPalette(WorldScene& scene, std::uint32_t buffer, std::uint16_t firstColour)
{
    const auto& world = scene.profile().world;
    // Sprite records are 68 bytes long. The high nibble of this byte holds the palette number, so
    // 0x34 gives palette 3.
    scene.memory().put8(world.sprites + 68 * Standing().spriteId + 5, 0x34);
    // The first 0x200 bytes hold the 256 background colours, and 0x60 skips three sprite palettes.
    // Colour 1 therefore lands at buffer + 0x262.
    for (std::uint32_t colour = 0; colour < 16; ++colour)
        scene.memory().put16(
            buffer + 0x200 + 0x60 + 2 * colour, static_cast<std::uint16_t>(firstColour + colour));
}

TEST(OwnedWorldSampler, ReadsThePlayersPaletteFromTheFadedBuffer)
{
    const auto& profile = GameProfile::fireRed();
    auto sampler = samplerFor(profile);
    WorldScene scene(profile);
    const auto& faded = std::get<GameProfile::PaletteSource::Faded>(profile.palette.value);
    paintPlayerPalette(scene, faded.buffer, 0x001F);
    const auto snapshot = sample(sampler, scene);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->playerPalette.size(), 16u);
    // 0x001F is full red, yet colour 0 of a sprite palette is transparent, so its alpha is 0.
    // Colour 1 is 0x0020, a green of 1 out of 31, which widens to 8.
    EXPECT_EQ(snapshot->playerPalette[0], 0x00FF0000u);
    EXPECT_EQ(snapshot->playerPalette[1], 0xFF000800u);
    EXPECT_FALSE(snapshot->hardwareTint);
}

TEST(OwnedWorldSampler, LiquidCrystalTintPicksItsBuffer)
{
    const auto& profile = GameProfile::liquidCrystal();
    const auto& tint = std::get<GameProfile::PaletteSource::LiquidCrystalTint>(profile.palette.value);
    struct Case {
        std::uint8_t mode;
        std::uint8_t tintMode;
        bool tinted;
    };
    // Modes 3 and 4 take the colours from the tinted buffer. Modes 0 and 5 take the faded one and
    // are reported as tint mode 0.
    for (const Case testCase :
        { Case { 0, 0, false }, Case { 3, 3, true }, Case { 4, 4, true }, Case { 5, 0, false } }) {
        SCOPED_TRACE(int(testCase.mode));
        auto sampler = samplerFor(profile);
        WorldScene scene(profile);
        paintPlayerPalette(scene, tint.faded, 0x0100);
        paintPlayerPalette(scene, tint.tinted, 0x0200);
        scene.memory().put8(tint.mode, testCase.mode);
        const auto snapshot = sample(sampler, scene);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->tintMode, testCase.tintMode);
        ASSERT_TRUE(snapshot->playerPaletteBeforeTint);
        // The untinted colours come from the faded buffer in each case, and stay in their 15-bit
        // form.
        EXPECT_EQ(snapshot->playerPaletteBeforeTint->at(1), 0x0101);
        // Colour 2 is 0x0202 in the tinted buffer, with green 16 widened to 0x84, and 0x0102 in
        // the faded one, with green 8 widened to 0x42. Red is 2 in both, which gives 0x10.
        EXPECT_EQ(snapshot->playerPalette.at(2), testCase.tinted ? 0xFF108400u : 0xFF104200u);
    }
}

TEST(OwnedWorldSampler, HardwarePaletteFallsBackToTheFadedBuffer)
{
    const auto& profile = GameProfile::inclementEmerald();
    const auto& hardware = std::get<GameProfile::PaletteSource::Hardware>(profile.palette.value);
    auto sampler = samplerFor(profile);
    WorldScene scene(profile);
    paintPlayerPalette(scene, hardware.faded, 0x0010);
    std::vector<std::uint16_t> buffer;
    std::vector<std::uint16_t> shown;
    // The two sets differ by 0x4200, which adds 16 to green and to blue. The address is palette
    // RAM at 0x05000000 plus the same 0x260 the helper uses for sprite palette 3.
    for (std::uint16_t colour = 0; colour < 16; ++colour) {
        buffer.push_back(static_cast<std::uint16_t>(0x0010 + colour));
        shown.push_back(static_cast<std::uint16_t>(0x4210 + colour));
        scene.memory().put16(0x05000260 + 2u * colour, shown.back());
    }
    auto withPaletteRAM = sampler.sample(scene.memory().read(), false);
    ASSERT_TRUE(withPaletteRAM);
    EXPECT_EQ(withPaletteRAM->playerPaletteBeforeTint, buffer);
    EXPECT_EQ(withPaletteRAM->hardwareTint, prylworld::PrylLighting::blendTint(buffer, shown));
    // Colour 1 is 0x4211 as shown: red 17 widens to 0x8C, green and blue 16 to 0x84.
    EXPECT_EQ(withPaletteRAM->playerPalette.at(1), 0xFF8C8484u);

    const auto base = scene.memory().read();
    // Refuses reads from palette RAM upwards and passes the rest on, as a reader without that
    // region would.
    const auto withoutPaletteRAM = sampler.sample(
        [base](std::uint32_t address, std::int64_t size) {
            return address >= 0x05000000 ? std::nullopt : base(address, size);
        },
        false);
    ASSERT_TRUE(withoutPaletteRAM);
    // With nothing to compare the buffer against there is no tint, and no separate palette before
    // it. The buffer's own 0x0011 is then shown, as pure red.
    EXPECT_FALSE(withoutPaletteRAM->hardwareTint);
    EXPECT_FALSE(withoutPaletteRAM->playerPaletteBeforeTint);
    EXPECT_EQ(withoutPaletteRAM->playerPalette.at(1), 0xFF8C0000u);
}

} // namespace
