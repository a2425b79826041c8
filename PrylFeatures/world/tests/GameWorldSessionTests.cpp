/*
 * Exercises the path from emulated game memory to a publishable observation: a scene writes game
 * state into fake memory, a snapshot of it is wrapped as a capture, and the session turns that
 * into an observation or refuses it. Sessions keep state between captures (first generation, last
 * sequence, last game frame, whether the overworld was reached), so the order of observe calls
 * within a test matters. The publishing rule is tested on hand-built observations without a
 * session. The remaining tests cover layout keys, the set of supported games and preparation from
 * raw image bytes.
 */
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFeatures/world/GameWorldSession.hpp"

#include "WorldMemory.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

using prylcore::NativeMemoryCapture;
using prylfeatures::GameProfile;
using prylfeatures::GameWorldSession;
using prylfeatures::WorldCapabilities;
using prylfeatures::WorldObservation;
using worldtest::WorldScene;

// The third identity field reuses the sequence, narrowed to 32 bits, so a capture with generation
// 5 and sequence 1 is observed as { 5, 1, 1 }. The memory is snapshotted at the call, so a test
// must change the scene before calling this.
NativeMemoryCapture capture(WorldScene& scene, std::uint64_t generation, std::uint64_t sequence)
{
    return { generation, sequence, static_cast<std::uint32_t>(sequence), scene.memory().snapshot(), true };
}

// Passes the profile's own hash as the cartridge hash, which is the pairing the first test expects
// to be reported as an exact profile.
GameWorldSession sessionFor(const GameProfile& profile)
{
    return GameWorldSession(profile, profile.sha1, std::nullopt);
}

TEST(GameWorldSession, ObservesEachVerifiedGamesFrame)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        WorldScene scene(*profile, { .mapGroup = 4, .mapNum = 2, .x = 8, .y = 9, .facing = 3 });
        scene.memory().put32(profile->main.vblankCounter2(), 500);
        auto session = sessionFor(*profile);
        EXPECT_TRUE(session.cartridge().exactProfile);
        EXPECT_TRUE(session.cartridge().overlaySamplerAvailable);
        const auto observation = session.observe(capture(scene, 5, 1));
        // ASSERT_TRUE leaves the whole test, later games included, because the lines below
        // dereference the optional.
        ASSERT_TRUE(observation);
        EXPECT_EQ(observation->identity, (prylfeatures::WorldCaptureIdentity { 5, 1, 1 }));
        EXPECT_FALSE(observation->picturePhaseVerified);
        EXPECT_TRUE(observation->hasReachedOverworld);
        EXPECT_EQ(observation->runningGameLineage, "3a1200ff");
        EXPECT_EQ(observation->framesSinceBoot, 500u);
        ASSERT_TRUE(observation->freshPresence);
        // Presence reports x in a frame shifted by 7 from the scene's value: 8 becomes 15. The
        // overlay candidate's playerY below carries no such shift, so the scene's 9 stays 9.
        // Mixing the two would misplace the player by seven tiles.
        EXPECT_EQ(observation->freshPresence->x, 15);
        EXPECT_EQ(observation->freshPresence->facing, 3);
        ASSERT_TRUE(observation->currentWorld);
        EXPECT_EQ(observation->overlayCandidate()->playerY, 9);
        ASSERT_TRUE(observation->mapHeader);
        EXPECT_EQ(observation->mapHeader->size(), 28u);
        EXPECT_TRUE(observation->canPublish(WorldCapabilities(*profile), "3a1200ff"));
    }
}

TEST(GameWorldSession, WithoutTheFrameHookNothingIsObserved)
{
    // Taken by value so that the feature mask can be replaced without touching the shared profile.
    GameProfile profile = GameProfile::fireRed();
    profile.features = GameProfile::Features { 0x17F };
    WorldScene scene(profile);
    auto session = sessionFor(profile);
    EXPECT_FALSE(session.cartridge().overlaySamplerAvailable);
    // Even a first capture, which has no earlier sequence to lose against, gives nothing when the
    // sampler is unavailable.
    EXPECT_FALSE(session.observe(capture(scene, 1, 1)));
}

// The first accepted capture fixes the generation at 5. After that a sequence must be strictly
// greater than the last accepted one: with 10 taken, both 10 and 9 are refused. A refused capture
// leaves the state alone, so after { 6, 1000 } is turned away, sequence 11 is still accepted.
TEST(GameWorldSession, TakesOnlyNewerFramesOfItsFirstGeneration)
{
    const auto& profile = GameProfile::fireRed();
    WorldScene scene(profile);
    auto session = sessionFor(profile);
    EXPECT_TRUE(session.observe(capture(scene, 5, 10)));
    EXPECT_FALSE(session.observe(capture(scene, 5, 10)));
    EXPECT_FALSE(session.observe(capture(scene, 5, 9)));
    EXPECT_FALSE(session.observe(capture(scene, 6, 1000)));
    EXPECT_TRUE(session.observe(capture(scene, 5, 11)));
    EXPECT_EQ(session.generation(), 5u);
    EXPECT_EQ(session.sequence(), 11u);
}

TEST(GameWorldSession, ObservesAPresentedFrameAsItsCapture)
{
    const auto& profile = GameProfile::fireRed();
    WorldScene scene(profile);
    auto session = sessionFor(profile);
    // Unlike the captures built by the helper, sequence 7 and third value 70 differ here, so
    // swapping or deriving one from the other would show up in the identity. The picture is all
    // zero bytes; the game state comes from the memory snapshot.
    const prylcore::FrameSnapshot frame(3, 7, 70,
        std::vector<std::uint8_t>(prylcore::FrameSnapshot::byteCount), scene.memory().snapshot(),
        std::nullopt, std::nullopt, std::nullopt);
    const auto observation = session.observe(frame);
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->identity, (prylfeatures::WorldCaptureIdentity { 3, 7, 70 }));
}

TEST(GameWorldSession, ARestartedGameMustReachTheOverworldAgain)
{
    const auto& profile = GameProfile::fireRed();
    WorldScene scene(profile);
    auto session = sessionFor(profile);
    scene.memory().put32(profile.main.vblankCounter2(), 1000);
    EXPECT_EQ(session.observe(capture(scene, 1, 1))->runningGameLineage, "3a1200ff");

    // Leaving the overworld while the game's frame counter still rises, 1000 to 1001, is no
    // restart, so the reached flag and the lineage persist.
    scene.setOverworld(false);
    scene.memory().put32(profile.main.vblankCounter2(), 1001);
    const auto stillReached = session.observe(capture(scene, 1, 2));
    EXPECT_TRUE(stillReached->hasReachedOverworld);
    EXPECT_EQ(stillReached->runningGameLineage, "3a1200ff");

    // A counter that falls, 1001 to 12, is what marks a restart. It clears the reached flag and
    // withholds the lineage, although the capture sequence itself keeps rising and the capture is
    // accepted.
    scene.memory().put32(profile.main.vblankCounter2(), 12);
    const auto restarted = session.observe(capture(scene, 1, 3));
    EXPECT_FALSE(restarted->hasReachedOverworld);
    EXPECT_FALSE(restarted->runningGameLineage);
    EXPECT_EQ(session.previousGameFrame(), 12u);

    // Lineage returns once the overworld is seen again with the counter moving forward from 12 to
    // 13.
    scene.setOverworld(true);
    scene.memory().put32(profile.main.vblankCounter2(), 13);
    EXPECT_EQ(session.observe(capture(scene, 1, 4))->runningGameLineage, "3a1200ff");
}

TEST(GameWorldSession, NoLineageWhileThePlayerIsOffTheMap)
{
    const auto& profile = GameProfile::fireRed();
    WorldScene scene(profile);
    auto session = sessionFor(profile);
    // Zeroing the first byte of the player's object event takes the player off the map. The
    // overworld still counts as reached, so that flag alone is not enough for a lineage or a map
    // header.
    scene.memory().put8(scene.playerObjectEvent(), 0);
    const auto observation = session.observe(capture(scene, 1, 1));
    EXPECT_TRUE(observation->hasReachedOverworld);
    EXPECT_FALSE(observation->playerIsOnMap);
    EXPECT_FALSE(observation->runningGameLineage);
    EXPECT_FALSE(observation->mapHeader);
}

// Starts from a state that may publish and changes one condition per case, so a failure points at
// a single rule. Being busy or off the overworld screen does not block publishing.
TEST(WorldObservation, PublishesOnlyTheProvenSavedGame)
{
    WorldCapabilities capabilities;
    capabilities.session = true;
    capabilities.inPlaySaveSync = true;
    WorldObservation ready;
    ready.hasReachedOverworld = true;
    ready.playerIsOnMap = true;
    ready.runningGameLineage = "01020304";
    ready.isBusy = false;
    ready.isOnOverworldScreen = true;
    struct Case {
        const char* name;
        std::function<void(WorldObservation&, WorldCapabilities&, std::optional<std::string>&)> change;
        bool publishes;
    };
    const Case cases[] {
        { "ready", [](auto&, auto&, auto&) {}, true },
        { "busy", [](WorldObservation& o, auto&, auto&) { o.isBusy = true; }, true },
        { "off the overworld screen",
            [](WorldObservation& o, auto&, auto&) { o.isOnOverworldScreen = false; }, true },
        { "other lineage", [](auto&, auto&, std::optional<std::string>& l) { l = "01020305"; }, false },
        { "no saved lineage", [](auto&, auto&, std::optional<std::string>& l) { l.reset(); }, false },
        { "no running lineage", [](WorldObservation& o, auto&, auto&) { o.runningGameLineage.reset(); },
            false },
        { "quest log", [](WorldObservation& o, auto&, auto&) { o.questLogPlaying = true; }, false },
        { "isolated map", [](WorldObservation& o, auto&, auto&) { o.onIsolatedMap = true; }, false },
        { "off the map", [](WorldObservation& o, auto&, auto&) { o.playerIsOnMap = false; }, false },
        { "overworld not reached", [](WorldObservation& o, auto&, auto&) { o.hasReachedOverworld = false; },
            false },
        { "no session", [](auto&, WorldCapabilities& c, auto&) { c.session = false; }, false },
        { "no save sync", [](auto&, WorldCapabilities& c, auto&) { c.inPlaySaveSync = false; }, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Fresh copies per case keep one case's change from leaking into the next.
        auto observation = ready;
        auto caps = capabilities;
        // Equals the running lineage set above; the "other lineage" case differs only in its last
        // digit, and resetting it stands for having no saved lineage.
        std::optional<std::string> lineage = "01020304";
        testCase.change(observation, caps, lineage);
        EXPECT_EQ(observation.canPublish(caps, lineage), testCase.publishes);
    }
}

// Version 0 adds no suffix. Version 1 is kept for BPRE, giving "BPRE1", but dropped for BPGE, and
// version 2 is dropped for BPEE, so those versions share their game's plain key.
TEST(GameWorldSession, LayoutKeyKeepsAVersionOnlyWithItsTextLayout)
{
    EXPECT_EQ(GameWorldSession::layoutKey("BPRE", 0), "BPRE");
    EXPECT_EQ(GameWorldSession::layoutKey("BPRE", 1), "BPRE1");
    EXPECT_EQ(GameWorldSession::layoutKey("BPGE", 1), "BPGE");
    EXPECT_EQ(GameWorldSession::layoutKey("BPEE", 2), "BPEE");
}

TEST(GameWorldSession, SupportedSessionGamesAreTheVerifiedOnesAndTheAddedOnesThatMayPublish)
{
    // Registers the world cartridge's entry, which a test build of the app adds as a supported game.
    const auto& added = worldprofile::romSHA1();
    // Asked for only after the registration above, since the added cartridge has to be known
    // before it can appear in this set.
    const auto supported = GameWorldSession::supportedSessionROMs();
    std::set<std::string> verified;
    for (const auto* profile : GameProfile::verified()) {
        verified.insert(profile->sha1);
        EXPECT_TRUE(supported.contains(profile->sha1)) << profile->sha1;
    }
    EXPECT_TRUE(supported.contains(added)) << "the presence service would refuse the added cartridge";
    // The reverse direction: nothing may be supported that is neither verified nor found among the
    // added profiles.
    for (const auto& rom : supported)
        EXPECT_TRUE(verified.contains(rom) || GameProfile::addedForROM(rom)) << rom;
}

TEST(GameWorldSession, PreparationGivesNothingForUnknownImagesOrWhenStopped)
{
    EXPECT_FALSE(testsupport::runTask(GameWorldSession::prepare(std::vector<std::uint8_t>(16))));
    std::stop_source stop;
    // Stop is requested before prepare is called, so the token it receives is already stopped.
    stop.request_stop();
    EXPECT_FALSE(
        testsupport::runTask(GameWorldSession::prepare(std::vector<std::uint8_t>(4096), stop.get_token())));
}

} // namespace
