#include "PrylFeatures/world/GameFollowerReader.hpp"

#include "PrylFeatures/text/GameTextReader.hpp"

#include "WorldMemory.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::GameFollowerReader;
using prylfeatures::GameProfile;
using prylworld::FollowerAppearance;
using worldtest::WorldScene;

constexpr std::array<std::uint16_t, 6> stats { 1, 1, 1, 1, 1, 1 };

std::optional<FollowerAppearance> leadOf(const GameProfile& profile, const std::vector<std::uint8_t>& plain,
    std::uint8_t count = 1, std::optional<std::span<const std::uint8_t>> rom = std::nullopt)
{
    WorldScene scene(profile);
    scene.setPartyRecord(0, worldtest::storedPartyRecord(profile, plain));
    scene.setPartyCount(count);
    return GameFollowerReader(profile, rom).read(scene.memory().snapshot());
}

std::vector<std::uint8_t> mon(
    std::uint16_t species, std::uint32_t personality, std::uint32_t trainerId = 0x1234ABCD)
{
    return worldtest::plainPartyRecord(species, 10, 0, { 1 }, stats, personality, trainerId);
}

TEST(GameFollowerReader, ReadsTheFirstPartyMonWithoutAnImageInEveryVerifiedGame)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> record;
        std::uint8_t count;
        std::optional<FollowerAppearance> expected;
    };
    auto egg = mon(25, 0x10);
    egg[19] |= 0x04;
    auto badEgg = mon(25, 0x10);
    badEgg[19] |= 0x01;
    // Bit 30 of the IV word, the egg flag of the record's misc substructure.
    auto eggByItsIVs = mon(25, 0x10);
    eggByItsIVs[75] |= 0x40;
    const Case cases[] {
        { "pikachu", mon(25, 0x10), 1, FollowerAppearance::make(25, 0, false, false) },
        { "six in the party", mon(25, 0x10), 6, FollowerAppearance::make(25, 0, false, false) },
        { "party count 0", mon(25, 0x10), 0, std::nullopt },
        { "party count 7", mon(25, 0x10), 7, std::nullopt },
        { "species 0", mon(0, 0x10), 1, std::nullopt },
        { "species beyond the table", mon(277, 0x10), 1, std::nullopt },
        { "an egg", egg, 1, std::nullopt },
        { "a bad egg", badEgg, 1, std::nullopt },
        { "an egg by its IVs", eggByItsIVs, 1, std::nullopt },
        { "shiny", mon(25, 0, 0), 1, FollowerAppearance::make(25, 0, true, false) },
        { "not shiny", mon(25, 8, 0), 1, FollowerAppearance::make(25, 0, false, false) },
        { "unown letter", mon(201, 0x03030303), 1, FollowerAppearance::make(201, 3, false, false) },
    };
    // Each record as the game stores it: encrypted, in the expansion layout or plain.
    for (const auto* profile : GameProfile::verified())
        for (const auto& testCase : cases) {
            SCOPED_TRACE(profile->name + ": " + testCase.name);
            EXPECT_EQ(leadOf(*profile, testCase.record, testCase.count), testCase.expected);
        }
}

TEST(GameFollowerReader, AWrongChecksumIsNoFollowerWhereRecordsAreEncrypted)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        WorldScene scene(*profile);
        auto stored = worldtest::storedPartyRecord(*profile, mon(25, 0x10));
        stored[28] ^= 0x01;
        scene.setPartyRecord(0, stored);
        scene.setPartyCount(1);
        // Only encrypted records are checked against their checksum; the plain ones of the rebuilt FireRed
        // hacks are read as they are.
        const bool plain = std::holds_alternative<GameProfile::MonCodec::Gen3Plaintext>(profile->mon.value);
        EXPECT_EQ(
            GameFollowerReader(*profile, std::nullopt).read(scene.memory().snapshot()).has_value(), plain);
    }
}

TEST(GameFollowerReader, BorrowedMapsHideTheFollowerUnlessIdle)
{
    GameProfile profile = GameProfile::fireRed();
    profile.party.borrowedPartyMaps = { { 9, 9 } };
    struct Case {
        const char* name;
        std::function<void(WorldScene&)> change;
        bool follows;
    };
    const Case cases[] {
        { "idle", [](WorldScene&) {}, true },
        { "script running", [&](WorldScene& s) { s.memory().put8(profile.idle.scriptContextStatus, 1); },
            false },
        { "in battle", [&](WorldScene& s) { s.memory().put8(profile.main.inBattleByte, 2); }, false },
        { "controls locked", [&](WorldScene& s) { s.memory().put8(profile.idle.lockFieldControls, 1); },
            false },
        { "off the overworld", [](WorldScene& s) { s.setOverworld(false); }, false },
        { "on a borrowed map", [](WorldScene& s) { s.stand({ .mapGroup = 9, .mapNum = 9 }); }, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WorldScene scene(profile);
        scene.setPartyRecord(0, worldtest::storedPartyRecord(profile, mon(25, 0x10)));
        scene.setPartyCount(1);
        testCase.change(scene);
        EXPECT_EQ(GameFollowerReader(profile, std::nullopt).read(scene.memory().snapshot()).has_value(),
            testCase.follows);
    }
}

// A FireRed image holding a species table that maps internal species 1 to 3 onto national 400, 25 and
// 999, and gender ratios for them.
std::vector<std::uint8_t> fireRedImage(std::array<std::uint8_t, 3> ratios)
{
    std::vector<std::uint8_t> rom(0x254784 + 28 * 412);
    const auto offset
        = prylfeatures::GameTextReader::menuLayouts().at("BPRE").speciesToNationalDex - 0x08000000;
    const std::uint16_t nationals[] { 400, 25, 999 };
    for (std::size_t index = 0; index < 3; ++index) {
        rom[offset + 2 * index] = static_cast<std::uint8_t>(nationals[index]);
        rom[offset + 2 * index + 1] = static_cast<std::uint8_t>(nationals[index] >> 8);
        rom[0x254784 + 28 * (index + 1) + 16] = ratios[index];
    }
    return rom;
}

TEST(GameFollowerReader, TablesComeFromTheImage)
{
    const auto& profile = GameProfile::fireRed();
    const auto rom = fireRedImage({ 127, 254, 255 });
    const GameFollowerReader reader(profile, rom);
    ASSERT_EQ(reader.nationalSpecies().size(), 412u);
    EXPECT_EQ(reader.nationalSpecies()[0], 0);
    EXPECT_EQ(reader.nationalSpecies()[1], 0) << "national 400 lies beyond the FireRed range";
    EXPECT_EQ(reader.nationalSpecies()[2], 25);
    EXPECT_EQ(reader.nationalSpecies()[3], 0);
    ASSERT_TRUE(reader.genderRatios());
    EXPECT_EQ(reader.genderRatios()->size(), 412u);

    const GameFollowerReader shortImage(profile, std::span(rom).first(1000));
    EXPECT_TRUE(shortImage.nationalSpecies().empty());
    EXPECT_FALSE(shortImage.genderRatios());
    EXPECT_FALSE(leadOf(profile, mon(25, 0x10), 1, std::span(rom).first(1000)));
}

TEST(GameFollowerReader, GenderFollowsTheSpeciesRatio)
{
    const auto& profile = GameProfile::fireRed();
    struct Case {
        std::uint8_t ratio;
        std::uint32_t personality;
        bool female;
    };
    const Case cases[] {
        { 254, 0xFF, true },
        { 255, 0x00, false },
        { 127, 126, true },
        { 127, 127, false },
        { 0, 0, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(int(testCase.ratio));
        const auto rom = fireRedImage({ 0, testCase.ratio, 0 });
        const auto lead = leadOf(profile, mon(2, testCase.personality), 1, rom);
        ASSERT_TRUE(lead);
        EXPECT_EQ(lead->species, 25);
        EXPECT_EQ(lead->female, testCase.female);
    }
}

} // namespace
