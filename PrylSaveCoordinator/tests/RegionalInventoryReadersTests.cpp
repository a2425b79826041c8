/*
 * Compares the save reader and the live reader on one game state and pins down what each of them
 * refuses. `heldGame` supplies the state, which the fixture turns into an image or a memory
 * snapshot. For the save reader the tests vary the image or a field of its binding through
 * `rebound`; for the live reader they vary the block shifts, the ROM and the party count.
 */
#include "PrylSaveCoordinator/tests/RegionalGameFixture.hpp"

#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"
#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryReaders.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator {
namespace {

using prylregionalpolicy::RegionalHoldingLocation;
using prylregionalpolicy::RegionalManifestError;
using prylregionalpolicy::RegionalSaveBinding;
using prylregionalpolicy::fixtures::failure;
using prylruntime::GameSaveProfile;
using Case = RegionalManifestError::Case;

// A game holding two in the party and three in the PC, the first and the last PC slot among them.
fixtures::RegionalGame heldGame()
{
    fixtures::RegionalGame game;
    // The personalities are all different, so two records swapped between slots would show up in
    // the comparison. 419 is the last of 14 boxes of 30 slots.
    const std::pair<RegionalHoldingLocation, std::uint32_t> held[]
        = { { RegionalHoldingLocation::party(0), 1 }, { RegionalHoldingLocation::party(1), 2 },
              { RegionalHoldingLocation::pc(0), 3 }, { RegionalHoldingLocation::pc(217), 4 },
              { RegionalHoldingLocation::pc(419), 5 } };
    for (const auto& [location, personality] : held) {
        prylregionalpolicy::fixtures::Mon mon;
        mon.personality = personality;
        game.areas.place(location, prylregionalpolicy::fixtures::boxRecord(mon));
    }
    return game;
}

// The ID bytes are spelt out rather than computed, which checks the byte order independently of
// the fixture. They hold only for the default `trainerID`.
prylruntime::CanonicalTrainerIdentity trainerOf(const fixtures::RegionalGame& game)
{
    return { std::vector<std::uint8_t>(game.name.begin(), game.name.end()), game.gender,
        { 0x0D, 0x0C, 0x0B, 0x0A } };
}

// Account, profile, ROM, campaign and revision are carried over, so a refusal can be traced to the
// three values passed in.
RegionalSaveBinding rebound(
    const RegionalSaveBinding& save, std::string lineage, std::string digest, std::uint32_t counter)
{
    return { save.account(), save.profile(), save.rom(), save.campaign(), std::move(lineage), save.revision(),
        std::move(digest), counter };
}

TEST(RegionalInventoryReadersTest, TheSaveAndTheRunningGameOfOneStateGiveTheSameHoldingsOnEveryCartridge)
{
    const fixtures::RegionalGame game = heldGame();
    // Covers both memory layouts of the fixture, and two cartridges that share one of them.
    for (const GameSaveProfile* profile :
        { &GameSaveProfile::fireRed10(), &GameSaveProfile::liquidCrystal(), &GameSaveProfile::emerald() }) {
        SCOPED_TRACE(profile->name());
        const std::vector<std::uint8_t> image = game.save(*profile, 12);
        const RegionalInventoryView saved
            = RegionalInventoryReaders::accepted(image, fixtures::bindingOf(*profile, image));
        // With a shift other than zero the trainer and storage are not at their base addresses, so
        // the reader has to follow the stored pointers to find them.
        const RegionalInventoryView running
            = RegionalInventoryReaders::live(game.memory(*profile, { 8, 8, 8 }));
        EXPECT_EQ(saved.inventory, game.areas.inventory());
        EXPECT_EQ(running.inventory, game.areas.inventory());
        // Without the count, the two comparisons above would also hold for inventories that are
        // all empty.
        EXPECT_EQ(saved.inventory.records().size(), 5u);
        EXPECT_EQ(saved.trainer, trainerOf(game));
        EXPECT_EQ(running.trainer, trainerOf(game));
    }
}

TEST(RegionalInventoryReadersTest, TheSaveReaderTakesOnlyTheBoundSave)
{
    const fixtures::RegionalGame game = heldGame();
    const GameSaveProfile& fireRed = GameSaveProfile::fireRed10();
    const std::vector<std::uint8_t> image = game.save(fireRed, 12);
    const RegionalSaveBinding bound = fixtures::bindingOf(fireRed, image);
    // The last row below depends on this: the lineage is the ID in the order the save stores it,
    // so the reversed spelling really is a different one.
    ASSERT_EQ(bound.lineage(), "0d0c0b0a");
    const std::vector<std::uint8_t> later = game.save(fireRed, 13);

    struct Row {
        const char* what;
        // A reference, so `image` and `later` have to outlive the rows.
        const std::vector<std::uint8_t>& image;
        RegionalSaveBinding save;
        Case refusal;
    };
    // In the first row both digest and counter are off. After that a single value is wrong: in the
    // second the digest fits the later image but the counter is still 12, in the third only the
    // counter is 13, and in the fourth only the lineage differs.
    const Row rows[] = {
        { "the save one counter later", later, bound, Case::inventoryChanged },
        { "the later save's digest with the bound counter", later,
            rebound(bound, bound.lineage(), fixtures::bindingOf(fireRed, later).digest(), bound.counter()),
            Case::inventoryChanged },
        { "another counter", image, rebound(bound, bound.lineage(), bound.digest(), 13),
            Case::inventoryChanged },
        { "the lineage spelt most significant byte first", image,
            rebound(bound, "0a0b0c0d", bound.digest(), bound.counter()), Case::inventoryChanged },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(failure([&] { RegionalInventoryReaders::accepted(row.image, row.save); }), row.refusal);
    }
    // Zero bytes of the right length are not a save at all, so the reader fails with the save's
    // own error before the binding matters.
    EXPECT_THROW(RegionalInventoryReaders::accepted(std::vector<std::uint8_t>(image.size()), bound),
        prylruntime::SaveError);
}

TEST(RegionalInventoryReadersTest, TheLiveReaderTakesSaveBlocksOnlyAtOneCommonShiftOfAtMost124Bytes)
{
    const fixtures::RegionalGame game = heldGame();
    const GameSaveProfile& fireRed = GameSaveProfile::fireRed10();
    // Steps of 4 from 0 to 124 give 32 accepted placements.
    for (std::int32_t shift = 0; shift <= 124; shift += 4)
        EXPECT_EQ(RegionalInventoryReaders::live(game.memory(fireRed, { shift, shift, shift })).inventory,
            game.areas.inventory())
            << shift;

    // 128 is the first multiple of 4 past the limit, 2 is not a multiple of 4, and -4 lies below
    // the base. In {8, 8, 12} and {4, 0, 0} each shift would be accepted if all three were equal.
    const std::array<std::int32_t, 3> refused[]
        = { { 128, 128, 128 }, { 2, 2, 2 }, { -4, -4, -4 }, { 8, 8, 12 }, { 4, 0, 0 }, { 0, 0, -4 } };
    for (const auto& shifts : refused)
        EXPECT_EQ(failure([&] { RegionalInventoryReaders::live(game.memory(fireRed, shifts)); }),
            Case::inventoryChanged)
            << shifts[0] << " " << shifts[1] << " " << shifts[2];
}

TEST(RegionalInventoryReadersTest, TheLiveReaderRefusesAnUnknownCartridgeAndAPartyCountAboveSix)
{
    fixtures::RegionalGame game = heldGame();
    prylruntime::ReservedEmulatorSnapshot unknown = game.memory(GameSaveProfile::fireRed10());
    // Only the ROM changes while the memory stays valid, so the refusal can come from nothing
    // else. The value keeps the 40 characters of a SHA-1.
    unknown.romID = std::string(40, 'a');
    EXPECT_EQ(failure([&] { RegionalInventoryReaders::live(unknown); }), Case::scopeChanged);

    // The count byte becomes 7 while the party area still has room for six records. Using Emerald
    // here also exercises the other count address.
    game.areas.partyCount = 7;
    EXPECT_EQ(failure([&] { RegionalInventoryReaders::live(game.memory(GameSaveProfile::emerald())); }),
        Case::inventoryChanged);
}

} // namespace
} // namespace prylsavecoordinator
