/*
 * Checks how a profile is chosen for a game: by exact ROM digest first, then, for a trusted game
 * without a known digest, by a layout key of the FireRed family. Three parameterised suites cover
 * the digest lookup, the fallback and the choice to run the frame hook, with nullopt as the
 * expected name where no profile may be found. The remaining tests fix the search order, what the
 * derived family profile changes, and how added profiles rank behind the verified ones. Added
 * profiles go into state shared by the whole process, and nothing here takes them out again.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace prylfeatures {
namespace {

const std::string fireRedSHA1 = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

struct ROMCase {
    std::string sha1;
    std::optional<std::string> name;
};

class ProfileForROM : public testing::TestWithParam<ROMCase> { };

TEST_P(ProfileForROM, FindsTheVerifiedProfileByExactDigest)
{
    const auto profile = GameProfile::forROM(GetParam().sha1);
    EXPECT_EQ(profile ? std::optional(profile->name) : std::nullopt, GetParam().name);
    if (profile) {
        EXPECT_EQ(profile->sha1, GetParam().sha1);
    }
}

// The upper-case form of FireRed's digest finds nothing: digests are compared as text, without
// folding case, so a caller has to pass lower-case hex.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileForROM,
    testing::Values(ROMCase { "7acf9d4c14b570a375402cb4dd2619f910a8a45b", "Pokémon Liquid Crystal" },
        ROMCase { fireRedSHA1, "Pokémon FireRed 1.0" },
        ROMCase { "f3ae088181bf583e55daf962a92bb46f4f1d07b7", "Pokémon Emerald" },
        ROMCase { "207ed266cf2ebd209da0c0076eeda9c828d880f1", "Pokémon Inclement Emerald" },
        ROMCase { "891496dd316484c2bc99d63abe64b35a13ba34ce", "Pokémon Crystal Advance Redux" },
        ROMCase { "964f951a0fdaf209e4ea1344883ef0d557bb3a80", "Pokémon Radical Red 4.1" },
        ROMCase { "41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC", std::nullopt },
        ROMCase { "dd5945db9b930750cb39d00c84da8571feebf417", std::nullopt }, ROMCase { "", std::nullopt }));

// The order is part of the contract: a new verified profile has to be entered here at its place in
// the search, and in the size check of the last test.
TEST(VerifiedProfiles, AreSearchedInTheirFixedOrder)
{
    std::vector<std::string> names;
    for (const auto* profile : GameProfile::verified())
        names.push_back(profile->name);
    EXPECT_EQ(names,
        (std::vector<std::string> { "Pokémon Liquid Crystal", "Pokémon FireRed 1.0", "Pokémon Emerald",
            "Pokémon Inclement Emerald", "Pokémon Crystal Advance Redux", "Pokémon Radical Red 4.1" }));
}

struct GameCase {
    const char* label;
    std::optional<std::string> sha1;
    std::string layoutKey;
    bool trusted;
    std::optional<std::string> name;
};

class ProfileForGame : public testing::TestWithParam<GameCase> { };

TEST_P(ProfileForGame, PrefersTheVerifiedProfileThenTheTrustedFireRedFamily)
{
    const auto& param = GetParam();
    // The view points into the string held by the test parameter, which outlives the call.
    const auto profile
        = GameProfile::forGame(param.sha1 ? std::optional<std::string_view>(*param.sha1) : std::nullopt,
            param.layoutKey, param.trusted);
    EXPECT_EQ(profile ? std::optional(profile->name) : std::nullopt, param.name);
}

// The first case shows the precedence: a known digest wins even with an Emerald key and no trust.
// Without one, trust and a family key are both needed, and the key must match exactly, so "bpre"
// is refused although "BPRE" is accepted.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileForGame,
    testing::Values(
        GameCase { "knownDigestIgnoresLayout", fireRedSHA1, "BPEE", false, "Pokémon FireRed 1.0" },
        GameCase { "unknownDigestTrustedFireRed", "0000000000000000000000000000000000000000", "BPRE", true,
            "FireRed family (BPRE)" },
        GameCase { "unknownDigestUntrusted", "0000000000000000000000000000000000000000", "BPRE", false,
            std::nullopt },
        GameCase { "noDigestLeafGreen", std::nullopt, "BPGE", true, "FireRed family (BPGE)" },
        GameCase { "noDigestFireRed11", std::nullopt, "BPRE1", true, "FireRed family (BPRE1)" },
        GameCase { "noDigestEmeraldKey", std::nullopt, "BPEE", true, std::nullopt },
        GameCase { "noDigestUnknownKey", std::nullopt, "AXVE", true, std::nullopt },
        GameCase { "noDigestLowercaseKey", std::nullopt, "bpre", true, std::nullopt }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LegacyFireRedFamily, IsLiquidCrystalWithTheReadersNameTablesAndWithoutTrade)
{
    const auto derived = GameProfile::legacyFireRedFamily("BPRE1", true);
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->sha1, "");
    // 0xEF is the eight standard options, 0xFF, without the trade bit, 0x10.
    EXPECT_EQ(derived->features.rawValue, 0xEF);
    EXPECT_FALSE(derived->features.contains(GameProfile::Features::trade));
    EXPECT_TRUE(derived->features.contains(GameProfile::Features::frameHook));
    EXPECT_EQ(derived->readAloud, (GameProfile::ReadAloudKeys { "BPRE1", "BPRE1" }));
    using NameTable = GameProfile::NameTable;
    EXPECT_EQ(derived->names,
        (GameProfile::NameTables {
            .species = { NameTable::FixedWidth { 0x08245F50, 11, 440 } },
            .moves = { NameTable::FixedWidth { 0x08247104, 13, 400 } },
            .items = { NameTable::InStruct { 0x083DB098, 44, 0, 14, 1000 } },
            .natures = std::nullopt,
            .tradeNickname = GameProfile::TradeNickname::speciesNameReadAloud,
        }));

    // LeafGreen shares FireRed's layout and so its ROM tables.
    EXPECT_EQ(GameProfile::legacyFireRedFamily("BPGE", true)->names,
        GameProfile::legacyFireRedFamily("BPRE", true)->names);
    // The BPRE table lies 0x70 bytes below the BPRE1 table checked above, so the name tables have
    // to be picked by layout key and cannot be one set for the family.
    EXPECT_EQ(GameProfile::legacyFireRedFamily("BPRE", true)->names.species,
        (NameTable { NameTable::FixedWidth { 0x08245EE0, 11, 440 } }));

    // Putting back the five fields that the derivation replaces must give Liquid Crystal again,
    // which proves that the rest was carried over unchanged. If the derivation starts to replace
    // another field, it has to be restored here too.
    auto restored = *derived;
    const auto& liquidCrystal = GameProfile::liquidCrystal();
    restored.name = liquidCrystal.name;
    restored.sha1 = liquidCrystal.sha1;
    restored.features = liquidCrystal.features;
    restored.readAloud = liquidCrystal.readAloud;
    restored.names = liquidCrystal.names;
    EXPECT_EQ(restored, liquidCrystal);
    EXPECT_TRUE(restored.legacyRepair);
}

struct FrameHookCase {
    const char* label;
    std::optional<GameProfile> profile;
    std::optional<GameProfile::Address> textPrinters;
    bool runs;
};

class RunsFrameHook : public testing::TestWithParam<FrameHookCase> { };

// A profile decides alone through its frameHook option; the text printers address counts only when
// there is no profile. The case with both a hookless profile and a table pins this, as the table
// must not switch the hook back on.
TEST_P(RunsFrameHook, FollowsTheProfileOrTheTextPrintersTable)
{
    EXPECT_EQ(GameProfile::runsFrameHook(GetParam().profile, GetParam().textPrinters), GetParam().runs);
}

GameProfile withoutFrameHook()
{
    auto profile = GameProfile::fireRed();
    // 0x7F keeps the lower seven options and clears bit 7, the frame hook.
    profile.features = GameProfile::Features { 0x7F };
    return profile;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunsFrameHook,
    testing::Values(FrameHookCase { "fireRed", GameProfile::fireRed(), std::nullopt, true },
        FrameHookCase { "emerald", GameProfile::emerald(), std::nullopt, true },
        FrameHookCase { "profileWithoutHookIgnoresTable", withoutFrameHook(), 0x02020034, false },
        FrameHookCase { "unprofiledWithTable", std::nullopt, 0x02020034, true },
        FrameHookCase { "unprofiledWithoutTable", std::nullopt, std::nullopt, false }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(AddedProfiles, AreFoundAfterTheVerifiedOnesByExactDigest)
{
    GameProfile cartridge = GameProfile::fireRed();
    cartridge.name = "An assembled cartridge";
    cartridge.sha1 = "00112233445566778899aabbccddeeff00112233";
    // The shadow keeps FireRed's digest and differs in name only, so the name returned below tells
    // which of the two entries was found.
    GameProfile shadow = GameProfile::fireRed();
    shadow.name = "A second entry for FireRed";
    GameProfile::add(cartridge);
    GameProfile::add(shadow);

    EXPECT_EQ(GameProfile::forROM(cartridge.sha1), cartridge);
    // The key and trust would also allow the family profile, but the digest of an added profile
    // comes before that fallback.
    EXPECT_EQ(GameProfile::forGame(cartridge.sha1, "BPRE", true), cartridge);
    EXPECT_EQ(GameProfile::forROM(fireRedSHA1)->name, "Pokémon FireRed 1.0");
    EXPECT_FALSE(GameProfile::forROM("00112233445566778899AABBCCDDEEFF00112233"));
    // Adding does not grow the verified list; lookups consult the added profiles separately.
    EXPECT_EQ(GameProfile::verified().size(), 6u);
}

} // namespace
} // namespace prylfeatures
