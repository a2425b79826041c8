/*
 * Checks how a game profile's features turn into the capabilities the app may use, and what a
 * world cartridge carries as a result. The tests start from a real profile, change the features or
 * the art it has, and compare the derived capabilities with the expected ones. The frame hook
 * comes first: without it no capability is granted, whatever else the profile offers. Further
 * capabilities depend on each other, on the player's art and on the format of the party records.
 */
#include "PrylFeatures/world/WorldCapabilities.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::GameProfile;
using prylfeatures::WorldCapabilities;
using prylfeatures::WorldCartridge;
using Features = GameProfile::Features;

// FireRed with other features and, when `ownPalettes`, characters that neither are drawn each nor share
// one palette.
GameProfile profileWith(Features features, bool ownPalettes = false)
{
    GameProfile profile = GameProfile::fireRed();
    profile.features = features;
    // Both conditions are needed for this case: the game does not draw each character, and the two
    // characters point at different base palettes.
    if (ownPalettes) {
        profile.playerArt.drawsEachCharacter = false;
        profile.playerArt.characters
            = { { { 0, std::nullopt }, { .graphicsId = 0, .basePalette = 0x08001000 } },
                  { { 1, std::nullopt }, { .graphicsId = 1, .basePalette = 0x08002000 } } };
    }
    return profile;
}

struct CapabilityCase {
    const char* name;
    Features features;
    bool ownPalettes;
    WorldCapabilities expected;
};

// Sets the named flags and leaves the others at their default of false, so a table row lists just
// what it expects to be granted.
WorldCapabilities capabilities(std::initializer_list<bool WorldCapabilities::*> fields)
{
    WorldCapabilities result;
    for (auto field : fields)
        result.*field = true;
    return result;
}

TEST(WorldCapabilities, FollowTheProfileFeatures)
{
    using C = WorldCapabilities;
    // 0x17F grants nothing because the frame hook is missing from it. Own palettes take away the
    // overlay and interaction although both features are set, but leave the follower. The session
    // needs the presence reader, while save sync works without it. A native follower is still
    // read, but is not drawn locally.
    const CapabilityCase cases[] {
        { "everything but the frame hook", Features { 0x17F }, false, {} },
        { "frame hook only", Features::frameHook, false, {} },
        { "presence and overlay, own palettes",
            Features::frameHook | Features::presenceReader | Features::overlay | Features::session
                | Features::interaction,
            true,
            capabilities({ &C::presenceReader, &C::session, &C::followerRead, &C::localFollowerDraw }) },
        { "presence and overlay, shared art",
            Features::frameHook | Features::presenceReader | Features::overlay | Features::interaction, false,
            capabilities({ &C::presenceReader, &C::overlay, &C::interaction, &C::followerRead,
                &C::localFollowerDraw }) },
        { "save sync without a presence reader",
            Features::frameHook | Features::inPlaySaveSync | Features::session, false,
            capabilities({ &C::inPlaySaveSync }) },
        { "party summary needs trade and auto-save",
            Features::frameHook | Features::presenceReader | Features::autoSave | Features::trade, false,
            capabilities({ &C::presenceReader, &C::partySummary, &C::followerRead, &C::localFollowerDraw }) },
        { "native follower", Features::frameHook | Features::presenceReader | Features::nativeFollower, false,
            capabilities({ &C::presenceReader, &C::followerRead }) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Whole values are compared, so a capability granted beyond the expected ones fails as
        // well as a missing one.
        EXPECT_EQ(WorldCapabilities(profileWith(testCase.features, testCase.ownPalettes)), testCase.expected);
    }
}

TEST(WorldCapabilities, ExpansionRecordsAreNotReadForFollowers)
{
    GameProfile profile = profileWith(Features::frameHook | Features::presenceReader);
    // Just the record format changes. The presence reader does not depend on it, but reading a
    // follower does, and drawing one locally falls away with it.
    profile.mon.value = GameProfile::MonCodec::Expansion {};
    const WorldCapabilities result(profile);
    EXPECT_TRUE(result.presenceReader);
    EXPECT_FALSE(result.followerRead);
    EXPECT_FALSE(result.localFollowerDraw);
}

TEST(WorldCapabilities, EveryVerifiedGameReadsPresenceAndSyncsSaves)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        const WorldCapabilities result(*profile);
        EXPECT_TRUE(result.presenceReader);
        EXPECT_TRUE(result.session);
        EXPECT_TRUE(result.inPlaySaveSync);
        // Compares addresses, not contents: the verified list points at the same profile object
        // that `emerald()` returns. Emerald is the one verified game without a party summary.
        EXPECT_EQ(result.partySummary, profile != &GameProfile::emerald());
    }
}

TEST(WorldCapabilities, OnlyRadicalRedBridgesItsLocalFollower)
{
    const WorldCapabilities radicalRed(GameProfile::radicalRed());
    // The bridge follows the ability to read a follower, so this check holds whether or not the
    // profile grants that.
    EXPECT_EQ(radicalRed.localFollowerBridge, radicalRed.followerRead);
    // FireRed with the features and record format of Radical Red reads followers alike, yet gets
    // no bridge. Those two parts of a profile are therefore not enough to earn it.
    GameProfile lookalike = GameProfile::fireRed();
    lookalike.features = GameProfile::radicalRed().features;
    lookalike.mon = GameProfile::radicalRed().mon;
    const WorldCapabilities other(lookalike);
    EXPECT_EQ(other.followerRead, radicalRed.followerRead);
    EXPECT_FALSE(other.localFollowerBridge);
}

TEST(WorldCartridge, CarriesArtOnlyWithTheOverlay)
{
    const WorldCartridge hooked(GameProfile::fireRed(), GameProfile::fireRed().sha1, true);
    EXPECT_TRUE(hooked.exactProfile);
    EXPECT_TRUE(hooked.capabilities.overlay);
    EXPECT_EQ(hooked.art, GameProfile::fireRed().worldArtConfiguration());
    EXPECT_EQ(hooked.motion, GameProfile::fireRed().worldMotionConfiguration());
    EXPECT_EQ(hooked.atlas, GameProfile::fireRed().worldAtlasConfiguration());

    // No frame hook means no overlay, so the art, motion and atlas stay empty.
    const WorldCartridge unhooked(profileWith(Features { 0x17F }), std::string(40, 'a'), false);
    EXPECT_FALSE(unhooked.exactProfile);
    EXPECT_EQ(unhooked.capabilities, WorldCapabilities());
    EXPECT_FALSE(unhooked.art);
    EXPECT_FALSE(unhooked.motion);
    EXPECT_FALSE(unhooked.atlas);
    // The isolated maps are carried even without the overlay, since they do not depend on a
    // capability.
    EXPECT_EQ(unhooked.isolatedMaps, GameProfile::fireRed().worldIsolatedMaps());
}

} // namespace
