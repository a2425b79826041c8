/*
 * Builds altered copies of the test cartridge, loads them with a chosen trainer difficulty and
 * reads the live ROM back to see which trainer records, parties and moves were rewritten.
 * bossCartridge edits an image and registers its rows, and bossHandle then configures a handle and
 * loads that image. The order matters: rows are found by the hash of the finished image, and
 * difficulty and seed are set before the load that applies them. One test skips the load's
 * rewriting and asks TrainerTeamPlanner for moves directly.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/TrainerTeam.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"
#include "VeskCore/tests/cartridge/TrainerStrategySites.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace veskcore::testing {
namespace {

namespace bosses = veskcore::testcartridge;

constexpr std::uint32_t bossTrainerSize = 40;
constexpr std::uint32_t sharedPartyOffset = 0x41100; // trainers 1 and 2
// Moves the shared learnset teaches by level 10 and by level 14.
constexpr std::array<std::uint16_t, 4> bossMovesAtLevel10 { 52, 33, 45, 39 };
// The randomized case accepts a move from anywhere in this list, so its order carries no meaning
// there.
const std::vector<std::uint16_t> bossLearnsetByLevel14 { 33, 45, 39, 52, 10 };

std::uint32_t bossRecord(std::uint32_t trainer)
{
    return bosses::trainersOffset + bossTrainerSize * trainer;
}

// Joins two little-endian halfwords, the lower address giving the low half: 0x1100 followed by
// 0x0804 reads as 0x08041100.
std::uint32_t liveWord(VeskCore* handle, std::uint32_t offset)
{
    return liveHalf(handle, offset) | static_cast<std::uint32_t>(liveHalf(handle, offset + 2)) << 16;
}

// Stores the low byte first, as the cartridge does: 0x1234 becomes 34 12. The caller must keep
// offset + 1 inside the image.
void putImageHalf(std::vector<std::uint8_t>& rom, std::uint32_t offset, std::uint16_t value)
{
    rom[offset] = static_cast<std::uint8_t>(value);
    rom[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A cartridge of its own (rows are keyed by SHA-1 and stay for the process), known to the randomizer and
// to the trainer strategy.
std::vector<std::uint8_t> bossCartridge(const std::function<void(std::vector<std::uint8_t>&)>& change)
{
    std::vector<std::uint8_t> rom = cartridgeVariant(0x7FF80);
    // The edit has to come before the rows below are made, since they are looked up by the hash of
    // the final bytes. A later change to the image would leave it without matching rows.
    change(rom);
    addRandomizerProfile(bosses::randomProfileOf(platform::sha1(rom)));
    addTrainerStrategyRow(bosses::trainerStrategyRowOf(rom));
    return rom;
}

// Settings go in before the load because the load applies them. A null seed leaves the randomizer
// unconfigured; any other must point to 32 bytes. Tests that expect a refusal pass the result they
// want and still get the handle back to inspect.
Handle bossHandle(const std::vector<std::uint8_t>& rom, std::uint8_t difficulty,
    const std::uint8_t* seed = nullptr, VeskResult expected = VESK_RESULT_OK)
{
    Handle handle = createHandle();
    EXPECT_EQ(vesk_core_configure_trainer_difficulty(handle.get(), difficulty), VESK_RESULT_OK);
    if (seed) {
        EXPECT_EQ(vesk_core_configure_randomizer(handle.get(), seed, 32), VESK_RESULT_OK);
    }
    const std::vector<std::uint8_t> save = blankSave();
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), save.data(), save.size()), expected);
    return handle;
}

// The shared party as a Grass boss's two Bulbasaur-line members: first the ace, species 2 at level 12,
// then species 1 at level 10.
void bulbasaurLine(std::vector<std::uint8_t>& rom)
{
    // Members of this party take eight bytes, with the level at + 2 and the species at + 4, so the
    // second member starts at + 8.
    rom[sharedPartyOffset + 2] = 12;
    putImageHalf(rom, sharedPartyOffset + 4, 2);
    rom[sharedPartyOffset + 8 + 2] = 10;
    putImageHalf(rom, sharedPartyOffset + 8 + 4, 1);
}

TEST(TrainerDifficulty, ADuplicateOfTheLeadersFamilyGivesWayToTheBestCoverage)
{
    const std::vector<std::uint8_t> rom = bossCartridge(bulbasaurLine);
    Handle handle = bossHandle(rom, 1);
    const std::uint32_t record = bossRecord(bosses::strategyBossTrainer);
    EXPECT_EQ(liveByte(handle.get(), record), 1) << "the party now carries moves";
    // The pointer at + 36 of the record is a bus address, so romBase is added to the image offset.
    // It must now lead to the reserved space and not to the shared party.
    ASSERT_EQ(liveWord(handle.get(), record + 36), romBase + bosses::strategyPartySpace);
    const std::uint32_t party = bosses::strategyPartySpace;
    EXPECT_EQ(liveHalf(handle.get(), party + 4), 2) << "the ace stays";
    EXPECT_EQ(liveHalf(handle.get(), party + 2), 12);
    // Grass/Psychic (372) widens the types most within -50 to +80 of 300: Grass/Ice (390) is too strong,
    // Grass/Bug (300) covers as much but is weaker, and Grass/Dragon (378) evolves only at level 16.
    const std::uint32_t replaced = party + 16;
    EXPECT_EQ(liveHalf(handle.get(), replaced + 4), 102);
    EXPECT_EQ(liveHalf(handle.get(), replaced + 2), 10);
    // Rewritten members are 16 bytes long because four moves follow the species from + 6. That is
    // why the second member lies at party + 16 and not + 8.
    for (std::uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(liveHalf(handle.get(), replaced + 6 + 2 * k), bossMovesAtLevel10[k]) << "move " << k;
    }
    EXPECT_EQ(liveWord(handle.get(), bossRecord(1) + 36), romBase + sharedPartyOffset)
        << "the trainer sharing the party keeps it";
}

TEST(TrainerDifficulty, ATeamWithoutDuplicatesKeepsItsSpecies)
{
    // With no edit to the party there is no shared family to break up. The party is still found
    // through the record's pointer, and both species must come through unchanged.
    Handle handle = bossHandle(bossCartridge([](auto&) {}), 1);
    const std::uint32_t party
        = liveWord(handle.get(), bossRecord(bosses::strategyBossTrainer) + 36) - romBase;
    EXPECT_EQ(liveHalf(handle.get(), party + 4), 74);
    EXPECT_EQ(liveHalf(handle.get(), party + 16 + 4), 95);
}

TEST(TrainerDifficulty, CustomMovesStayUnlessTheGameIsRandomized)
{
    const std::vector<std::uint8_t> rom = bossCartridge([](auto&) {});
    // Any fixed seed would do; the test relies on where the moves come from and not on which ones
    // are drawn.
    std::array<std::uint8_t, 32> seed {};
    seed[0] = 9;
    for (const bool randomized : { false, true }) {
        SCOPED_TRACE(randomized);
        Handle handle = bossHandle(rom, 1, randomized ? seed.data() : nullptr);
        ASSERT_EQ(handle->randomizer.randomized, randomized);
        const std::uint32_t party
            = liveWord(handle.get(), bossRecord(bosses::strategyMovesBoss) + 36) - romBase;
        // Both runs must have moved the party into the reserved space, so the moves read below are
        // the rewritten ones and not the cartridge's originals.
        ASSERT_GE(party, bosses::strategyPartySpace);
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint16_t move = liveHalf(handle.get(), party + 6 + 2 * k);
            // Randomized, each slot must hold a move from the learnset up to level 14. Otherwise
            // the custom moves 1, 2, 3 and 4 must survive in their order.
            if (randomized) {
                EXPECT_EQ(std::ranges::count(bossLearnsetByLevel14, move), 1) << move;
            } else {
                EXPECT_EQ(move, k + 1);
            }
        }
    }
}

TEST(TrainerDifficulty, CampaignTrainersThinkHarderAndAFerryLoadChangesNothing)
{
    const std::vector<std::uint8_t> rom = bossCartridge([](auto&) {});
    for (const std::uint8_t difficulty : { 0, 1 }) {
        SCOPED_TRACE(int { difficulty });
        Handle handle = bossHandle(rom, difficulty);
        // Starts at 1, leaving record 0 unchecked. At difficulty 1 the word at + 28 becomes 7 for
        // trainers with a party, while difficulty 0 must leave it at 0 for all of those visited.
        for (std::uint32_t trainer = 1; trainer < bosses::trainerCount; ++trainer) {
            const bool campaign = trainer != 5; // trainer 5 has no party
            EXPECT_EQ(liveWord(handle.get(), bossRecord(trainer) + 28), difficulty == 1 && campaign ? 7u : 0u)
                << "trainer " << trainer;
        }
        // At difficulty 0 the boss still points at the shared party, which shows that nothing was
        // moved.
        EXPECT_EQ(liveWord(handle.get(), bossRecord(bosses::strategyBossTrainer) + 36) - romBase,
            difficulty == 1 ? bosses::strategyPartySpace : sharedPartyOffset);
    }
}

struct PlannedMovesCase {
    const char* name;
    std::vector<std::uint16_t> learnset; // all learned at level 1
    std::array<std::uint16_t, 4> planned;
};

TEST(TrainerDifficulty, TheMovePlannerPicksStrongVariedMovesAndVariedHelp)
{
    // Species 43: every base stat 50, Grass/Bug.
    const PlannedMovesCase cases[] {
        { "a new type beats a stronger move of a type already taken", { 157, 158, 52 }, { 157, 52, 158, 0 } },
        { "striking first counts", { 88, 98, 52 }, { 98, 88, 52, 0 } },
        { "a second move of one role helps less", { 45, 200, 201, 202, 203 }, { 202, 200, 203, 201 } },
        { "the earliest of equal moves", { 52, 55 }, { 52, 55, 0, 0 } },
        { "a damaging move first", { 45, 33 }, { 33, 45, 0, 0 } },
        { "nothing learned", {}, { 0, 0, 0, 0 } },
    };
    for (const PlannedMovesCase& planned : cases) {
        SCOPED_TRACE(planned.name);
        // Writes a private learnset into the image and points species 43 at it, so the planner has
        // exactly the listed moves to choose from.
        constexpr std::uint32_t learnset = 0x6E800;
        const std::vector<std::uint8_t> rom = bossCartridge([&](auto& image) {
            std::uint32_t at = learnset;
            for (std::uint16_t move : planned.learnset) {
                // An entry keeps the level from bit 9 up and the move in the low nine bits: move
                // 157 at level 1 is 0x200 | 0x9D = 0x29D.
                putImageHalf(image, at, static_cast<std::uint16_t>(1 << 9 | move));
                at += 2;
            }
            // The terminator follows directly after the last entry. For the empty learnset it is
            // the only thing written, which gives the case with nothing learned.
            putImageHalf(image, at, 0xFFFF);
            // The pointer is written as two halves. The low half takes only the offset, which is
            // correct as long as the low 16 bits of romBase are zero.
            putImageHalf(image, bosses::learnsetPointersOffset + 4 * 43, learnset & 0xFFFF);
            putImageHalf(image, bosses::learnsetPointersOffset + 4 * 43 + 2, (romBase + learnset) >> 16);
        });
        Handle handle = bossHandle(rom, 0);
        const std::optional<RandomProfile> profile = randomProfile(handle->rom_sha1);
        const std::optional<TrainerStrategyRow> row = trainerStrategyRow(handle->rom_sha1);
        ASSERT_TRUE(profile && row);
        const RandomizerWork work(*handle, *profile);
        // Asks for species 43 at level 20, high enough for all the level 1 entries. The comparison
        // covers the order as well as the choice, and unused slots must be 0.
        EXPECT_EQ(TrainerTeamPlanner(work, *row).moves(43, 20), planned.planned);
    }
}

struct BrokenBossCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
};

TEST(TrainerDifficulty, ABrokenBossPartyOrNoRoomForItFailsTheLoad)
{
    // Each edit breaks one condition: a single non-blank byte inside the reserved space, a zero
    // level at + 2 of the first member, or a party count at + 32 of the record that is outside 1
    // to 6.
    const BrokenBossCase cases[] {
        { "no blank space for the parties", [](auto& rom) { rom[bosses::strategyPartySpace + 17] = 0; } },
        { "a boss member at level 0", [](auto& rom) { rom[sharedPartyOffset + 2] = 0; } },
        { "a boss party of seven", [](auto& rom) { rom[bossRecord(bosses::strategyBossTrainer) + 32] = 7; } },
        { "a boss without a party",
            [](auto& rom) { rom[bossRecord(bosses::strategyBossTrainer) + 32] = 0; } },
    };
    for (const BrokenBossCase& broken : cases) {
        SCOPED_TRACE(broken.name);
        Handle handle = bossHandle(bossCartridge(broken.change), 1, nullptr, VESK_RESULT_LOAD_FAILED);
        // A refused load must not leave the handle marked as loaded.
        EXPECT_EQ(handle->loaded, 0);
    }
}

} // namespace
} // namespace veskcore::testing
