/*
 * Checks the rules that a profile's layout types apply to raw addresses and bytes: which block
 * addresses are plausible, how getters add offsets to a base, and how masked bytes are compared.
 * Expected addresses are written out as literals, so a wrong offset or stride shows as a mismatch
 * instead of being repeated in the expectation. Block plausibility runs as a parameterised suite
 * over one table of cases; the other tests build small layouts by hand or read a built-in profile.
 * Where bytes are read, a map stands in for the game's memory.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/RAMByteCheck.hpp"
#include "PrylFeatures/profiles/RadicalRedAddresses.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace prylfeatures {
namespace {

using Address = GameProfile::Address;
using BlockLocation = GameProfile::BlockLocation;
using Features = GameProfile::Features;

struct PlausibilityCase {
    const char* label;
    BlockLocation location;
    Address at;
    bool plausible;
};

class BlockLocationPlausibility : public testing::TestWithParam<PlausibilityCase> { };

TEST_P(BlockLocationPlausibility, AcceptsOnlyAddressesTheGameCanUse)
{
    EXPECT_EQ(GetParam().location.canBe(GetParam().at), GetParam().plausible);
}

// A randomised block may sit up to 124 bytes above its base, in steps of four: 0x0202552C + 0x7C =
// 0x020255A8 is the last address accepted, 0x020255AC is past it and 0x0202552E is off the step.
// The other two kinds accept the block address alone.
const BlockLocation randomised { BlockLocation::RandomisedPointer { 0x03005008, 0x0202552C, 124 } };
const BlockLocation constant { BlockLocation::ConstantPointer { 0x03005008, 0x0202552C } };
const BlockLocation fixed { BlockLocation::Fixed { 0x0202552C } };

// The case near the top of the bus has a slack that ends beyond 32 bits: 0xFFFFFFF0 + 124 would
// wrap to 0x6C. 0xFFFFFFFC lies 12 bytes into the slack and must still count, so the upper bound
// cannot be a wrapped 32-bit sum. Labels become test names, which gtest needs unique and without
// spaces.
INSTANTIATE_TEST_SUITE_P(Cases, BlockLocationPlausibility,
    testing::Values(PlausibilityCase { "randomisedBlock", randomised, 0x0202552C, true },
        PlausibilityCase { "randomisedTopOfSlack", randomised, 0x020255A8, true },
        PlausibilityCase { "randomisedPastSlack", randomised, 0x020255AC, false },
        PlausibilityCase { "randomisedBelowBlock", randomised, 0x02025528, false },
        PlausibilityCase { "randomisedUnaligned", randomised, 0x0202552E, false },
        PlausibilityCase { "randomisedNearTopOfBus",
            BlockLocation { BlockLocation::RandomisedPointer { 0, 0xFFFFFFF0, 124 } }, 0xFFFFFFFC, true },
        PlausibilityCase { "constantBlock", constant, 0x0202552C, true },
        PlausibilityCase { "constantWithinSlack", constant, 0x02025530, false },
        PlausibilityCase { "fixedBlock", fixed, 0x0202552C, true },
        PlausibilityCase { "fixedElsewhere", fixed, 0x02025530, false }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BlockLocation, PointerIsAbsentOnlyForAFixedBlock)
{
    EXPECT_EQ(randomised.pointer(), 0x03005008U);
    EXPECT_EQ(constant.pointer(), 0x03005008U);
    EXPECT_EQ(fixed.pointer(), std::nullopt);
    for (const auto& location : { randomised, constant, fixed })
        EXPECT_EQ(location.block(), 0x0202552CU);
}

TEST(Features, AllIsTheFirstEightOptions)
{
    EXPECT_FALSE(Features::all.contains(Features::nativeFollower));
    for (const auto feature :
        { Features::presenceReader, Features::overlay, Features::interaction, Features::session,
            Features::trade, Features::autoSave, Features::inPlaySaveSync, Features::frameHook })
        EXPECT_TRUE(Features::all.contains(feature));
    // 0x1EF is 1 1110 1111 in binary: bit 8, the follower, is set and bit 4, trade, is clear.
    const Features followerWithoutTrade { 0x1EF };
    EXPECT_TRUE(followerWithoutTrade.contains(Features::nativeFollower));
    EXPECT_FALSE(followerWithoutTrade.contains(Features::trade));
}

TEST(FixedOffsetGetters, AddTheirOffsetsToTheProfilesAddresses)
{
    const auto& fireRed = GameProfile::fireRed();
    // The sprite addresses fit a table at 0x0202063C with 0x44 bytes per sprite: for index 2,
    // 0x0202063C + 0x88 + 5 = 0x020206C9, and for index 63, 0x0202063C + 0x10BC + 0x3E =
    // 0x02021736. Different indices make a wrong stride visible as well as a wrong offset.
    const std::map<std::string, std::pair<Address, Address>> getters {
        { "callback2", { fireRed.main.callback2(), 0x030030F4 } },
        { "intrCheck", { fireRed.main.intrCheck(), 0x0300310C } },
        { "vblankCounter2", { fireRed.main.vblankCounter2(), 0x03003114 } },
        { "newKeys", { fireRed.main.newKeys(), 0x0300311E } },
        { "playerSpriteId", { fireRed.world.playerSpriteId(), 0x0203707C } },
        { "playerObjectEventId", { fireRed.world.playerObjectEventId(), 0x0203707D } },
        { "cameraScrollX", { fireRed.world.cameraScrollX(), 0x03005060 } },
        { "cameraScrollY", { fireRed.world.cameraScrollY(), 0x03005064 } },
        { "spritePriorityByte(2)", { fireRed.world.spritePriorityByte(2), 0x020206C9 } },
        { "spriteAnimNumByte(1)", { fireRed.world.spriteAnimNumByte(1), 0x020206AA } },
        { "spriteFlagsByte(63)", { fireRed.world.spriteFlagsByte(63), 0x02021736 } },
    };
    for (const auto& [getter, values] : getters)
        EXPECT_EQ(values.first, values.second) << getter;
}

TEST(FixedOffsetGetters, RefuseAddressesPastTheBus)
{
    GameProfile::WorldLayout world;
    world.sprites = 0xFFFFFFF0;
    EXPECT_THROW((void)world.spritePriorityByte(1), std::logic_error);
    world.sprites = 0x0202063C;
    // Index -1 would still give an address inside the bus, just below the table, so a negative
    // index has to be refused for itself and not only through the range of the sum.
    EXPECT_THROW((void)world.spriteFlagsByte(-1), std::logic_error);
    // Cut to 32 bits, this index would become 0 and pass as the first sprite; the check has to see
    // its full width.
    EXPECT_THROW((void)world.spriteFlagsByte(std::int64_t { 1 } << 40), std::logic_error);
    GameProfile::MainLayout main;
    main.base = 0xFFFFFFF0;
    EXPECT_THROW((void)main.newKeys(), std::logic_error);
}

TEST(PlayerArt, CharactersSharePaletteWhenFewerThanTwoPalettesAreUsed)
{
    GameProfile::PlayerArt art;
    EXPECT_TRUE(art.charactersSharePalette());
    art.characters[{ .gender = 0, .region = std::nullopt }].basePalette = 0x0835B968;
    // Two characters with one palette between them still share; the count is of distinct palettes,
    // not of characters.
    art.characters[{ .gender = 1, .region = std::nullopt }].basePalette = 0x0835B968;
    EXPECT_TRUE(art.charactersSharePalette());
    art.characters[{ .gender = 1, .region = 2 }].basePalette = 0x082AFD48;
    EXPECT_FALSE(art.charactersSharePalette());
}

TEST(IntroSymbols, DerivesMenuTasksByPosition)
{
    GameProfile::IntroSymbols intro;
    intro.menuTasks = { 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ(intro.checkSave(), 1U);
    EXPECT_EQ(intro.input(), 5U);
    EXPECT_EQ(intro.execute(), 6U);
    // With five tasks left, execute() must throw and not fall back to the last entry, which is the
    // input task.
    intro.menuTasks.pop_back();
    EXPECT_THROW((void)intro.execute(), std::out_of_range);
}

TEST(ByteChecks, HoldWhenTheMaskedByteEqualsTheValue)
{
    const GameProfile::SettingCheck setting { .offset = 0x15, .mask = 0xF0, .value = 0x10 };
    EXPECT_TRUE(setting.holds(0x1A));
    EXPECT_FALSE(setting.holds(0x2A));

    std::map<Address, std::uint8_t> memory { { 0x0203B25A, 0x14 }, { 0x0203B26B, 0x40 },
        { 0x0203B25B, 0x00 } };
    // Since at() throws for an address missing from the map, this also fails if the difficulty
    // checks read a byte other than these three.
    const auto read = [&](Address address) { return memory.at(address); };
    EXPECT_TRUE(allHold(RadicalRedAddresses::difficultyChecks, read));
    memory[0x0203B25B] = 0x10;
    EXPECT_FALSE(allHold(RadicalRedAddresses::difficultyChecks, read));
    // Put back first, so that the next failure can only come from the other byte, where 0x14
    // becomes 0x1C by one added bit.
    memory[0x0203B25B] = 0x00;
    memory[0x0203B25A] = 0x1C;
    EXPECT_FALSE(allHold(RadicalRedAddresses::difficultyChecks, read));
}

TEST(Defaults, AreWhatAProfileThatDoesNotNameThemGets)
{
    const GameProfile::AutoSaveLayout::Progress progress {};
    EXPECT_TRUE(std::holds_alternative<GameProfile::AutoSaveLayout::PokedexFlags::SaveBlock2>(
        progress.pokedexFlags.value));
    const GameProfile::MonCodec::Gen3 codec {};
    EXPECT_EQ(codec.origins, GameProfile::OriginsLayout::vanilla);
}

} // namespace
} // namespace prylfeatures
