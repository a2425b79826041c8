/*
 * Pins down the game profiles: which fields a hack may change relative to FireRed, and the
 * addresses, limits and tables that the rest of the program reads from them. The FireRed-based
 * profiles are compared as a whole, after copying over the fields that are allowed to differ, so
 * an unexpected difference anywhere else breaks equality. Since that copying hides the differing
 * values, other tests check a number of them directly. Parameterized and looped cases cover save
 * block locations, map rules and the Emerald family's introduction data.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/InclementEmeraldAddresses.hpp"
#include "PrylFeatures/profiles/RadicalRedAddresses.hpp"
#include "PrylFeatures/profiles/ReduxAddresses.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace prylfeatures {
namespace {

using Address = GameProfile::Address;
using MapKey = GameProfile::MapKey;

// The profile with the given fields taken from FireRed: equal to FireRed exactly when every other field is.
GameProfile withFireRedFields(
    GameProfile profile, const std::function<void(GameProfile&, const GameProfile&)>& copy)
{
    // The profile was passed by value, so overwriting its fields leaves the shared profile
    // untouched.
    copy(profile, GameProfile::fireRed());
    return profile;
}

TEST(LiquidCrystalProfile, IsFireRedWithItsOwnNameDigestTintAndNameTables)
{
    const auto& liquidCrystal = GameProfile::liquidCrystal();
    // The palette, digest and names are checked here because the comparison below replaces them
    // with FireRed's and would not notice a wrong value.
    EXPECT_TRUE(
        std::holds_alternative<GameProfile::PaletteSource::LiquidCrystalTint>(liquidCrystal.palette.value));
    EXPECT_EQ(liquidCrystal.sha1, RomIdentification::knownHacks().front().sha1);
    EXPECT_EQ(std::get<GameProfile::NameTable::InStruct>(liquidCrystal.names.items.value).count, 1000);
    EXPECT_EQ(withFireRedFields(liquidCrystal,
                  [](GameProfile& profile, const GameProfile& fireRed) {
                      profile.name = fireRed.name;
                      profile.sha1 = fireRed.sha1;
                      profile.palette = fireRed.palette;
                      profile.names = fireRed.names;
                  }),
        GameProfile::fireRed());
}

// Fields in which both FireRed-based rebuilds differ from FireRed.
void copyRebuildFields(GameProfile& profile, const GameProfile& fireRed)
{
    profile.name = fireRed.name;
    profile.sha1 = fireRed.sha1;
    profile.features = fireRed.features;
    profile.readAloud = fireRed.readAloud;
    profile.saveBlocks.block1 = fireRed.saveBlocks.block1;
    profile.saveBlocks.block2 = fireRed.saveBlocks.block2;
    profile.palette = fireRed.palette;
    profile.playerArt.table = fireRed.playerArt.table;
    profile.mon = fireRed.mon;
    profile.names.species = fireRed.names.species;
    profile.names.moves = fireRed.names.moves;
    profile.names.items = fireRed.names.items;
    profile.autoSave.progress.pokemonStorage = fireRed.autoSave.progress.pokemonStorage;
    profile.autoSave.directSave = fireRed.autoSave.directSave;
    profile.legacyRepair = fireRed.legacyRepair;
}

TEST(RadicalRedProfile, DiffersFromFireRedOnlyInItsOwnFields)
{
    // Radical Red's player art may differ in its table alone; the rest of playerArt still has to
    // match FireRed.
    EXPECT_EQ(withFireRedFields(GameProfile::radicalRed(), copyRebuildFields), GameProfile::fireRed());
}

TEST(ReduxProfile, DiffersFromFireRedOnlyInItsOwnFieldsAndPlayerArt)
{
    EXPECT_EQ(withFireRedFields(GameProfile::redux(),
                  [](GameProfile& profile, const GameProfile& fireRed) {
                      copyRebuildFields(profile, fireRed);
                      // Redux replaces its art entirely, so the whole structure is copied, which
                      // also covers the table copied just before.
                      profile.playerArt = fireRed.playerArt;
                  }),
        GameProfile::fireRed());
}

TEST(RebuildProfiles, CarryTheirOwnOptionsAndTables)
{
    using Features = GameProfile::Features;
    for (const auto* profile : { &GameProfile::radicalRed(), &GameProfile::redux() }) {
        SCOPED_TRACE(profile->name);
        // 0x1FF sets the nine lowest feature bits.
        EXPECT_EQ(profile->features.rawValue, 0x1FF);
        EXPECT_TRUE(std::holds_alternative<GameProfile::MonCodec::Gen3Plaintext>(profile->mon.value));
        EXPECT_TRUE(std::holds_alternative<GameProfile::PaletteSource::Hardware>(profile->palette.value));
        EXPECT_TRUE(profile->autoSave.directSave);
        EXPECT_FALSE(profile->legacyRepair);
        EXPECT_TRUE(profile->saveBlocks.block1.canBe(0x0202552C));
        // The rebuilds accept the first address but not the next aligned one, which FireRed
        // accepts below. Their block 1 does not have FireRed's range of possible places.
        EXPECT_FALSE(profile->saveBlocks.block1.canBe(0x02025530));
    }
    EXPECT_FALSE(GameProfile::fireRed().features.contains(Features::nativeFollower));
    EXPECT_TRUE(GameProfile::fireRed().saveBlocks.block1.canBe(0x02025530));

    const auto& radicalRed = GameProfile::radicalRed();
    // These four addresses are not among the fields copied by copyRebuildFields, so the equality
    // test above ties them to FireRed as well. Changing one in a single profile breaks that test
    // too.
    EXPECT_EQ(radicalRed.main.inBattleByte, 0x03003529U);
    EXPECT_EQ(radicalRed.world.paletteFadeActive, 0x02037ABFU);
    EXPECT_EQ(radicalRed.visibility.frlg->helpVideoState, 0x0203F18DU);
    EXPECT_EQ(radicalRed.autoSave.saveDialog.yesNoCursor, 0x0203ADE6U);
    EXPECT_EQ(radicalRed.playerArt.table.value,
        GameProfile::PlayerArt::Table { GameProfile::PlayerArt::Table::LiteralPool { 0x0907E580 } }.value);
    EXPECT_EQ(radicalRed.mon.limits().tradeSpecies, (profile::HalfOpenRange { 1, 1376 }));
    EXPECT_TRUE(radicalRed.playerArt.charactersSharePalette());
    // Move 1050 is within Radical Red's limits but outside Redux's below, although both use the
    // same plaintext layout, so the limits belong to the profile and not to the layout.
    EXPECT_TRUE(radicalRed.mon.limits().wireMoves.contains(1050));

    const auto& redux = GameProfile::redux();
    EXPECT_FALSE(redux.playerArt.charactersSharePalette());
    EXPECT_TRUE(redux.playerArt.drawsEachCharacter);
    EXPECT_FALSE(redux.mon.limits().wireMoves.contains(1050));
    EXPECT_EQ(std::get<GameProfile::NameTable::FixedWidth>(redux.names.species.value).count, 760);
    // The address is odd because the lowest bit of a function pointer selects Thumb code on this
    // processor.
    EXPECT_EQ(ReduxAddresses::CB2_HackPreTitle, 0x09900001U);
}

TEST(HackAddresses, SectionLengthsSumToTheSavedPayload)
{
    const auto sum = [](const auto& sections) {
        // The starting value sets the type of the sum, so it is added up in 64 bits whatever the
        // element type of the table.
        return std::accumulate(sections.begin(), sections.end(), std::int64_t {});
    };
    EXPECT_EQ(sum(RadicalRedAddresses::sections), 53340);
    EXPECT_EQ(sum(ReduxAddresses::sections), 53340);
    EXPECT_EQ(sum(InclementEmeraldAddresses::sections), 51976);
}

TEST(SaveBlockLocations, AcceptEveryAlignedAddressWithinTheSlack)
{
    struct Case {
        const GameProfile* profile;
        Address first;
        Address last;
    };
    for (const auto& [profile, first, last] : { Case { &GameProfile::fireRed(), 0x0202552C, 0x020255A8 },
             Case { &GameProfile::inclementEmerald(), 0x0202697C, 0x020269F8 } }) {
        SCOPED_TRACE(profile->name);
        // Walks byte by byte from 8 below the range to 8 above it, so misaligned addresses and
        // both edges are tried. The range spans 0x7C bytes, which gives 0x7C / 4 + 1 = 32 valid
        // addresses for each game. Testing at >= first before the subtraction keeps the remainder
        // from being taken of a wrapped value.
        for (Address at = first - 8; at <= last + 8; ++at)
            EXPECT_EQ(
                profile->saveBlocks.block1.canBe(at), at >= first && at <= last && (at - first) % 4 == 0)
                << std::hex << at;
    }
}

// The three answers are independent of each other, so each has its own flag and none may be
// derived from another.
struct MapCase {
    const GameProfile* profile;
    MapKey map;
    bool isolated;
    bool borrowed;
    bool noSave;
};

class MapRules : public testing::TestWithParam<MapCase> { };

TEST_P(MapRules, KnowWhereOthersAreHiddenThePartyIsBorrowedAndSavingIsRefused)
{
    const auto& [profile, map, isolated, borrowed, noSave] = GetParam();
    EXPECT_EQ(profile->visibility.isolatedMaps.contains(map), isolated);
    EXPECT_EQ(profile->party.borrowedPartyMaps.contains(map), borrowed);
    // The guards are optional, so a profile listed in the cases below must have them.
    EXPECT_EQ(profile->autoSave.menuGuards->noSaveMaps.contains(map), noSave);
}

// Map numbers do not carry over between the two games: { 27, 15 } meets all three rules in
// Inclement Emerald and none in Emerald, and { 26, 39 } is the reverse. { 26, 88 } is isolated
// without a borrowed party, and { 27, 5 } has a borrowed party but still allows saving.
INSTANTIATE_TEST_SUITE_P(Cases, MapRules,
    testing::Values(MapCase { &GameProfile::emerald(), { 26, 39 }, true, true, true },
        MapCase { &GameProfile::emerald(), { 25, 60 }, false, true, true },
        MapCase { &GameProfile::emerald(), { 26, 88 }, true, false, false },
        MapCase { &GameProfile::emerald(), { 27, 15 }, false, false, false },
        MapCase { &GameProfile::inclementEmerald(), { 27, 15 }, true, true, true },
        MapCase { &GameProfile::inclementEmerald(), { 26, 60 }, false, true, true },
        MapCase { &GameProfile::inclementEmerald(), { 27, 5 }, false, true, false },
        MapCase { &GameProfile::inclementEmerald(), { 26, 39 }, false, false, false }));

TEST(EmeraldFamilyProfiles, CarryMenuGuardsIntroductionsAndTheirArt)
{
    for (const auto* profile : { &GameProfile::emerald(), &GameProfile::inclementEmerald() }) {
        SCOPED_TRACE(profile->name);
        const auto& guards = *profile->autoSave.menuGuards;
        // std::ranges::includes needs both ranges sorted in the same order. A container without
        // ordering could not simply be swapped in for these steps.
        EXPECT_TRUE(std::ranges::includes(guards.savingSteps, guards.resultSteps));
        EXPECT_TRUE(std::ranges::includes(guards.savingSteps, guards.errorSteps));
        EXPECT_EQ(guards.savingSteps.size(), 6U);
        EXPECT_EQ(guards.noSaveFlag, 2188);
        EXPECT_EQ(profile->autoSave.neverSelect, (std::set<std::uint8_t> { 10 }));
        EXPECT_FALSE(profile->playerArt.charactersSharePalette());
        for (const auto& [key, character] : profile->playerArt.characters) {
            // An assertion and not an expectation: a wrong number of states ends the test before
            // the state checks run.
            ASSERT_EQ(character.states.size(), 4U);
            for (const auto& state : character.states) {
                const bool acroBike = state.kind == GameProfile::PlayerArt::StateKind::acroBike;
                const std::set<std::int64_t> wheelies { 20, 21, 22, 23, 36, 37, 38, 39 };
                // The acro bike state must list exactly these eight animations, and the other
                // states must list none, so an entry given to the wrong state fails.
                EXPECT_EQ(state.wheelieAnims, acroBike ? wheelies : std::set<std::int64_t> {});
                const bool underwater = state.kind == GameProfile::PlayerArt::StateKind::underwater;
                // The underwater state must have a palette of its own, while the others must share
                // the character's. Both directions are checked by comparing the equality with the
                // negated flag.
                EXPECT_EQ(state.basePalette == character.basePalette, !underwater);
            }
        }
        EXPECT_TRUE(profile->intro && profile->managedIntro);
    }
    const auto& intro = *GameProfile::emerald().intro;
    // The introduction's functions are reached through methods, and the results are odd, as
    // pointers to Thumb code are.
    EXPECT_EQ(intro.checkSave(), 0x0802F8D9U);
    EXPECT_EQ(intro.input(), 0x0803024DU);
    EXPECT_EQ(intro.execute(), 0x0803027DU);
    EXPECT_FALSE(GameProfile::emerald().features.contains(GameProfile::Features::trade));
}

TEST(InclementEmeraldProfile, BuildsItsIntroductionFromTheSpeechTasks)
{
    using A = InclementEmeraldAddresses;
    const auto& profile = GameProfile::inclementEmerald();
    const auto& managed = *profile.managedIntro;
    // The dialogue tasks are a subset of the main tasks, so a new dialogue task has to be added to
    // both sets and both counts raised.
    EXPECT_EQ(managed.mainTasks.size(), 40U);
    EXPECT_EQ(managed.dialogueTasks.size(), 14U);
    EXPECT_TRUE(std::ranges::includes(managed.mainTasks, managed.dialogueTasks));
    EXPECT_TRUE(std::ranges::all_of(managed.mainTasks, [](Address task) { return task % 2 == 1; }));
    // The address constants are used with bit 0 set to match the sets, whose entries are all odd.
    // Looking up a bare even address would find nothing.
    EXPECT_TRUE(managed.dialogueTasks.contains(A::Task_NewGameBirchSpeech_MainSpeech | 1));
    EXPECT_FALSE(managed.dialogueTasks.contains(A::Task_NewGameBirchSpeech_Init | 1));
    EXPECT_EQ(managed.nameYesNoTask, A::Task_NewGameBirchSpeech_ProcessYesNoMenu | 1);
    // at throws when the key is missing, so a lost menu fails the test instead of yielding an
    // empty entry.
    EXPECT_EQ(managed.choiceMenus.at(A::Task_NewGameBirchSpeech_ChooseDifficulty | 1),
        (GameProfile::ChoiceMenu { .target = 1, .maximum = 2 }));
    EXPECT_TRUE(managed.settings.at(0).holds(0x1A));
    EXPECT_EQ(profile.intro->newGame, A::Task_NewGameBirchSpeech_Init | 1);
    EXPECT_EQ(profile.names.items,
        (GameProfile::NameTable { GameProfile::NameTable::InStruct { 0x08670FF4, 52, 0, 17, 692 } }));
    EXPECT_EQ(profile.names.tradeNickname, GameProfile::TradeNickname::speciesNameBytes);
    EXPECT_EQ(profile.autoSave.storyFlags.offset, 0x18FCU);
    EXPECT_EQ(profile.main.inBattleByte, 0x03003039U);
    EXPECT_EQ(profile.world.paletteFadeActive, 0x02038EE3U);
    EXPECT_EQ(profile.party.borrowedPartyMaps.size(), 46U);
    // The three hacks based on FireRed must have neither kind of introduction data, so code that
    // handles them has to allow for both being absent.
    for (const auto* other :
        { &GameProfile::liquidCrystal(), &GameProfile::radicalRed(), &GameProfile::redux() })
        EXPECT_FALSE(other->intro || other->managedIntro) << other->name;
}

TEST(Profiles, TradeNicknamesAndObedienceFollowTheirFamily)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        // The layout's prefix decides the family, and nickname handling and the obedience rule
        // must both agree with it. A newly verified profile joins this loop by itself and has to
        // follow the same split.
        const bool emeraldFamily = profile->readAloud.layout.starts_with("BPEE");
        EXPECT_EQ(profile->names.tradeNickname,
            emeraldFamily ? GameProfile::TradeNickname::speciesNameBytes
                          : GameProfile::TradeNickname::speciesNameReadAloud);
        EXPECT_EQ(std::holds_alternative<GameProfile::ObedienceRule::BadgeFlags>(profile->obedience.value),
            emeraldFamily);
        EXPECT_FALSE(profile->names.natures);
        EXPECT_EQ(profile->saveFormat, GameProfile::SaveFormat::vanilla);
        // Badge flags are consecutive and the index counts from zero, so index 7 lies seven places
        // after flag01.
        EXPECT_EQ(profile->obedience.badgeFlag(7), profile->obedience.flag01() + 7);
    }
}

} // namespace
} // namespace prylfeatures
