/*
 * Checks that the world configurations built from a profile carry its player art, gaits, atlas
 * rules and isolated maps over unchanged. Built-in profiles supply real values, and edited copies
 * cover combinations that they lack, such as an empty character set. The expectations are
 * literals, so a change to a profile's data also shows up here.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace prylfeatures {
namespace {

using WorldArt = WorldConfiguration::PlayerArt;

TEST(WorldArtConfiguration, CopiesEveryCharacterAndState)
{
    const auto art = GameProfile::inclementEmerald().worldArtConfiguration();
    EXPECT_TRUE(art.drawsEachCharacter);
    EXPECT_EQ(art.surfBlob, 0x085D7C1CU);
    EXPECT_EQ(art.droughtColors, 0x0860D8A8U);
    EXPECT_EQ(art.table.value, WorldArt::Table { WorldArt::Table::LiteralPool { 0x080A80C8 } }.value);
    ASSERT_EQ(art.characters.size(), 2U);
    const auto& may = art.characters.at({ .gender = 1, .region = std::nullopt });
    EXPECT_EQ(may.graphicsId, 89);
    EXPECT_EQ(may.basePalette, 0x08565B38U);
    EXPECT_EQ(may.run, WorldArt::Run::emerald);
    EXPECT_EQ(may.frames, 18);
    // An assertion, because the fixed indices 1 and 3 below would read past the end of a shorter
    // list.
    ASSERT_EQ(may.states.size(), 4U);
    EXPECT_EQ(may.states[1],
        (WorldArt::State { .kind = WorldArt::StateKind::acroBike,
            .graphicsId = 91,
            .frames = 27,
            .basePalette = 0x08565B38,
            .wheelieAnims = { 20, 21, 22, 23, 36, 37, 38, 39 } }));
    // The underwater state has a palette of its own, unlike the acro bike, which repeats the
    // character's base palette.
    EXPECT_EQ(may.states[3].kind, WorldArt::StateKind::underwater);
    EXPECT_EQ(may.states[3].basePalette, 0x08564918U);
}

TEST(WorldArtConfiguration, KeepsTheTableKindAndAnEmptyCharacterSet)
{
    // A copy, so the edits below do not reach the shared profile that other tests read.
    auto profile = GameProfile::radicalRed();
    const auto art = profile.worldArtConfiguration();
    EXPECT_EQ(art.table.value, WorldArt::Table { WorldArt::Table::LiteralPool { 0x0907E580 } }.value);
    EXPECT_EQ(art.characters.at({ .gender = 1, .region = std::nullopt }).run, WorldArt::Run::fireRed);

    profile.playerArt.characters.clear();
    profile.playerArt.table = { GameProfile::PlayerArt::Table::Direct { 0x08500000 } };
    const auto bare = profile.worldArtConfiguration();
    EXPECT_TRUE(bare.characters.empty());
    EXPECT_EQ(bare.table.value, WorldArt::Table { WorldArt::Table::Direct { 0x08500000 } }.value);
}

TEST(WorldConfigurations, CopyMotionAtlasAndIsolatedMaps)
{
    const auto& inclement = GameProfile::inclementEmerald();
    EXPECT_EQ(inclement.worldMotionConfiguration().gaitsPixelsPerSecond,
        (std::vector<double> { 60, 120, 160, 240 }));
    // The number of gaits varies by game, here three against four, so code using the list cannot
    // assume a fixed length.
    EXPECT_EQ(GameProfile::redux().worldMotionConfiguration().gaitsPixelsPerSecond,
        (std::vector<double> { 60, 120, 240 }));
    EXPECT_EQ(inclement.worldAtlasConfiguration(),
        (WorldConfiguration::AtlasRules { .headerSearch = { 4, 24 }, .layoutTablePool = std::nullopt }));

    auto profile = GameProfile::fireRed();
    profile.atlas.layoutTablePool = 0x08059D90;
    EXPECT_EQ(profile.worldAtlasConfiguration(),
        (WorldConfiguration::AtlasRules { .headerSearch = { 0, 24 }, .layoutTablePool = 0x08059D90 }));

    const auto isolated = inclement.worldIsolatedMaps();
    // Checked before the group, since all_of would also hold for an empty set.
    EXPECT_EQ(isolated.size(), 14U);
    EXPECT_TRUE(std::ranges::all_of(isolated, [](const auto& map) { return map.group == 27; }));
    EXPECT_TRUE(isolated.contains({ 27, 88 }));
    EXPECT_TRUE(GameProfile::fireRed().worldIsolatedMaps().empty());
}

} // namespace
} // namespace prylfeatures
