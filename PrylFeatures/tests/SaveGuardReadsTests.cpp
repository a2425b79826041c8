/*
 * Tests the reader that remembers which memory bytes a save decision relied on, and the tables and
 * cartridge lists that the save drivers work from. Reads go through SaveGuardReads to a snapshot
 * of scripted memory, and the bytes read come back as runs of expected values that must still hold
 * when an input is run. The later tests check the dialogue step sets of two games and which
 * cartridges may save automatically.
 */
#include "AddedProfiles.hpp"
#include "PrylCore/SnapshotError.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFeatures/savedrivers/SaveSymbols.hpp"
#include "ScriptedGameMemory.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using GuardErrorCase = FireRedAutoSaveError::Case;
// Lies in the console's external work RAM; offsets in the tests count from here.
constexpr std::uint32_t guardBase = 0x02001000;

TEST(SaveGuardReads, OverlappingReadsRecordEachAddressOnceWithTheSnapshotValue)
{
    savedrivertest::ScriptedGameMemory memory;
    // Stored with the low byte first, so the byte at the base is 0x11 and the half word two bytes
    // on is 0x4433. The three reads below overlap and together cover just four addresses.
    memory.word(guardBase, 0x44332211);
    const auto snapshot = memory.snapshot();
    SaveGuardReads reads(snapshot);
    EXPECT_EQ(reads.word(guardBase), 0x44332211u);
    EXPECT_EQ(reads.byte(guardBase), 0x11);
    EXPECT_EQ(reads.half(guardBase + 2), 0x4433);
    EXPECT_EQ(reads.guardedBytes(), 4u);
    const auto guards = reads.expectations();
    ASSERT_EQ(guards.size(), 1u);
    EXPECT_EQ(guards[0], prylcore::RAMExpectation(guardBase, { 0x11, 0x22, 0x33, 0x44 }));
}

TEST(SaveGuardReads, AGapSplitsRunsAndReadOrderDoesNotMatter)
{
    savedrivertest::ScriptedGameMemory memory;
    memory.bytes(guardBase, { 1, 2, 3, 4, 5, 6 });
    const auto snapshot = memory.snapshot();
    SaveGuardReads ascending(snapshot);
    ascending.word(guardBase);
    ascending.byte(guardBase + 5);
    SaveGuardReads descending(snapshot);
    descending.byte(guardBase + 5);
    // Counts 3, 2, 1, 0: the test compares before the decrement, so the unsigned offset never
    // wraps inside the body. Offset 4 is read by neither reader and keeps the two runs apart.
    for (std::uint32_t offset = 4; offset-- > 0;)
        descending.byte(guardBase + offset);
    const std::vector<prylcore::RAMExpectation> expected { { guardBase, { 1, 2, 3, 4 } },
        { guardBase + 5, { 6 } } };
    EXPECT_EQ(ascending.expectations(), expected);
    EXPECT_EQ(descending.expectations(), expected);
}

// Reads kept as runs: a read that overlaps, touches or bridges earlier runs joins them, in any order.
TEST(SaveGuardReads, ReadsThatTouchOrBridgeRunsJoinThem)
{
    savedrivertest::ScriptedGameMemory memory;
    memory.bytes(guardBase, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    const auto snapshot = memory.snapshot();
    struct Read {
        std::uint32_t offset;
        std::int64_t count;
    };
    // Each order covers offsets 0 to 4 and 8 to 9, seven bytes in all, and leaves 5 to 7 unread.
    // In the first, 0 and 4 begin as separate runs until the read of 1 to 3 closes the gap and
    // makes them one.
    const std::vector<std::vector<Read>> orders {
        { { 0, 1 }, { 4, 1 }, { 1, 3 }, { 8, 2 } }, // bridging 0 and 4
        { { 8, 2 }, { 4, 1 }, { 0, 1 }, { 1, 4 } }, // overlapping 4
        { { 2, 3 }, { 0, 5 }, { 9, 1 }, { 8, 1 } }, // covering 2 to 4, then touching 8 on its left
        { { 0, 5 }, { 1, 2 }, { 8, 2 }, { 8, 1 } }, // inside runs already read
    };
    const std::vector<prylcore::RAMExpectation> expected { { guardBase, { 1, 2, 3, 4, 5 } },
        { guardBase + 8, { 9, 10 } } };
    for (const auto& order : orders) {
        SaveGuardReads reads(snapshot);
        for (const Read& read : order)
            reads.bytes(guardBase + read.offset, read.count);
        EXPECT_EQ(reads.guardedBytes(), 7u);
        EXPECT_EQ(reads.expectations(), expected) << "first read at offset " << order.front().offset;
    }
}

TEST(SaveGuardReads, ReadOutsideTheSnapshotFailsAndRecordsNothing)
{
    savedrivertest::ScriptedGameMemory memory;
    const auto snapshot = memory.snapshot();
    SaveGuardReads reads(snapshot);
    // Internal work RAM ends at 0x03007FFF, so this four-byte read has two bytes inside and two
    // outside. The valid half must not be recorded either.
    EXPECT_THROW(reads.word(0x03007FFE), prylcore::SnapshotError);
    EXPECT_EQ(reads.guardedBytes(), 0u);
    // With nothing read there is nothing to guard, and an empty set of guards is refused rather
    // than returned.
    EXPECT_THROW(reads.expectations(), FireRedAutoSaveError);
}

TEST(SaveGuardReads, GuardLimitsAreFourKilobytesAndThirtyTwoRuns)
{
    savedrivertest::ScriptedGameMemory memory;
    const auto snapshot = memory.snapshot();
    // Returns true just for the unsafeWorld case; another case of the same error gives false, and
    // a different exception would escape and fail the test.
    const auto refuses = [](const SaveGuardReads& reads) {
        try {
            reads.expectations();
        } catch (const FireRedAutoSaveError& error) {
            return error.errorCase() == GuardErrorCase::unsafeWorld;
        }
        return false;
    };
    SaveGuardReads thirtyTwoRuns(snapshot);
    // Reaches both limits at once: 4065 bytes in one run plus 31 single bytes make 4096 bytes in
    // 32 runs. The single bytes lie two apart and far beyond the long run, so none of them join.
    thirtyTwoRuns.bytes(guardBase, 4096 - 31);
    for (std::uint32_t run = 1; run < 32; ++run)
        thirtyTwoRuns.byte(guardBase + 0x2000 + run * 2);
    ASSERT_EQ(thirtyTwoRuns.guardedBytes(), 4096u);
    EXPECT_EQ(thirtyTwoRuns.expectations().size(), 32u);
    // One byte too many in a single run tests the size limit alone.
    SaveGuardReads tooManyBytes(snapshot);
    tooManyBytes.bytes(guardBase, 4097);
    EXPECT_TRUE(refuses(tooManyBytes));
    // Only 33 bytes, but in 33 runs because of the gaps, which tests the run limit alone.
    SaveGuardReads thirtyThreeRuns(snapshot);
    for (std::uint32_t run = 0; run < 33; ++run)
        thirtyThreeRuns.byte(guardBase + run * 2);
    EXPECT_TRUE(refuses(thirtyThreeRuns));
}

TEST(SaveSymbols, FireRedSetsHaveTheirSizesAndErrorStepsAreNotWritingSteps)
{
    EXPECT_EQ(FireRedSaveSymbols::dialogueStages().size(), 14u);
    EXPECT_EQ(FireRedSaveSymbols::writingOrResultStages().size(), 5u);
    EXPECT_EQ(FireRedSaveSymbols::resultStages().size(), 3u);
    EXPECT_EQ(FireRedSaveSymbols::errorStages().size(), 2u);
    // Error steps belong to the dialogue but not to the writing set, so code that asks whether a
    // save is being written must not count an error as progress.
    for (auto step : FireRedSaveSymbols::errorStages()) {
        EXPECT_TRUE(FireRedSaveSymbols::dialogueStages().contains(step));
        EXPECT_FALSE(FireRedSaveSymbols::writingOrResultStages().contains(step));
    }
}

TEST(SaveSymbols, ProfilesWithoutPromptStepsGetFireRedValues)
{
    // This is a copy, so clearing its steps leaves the shared Emerald profile as it was for the
    // other tests. Without prompt steps the symbols fall back to FireRed's values, even though the
    // profile is Emerald's.
    GameProfile profile = GameProfile::emerald();
    profile.autoSave.menuGuards->promptSteps.clear();
    const GameSaveSymbols fallback(profile);
    EXPECT_EQ(fallback.inputTask, 0x0806F1F1u);
    EXPECT_EQ(fallback.saveStarting, 0x0806F5A5u);
    EXPECT_EQ(fallback.dialogueStages, FireRedSaveSymbols::dialogueStages());
    const GameSaveSymbols fireRed(GameProfile::fireRed());
    EXPECT_EQ(fireRed.buildTask, 0x0806F169u);
    EXPECT_EQ(fireRed.resultStages, FireRedSaveSymbols::resultStages());
}

TEST(SaveSymbols, EmeraldMenuGuardsGiveItsStepsWithoutErrorsInWriting)
{
    const GameProfile& emerald = GameProfile::emerald();
    const GameSaveSymbols symbols(emerald);
    const auto& guards = *emerald.autoSave.menuGuards;
    EXPECT_EQ(symbols.inputTask, guards.inputTask);
    EXPECT_TRUE(symbols.dialogueStages.contains(emerald.autoSave.saveDialog.askSaveAnswer));
    EXPECT_TRUE(symbols.dialogueStages.contains(emerald.autoSave.saveDialog.replaceWarningPrinting));
    // Thirteen distinct steps: a step listed in two groups would be stored once and make the set
    // smaller.
    EXPECT_EQ(symbols.dialogueStages.size(), 4u + 3u + 6u);
    EXPECT_EQ(symbols.writingOrResultStages.size(), 4u);
    for (auto step : guards.errorSteps)
        EXPECT_FALSE(symbols.writingOrResultStages.contains(step));
}

TEST(GameAutoSaveSessionSupport, SupportsTheSixVerifiedCartridgesOnly)
{
    EXPECT_EQ(GameAutoSaveSession::supportedROMs().size(), 6u);
    for (const GameProfile* profile : GameProfile::verified())
        EXPECT_TRUE(GameAutoSaveSession::supports(profile->sha1));
    EXPECT_FALSE(GameAutoSaveSession::supports(std::string(40, '0')));
    // Digests are compared by exact case, so the same cartridge in capitals is not supported.
    // Callers have to pass lowercase hex.
    std::string upper = GameProfile::fireRed().sha1;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(c));
    EXPECT_FALSE(GameAutoSaveSession::supports(upper));
}

TEST(GameAutoSaveSessionSupport, SupportsAnAddedCartridgeOnlyWhenItsProfileOffersTheAutomaticSave)
{
    const std::string offering = "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a";
    const std::string withholding = "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5";
    // Registers two profiles that differ in whether they offer the automatic save. Being added is
    // not enough: supports also looks at that feature.
    profiletest::addOfferingAndWithholding(offering, withholding, GameProfile::Features::autoSave);

    EXPECT_TRUE(GameAutoSaveSession::supports(offering));
    EXPECT_FALSE(GameAutoSaveSession::supports(withholding));
    // An added cartridge can be supported without being listed here, so this list cannot stand in
    // for a call to supports.
    EXPECT_EQ(GameAutoSaveSession::supportedROMs().size(), 6u) << "the verified list stays as it is";
}

} // namespace
} // namespace prylfeatures
