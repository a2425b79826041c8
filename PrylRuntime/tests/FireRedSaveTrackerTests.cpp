/*
 * Feeds the save tracker with constructed frames and checks when it declares a game save complete.
 * GameMemory holds the RAM a frame shows, and TrackerScript combines it with a flash image, a busy
 * flag and optional direct-save evidence before calling observe(). The tracker opens an epoch at
 * the save prompt or when a direct save is armed, follows it through the write, and returns a
 * completed save once RAM, counter and flash agree. State carries over from frame to frame, so the
 * order of calls and the sequence numbers matter. The last test checks partial saves, where the
 * image changes but the counter does not.
 */
#include "PrylRuntime/saves/FireRedSaveTracker.hpp"
#include "PrylRuntime/saves/InclementEmeraldSaveSymbols.hpp"
#include "PrylRuntime/saves/PartialGameSave.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "SaveFixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using namespace savefixtures;
using EvidencePhase = DirectSaveEvidence::Phase;

// FireRed's save dialog symbols.
constexpr std::uint32_t tasks = 0x03005090;
// Addresses starting with 0x08 are functions in the cartridge. They are odd because the lowest bit
// of a function pointer marks Thumb code.
constexpr std::uint32_t scriptTask = 0x0806F6D5;
constexpr std::uint32_t inputTask = 0x0806F1F1;
constexpr std::uint32_t menuCallback = 0x020370F0;
constexpr std::uint32_t running = 0x0806F5C9;
constexpr std::uint32_t step = 0x03000FA4;
constexpr std::uint32_t counter = 0x03005390;
constexpr std::uint32_t firstPrompt = 0x0806F7A9;
constexpr std::uint32_t savingMessage = 0x0806F925;
constexpr std::uint32_t doSave = 0x0806F941;
constexpr std::uint32_t success = 0x0806F97D;
// 1 in a healthy run; with 0 the tracker does not accept the save.
constexpr std::uint32_t attemptStatus = 0x03005420;
// Stays 0 in a healthy run; a set bit, such as the 4 used below, keeps the save from completing.
constexpr std::uint32_t damage = 0x0300538C;
constexpr std::uint32_t block2Pointer = 0x0300500C;
// The block may start a little after this address. The tests accept a pointer 8 bytes further on
// and refuse one that is 128 bytes further or odd.
constexpr std::uint32_t block2Base = 0x02024588;
constexpr std::uint32_t trainer = 0x00C0FFEE;

// The RAM of a FireRed-family game in the middle of its save dialog.
class GameMemory {
public:
    GameMemory()
        : m_ewram(0x40000)
        , m_iwram(0x8000)
    {
        // Starts with the dialog's script task active and the other proofs in place, so a test has
        // to change only the part it is about.
        activeTask(2, scriptTask);
        write32(attemptStatus, 1);
        // The pointer is set 8 bytes past the base, so the trainer value is found only by
        // following it. The value then lies 10 bytes into the block, at 0x0202459A.
        write32(block2Pointer, block2Base + 8);
        write32(block2Base + 8 + 10, trainer);
    }
    void write32(std::uint32_t address, std::uint32_t value)
    {
        // Addresses from 0x03000000 up go to the 32 KiB area and lower ones to the 256 KiB area,
        // and the mask leaves the offset: 0x03005090 becomes 0x5090. The loop stores the lowest
        // byte first, as the GBA does.
        auto& region = address >= 0x03000000 ? m_iwram : m_ewram;
        const std::uint32_t offset = address & (address >= 0x03000000 ? 0x7FFF : 0x3FFFF);
        for (int i = 0; i < 4; ++i)
            region[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void activeTask(std::uint32_t index, std::uint32_t function)
    {
        // Task entries are 40 bytes apart, with the function at the start and the active flag 4
        // bytes in. Index 2 puts the function at 0x030050E0.
        write32(tasks + 40 * index, function);
        write32(tasks + 40 * index + 4, 1);
    }
    void clearTasks()
    {
        // Only the active flags are cleared. The function words stay behind, so a task counts by
        // its flag and not by its function alone.
        for (std::uint32_t i = 0; i < 16; ++i)
            write32(tasks + 40 * i + 4, 0);
    }
    prylcore::MemorySnapshot snapshot() const
    {
        return prylcore::MemorySnapshot(m_ewram, m_iwram, nullptr, {});
    }

private:
    Bytes m_ewram;
    Bytes m_iwram;
};

Bytes flash(std::uint32_t generation, const GameSaveProfile& profile = fireRed)
{
    // The image carries the same trainer value that GameMemory shows, so the two agree unless a
    // test changes one of them.
    return gameSave(profile, generation, trainer);
}

// Drives one tracker through frames of a session.
class TrackerScript {
public:
    explicit TrackerScript(std::string rom = fireRed.romSHA1())
        : m_rom(std::move(rom))
    {
    }
    GameMemory memory;
    // The flash counter starts at 5. Tests that begin from another counter or another cartridge
    // replace the image before their first frame.
    Bytes bytes = flash(5);
    bool flashBusy = false;
    std::optional<DirectSaveEvidence> direct;
    std::uint64_t generation = 1;
    FireRedSaveTracker tracker;

    // One frame at `sequence` showing `stepFunction` with the RAM counter at `counterValue`.
    std::optional<CompletedGameSave> frame(
        std::uint64_t sequence, std::uint32_t stepFunction, std::uint32_t counterValue)
    {
        // The two arguments overwrite their words in each frame. The rest of the memory, the
        // flash, the busy flag and the evidence stay as the previous frame left them.
        memory.write32(step, stepFunction);
        memory.write32(counter, counterValue);
        return tracker.observe(
            { m_rom, generation, sequence, memory.snapshot(), bytes, 0, flashBusy, direct });
    }

    // Prompt at 10, saving message at 20, the write at 30 and the success screen at `successAt`.
    std::optional<CompletedGameSave> ordinarySave(std::uint32_t from, std::uint64_t successAt = 40)
    {
        // The prompt frame must come first, while RAM and flash still show the same counter,
        // because that is where the epoch begins.
        frame(10, firstPrompt, from);
        frame(20, savingMessage, from);
        // During the write the RAM counter has already moved on while the flash still holds the
        // old image. The new image is in place and the flash idle before the success frame.
        flashBusy = true;
        frame(30, doSave, from + 1);
        // The ROM must be one with a known profile, as the result of matching() is used without a
        // check.
        bytes = flash(from + 1, *GameSaveProfile::matching(m_rom));
        flashBusy = false;
        return frame(successAt, success, from + 1);
    }

private:
    std::string m_rom;
};

TEST(FireRedSaveTracker, CompletesAnOrdinarySaveChainedToThePreviousOne)
{
    TrackerScript script;
    // Taken now because the script replaces its flash later; the completed save must name this
    // image as its predecessor.
    const std::string previousDigest = fireRed.validate(script.bytes).digest;
    script.frame(10, firstPrompt, 5);
    script.frame(20, savingMessage, 5);
    script.flashBusy = true;
    EXPECT_FALSE(script.frame(30, doSave, 6).has_value());
    EXPECT_TRUE(script.tracker.writeInProgress());
    // Frame 31 already shows the success step and a flash with counter 6, but the flash is still
    // busy, so completion waits until frame 32.
    script.bytes = flash(6);
    EXPECT_FALSE(script.frame(31, success, 6).has_value());
    script.flashBusy = false;
    const auto completed = script.frame(32, success, 6);
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->image, fireRed.validate(flash(6)));
    EXPECT_EQ(completed->previousDigest, previousDigest);
    EXPECT_EQ(completed->previousLineage, trainer);
    EXPECT_EQ(completed->sessionGeneration, 1u);
    EXPECT_EQ(completed->frameSequence, 32u);
    // Completion closes the epoch, so later frames of the same success screen do not belong to an
    // open save.
    EXPECT_FALSE(script.tracker.hasEpoch());
}

TEST(FireRedSaveTracker, ACounterWrapsAroundToZero)
{
    TrackerScript script;
    script.bytes = flash(0xFFFFFFFF);
    // The next counter is worked out in 32 unsigned bits, so 0xFFFFFFFF is followed by 0. The
    // tracker must take the smaller number as the successor.
    const auto completed = script.ordinarySave(0xFFFFFFFF);
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->image.generation, 0u);
}

TEST(FireRedSaveTracker, FirstSaveOfANewGameHasNoPrevious)
{
    TrackerScript script;
    // Flash filled with 0xFF is erased and holds no save to chain to. The save still completes as
    // the RAM counter goes from 0 to 1.
    script.bytes = Bytes(131'072, 0xFF);
    const auto completed = script.ordinarySave(0);
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->previousDigest, std::nullopt);
    EXPECT_EQ(completed->previousLineage, std::nullopt);
}

TEST(FireRedSaveTracker, PromptWithAFlashOfAnotherCounterOpensNoEpoch)
{
    TrackerScript script;
    // The flash holds counter 4 while RAM says 5, so the prompt frame offers no agreed starting
    // point.
    script.bytes = flash(4);
    script.frame(10, firstPrompt, 5);
    EXPECT_FALSE(script.tracker.hasEpoch());
}

TEST(FireRedSaveTracker, RepeatedFramesAndNewGenerations)
{
    TrackerScript script;
    script.frame(10, firstPrompt, 5);
    ASSERT_TRUE(script.tracker.hasEpoch());
    // The same sequence is ignored, even though it shows no dialog.
    script.memory.clearTasks();
    EXPECT_FALSE(script.frame(10, 0, 5).has_value());
    EXPECT_TRUE(script.tracker.hasEpoch());
    script.memory.activeTask(2, scriptTask);
    script.generation = 2;
    // Sequence 5 is lower than 10 but belongs to generation 2, so the frame is not skipped. The
    // new generation drops the old epoch, and the write step alone does not open another.
    script.frame(5, doSave, 6);
    EXPECT_FALSE(script.tracker.hasEpoch());
    EXPECT_EQ(script.tracker.sessionGeneration(), 2u);
}

TEST(FireRedSaveTracker, CompletionWaitsWithinTheCartridgesTimeLimit)
{
    struct Row {
        const GameSaveProfile* profile;
        std::uint64_t successAt; // the saving message is shown at frame 20
        bool completes;
    };
    // Counted from frame 20, success at 620 is 600 frames later and still accepted, while 621 is
    // too late for FireRed. Radical Red is allowed longer: 601 frames pass and 1,501 do not.
    const Row rows[] = {
        { &fireRed, 620, true },
        { &fireRed, 621, false },
        { &GameSaveProfile::radicalRed(), 621, true },
        { &GameSaveProfile::radicalRed(), 1'521, false },
    };
    for (const Row& row : rows) {
        TrackerScript script(row.profile->romSHA1());
        // The script's initial flash is FireRed's, so it is replaced by one in the format of the
        // cartridge under test.
        script.bytes = flash(5, *row.profile);
        EXPECT_EQ(script.ordinarySave(5, row.successAt).has_value(), row.completes)
            << row.profile->name() << " " << row.successAt;
    }
}

TEST(FireRedSaveTracker, FailedProofsKeepTheEpochForALaterFrame)
{
    struct Row {
        const char* name;
        std::function<void(TrackerScript&)> spoil;
    };
    // Each row breaks one proof and leaves the rest intact. In otherTrainer, RAM and flash
    // disagree about the trainer; in flashNotWritten, the flash still has counter 5 although RAM
    // has reached 6.
    const Row rows[] = {
        { "pointerPastBlock", [](TrackerScript& s) { s.memory.write32(block2Pointer, block2Base + 128); } },
        { "oddPointer", [](TrackerScript& s) { s.memory.write32(block2Pointer, block2Base + 9); } },
        { "attemptFailed", [](TrackerScript& s) { s.memory.write32(attemptStatus, 0); } },
        { "damagedSector", [](TrackerScript& s) { s.memory.write32(damage, 4); } },
        { "otherTrainer", [](TrackerScript& s) { s.memory.write32(block2Base + 8 + 10, trainer + 1); } },
        { "flashNotWritten", [](TrackerScript& s) { s.bytes = flash(5); } },
    };
    for (const Row& row : rows) {
        TrackerScript script;
        script.frame(10, firstPrompt, 5);
        script.frame(20, savingMessage, 5);
        script.frame(30, doSave, 6);
        script.bytes = flash(6);
        // Copied before the damage, so frame 41 can repeat frame 40 with that one thing put right.
        GameMemory healthy = script.memory;
        row.spoil(script);
        EXPECT_FALSE(script.frame(40, success, 6).has_value()) << row.name;
        // A failed proof gives no save but must not end the epoch, or the good frame that follows
        // could no longer complete it.
        EXPECT_TRUE(script.tracker.hasEpoch()) << row.name;
        script.memory = healthy;
        script.bytes = flash(6);
        EXPECT_TRUE(script.frame(41, success, 6).has_value()) << row.name;
    }
}

TEST(FireRedSaveTracker, LeavingTheDialogDropsTheEpoch)
{
    TrackerScript script;
    script.frame(10, firstPrompt, 5);
    script.memory.clearTasks();
    // The input task counts as the dialog only while the menu callback holds the expected
    // function. Frame 11 lacks the callback and drops the epoch even though it shows the prompt
    // step; frame 12 has both and opens a new one.
    script.memory.activeTask(0, inputTask);
    script.frame(11, firstPrompt, 5);
    EXPECT_FALSE(script.tracker.hasEpoch());

    script.memory.write32(menuCallback, running);
    script.frame(12, firstPrompt, 5);
    EXPECT_TRUE(script.tracker.hasEpoch());
    // The task and callback still look right here, but a step function that is not part of the
    // dialog is enough to drop the epoch.
    script.frame(13, 0x08000001, 5);
    EXPECT_FALSE(script.tracker.hasEpoch());
}

DirectSaveEvidence evidence(
    EvidencePhase phase, std::uint32_t baseline, std::uint32_t count, bool background = false)
{
    // baseline is the counter the save starts from and count the one it has reached: 5 and 5 while
    // armed or running, 5 and 6 when done.
    return { 7, phase, baseline, count, 1, 0, background, 0 };
}

TEST(FireRedSaveTracker, CompletesADirectSave)
{
    TrackerScript script;
    // Without an active task the dialog cannot open an epoch, so the one expected below must come
    // from the armed evidence.
    script.memory.clearTasks();
    script.direct = evidence(EvidencePhase::armed, 5, 5);
    script.frame(10, 0, 5);
    ASSERT_TRUE(script.tracker.hasEpoch());
    script.direct = evidence(EvidencePhase::running, 5, 5);
    script.flashBusy = true;
    script.frame(11, 0, 5);
    EXPECT_TRUE(script.tracker.writeInProgress());
    script.flashBusy = false;
    script.bytes = flash(6);
    script.direct = evidence(EvidencePhase::done, 5, 6);
    // The step function is 0 throughout, so the success screen plays no part. Evidence of 5 to 6,
    // the RAM counter and the new flash are what complete the save, and the jump from frame 11 to
    // 40 does no harm.
    const auto completed = script.frame(40, 0, 6);
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->image.generation, 6u);
}

TEST(FireRedSaveTracker, EndedOrStaleDirectSavesDropTheEpoch)
{
    // Both phases end a direct save without a result, so the epoch opened while it was armed must
    // go on the very next frame.
    for (EvidencePhase ended : { EvidencePhase::refused, EvidencePhase::failed }) {
        TrackerScript script;
        script.memory.clearTasks();
        script.direct = evidence(EvidencePhase::armed, 5, 5);
        script.frame(10, 0, 5);
        script.direct = evidence(ended, 5, 5);
        script.frame(11, 0, 5);
        EXPECT_FALSE(script.tracker.hasEpoch());
    }
    // A finished direct save without an epoch of its own is no longer followed: the dialog rules apply.
    TrackerScript late;
    late.direct = DirectSaveEvidence { 7, EvidencePhase::done, 5, 6, 1, 121, false, 0 };
    late.frame(10, firstPrompt, 5);
    EXPECT_TRUE(late.tracker.hasEpoch());
}

TEST(FireRedSaveTracker, ABackgroundSaveGivesWayToTheGamesOwnDialog)
{
    TrackerScript script;
    script.memory.clearTasks();
    script.direct = evidence(EvidencePhase::armed, 5, 5, true);
    script.frame(10, 0, 5);
    script.direct = evidence(EvidencePhase::running, 5, 5, true);
    // The evidence keeps saying that the background save is running for the rest of the test. The
    // dialog's task and prompt still take over, and the save then completes by the dialog's steps.
    script.memory.activeTask(1, scriptTask);
    script.bytes = flash(5);
    script.frame(11, firstPrompt, 5);
    ASSERT_TRUE(script.tracker.hasEpoch());
    script.frame(12, savingMessage, 5);
    script.frame(13, doSave, 6);
    script.bytes = flash(6);
    EXPECT_TRUE(script.frame(14, success, 6).has_value());
}

TEST(FireRedSaveTracker, UnknownCartridgeClearsTheTracker)
{
    TrackerScript script;
    script.frame(10, firstPrompt, 5);
    // Copies a tracker with an open epoch into a script whose ROM has no known profile. observe()
    // throws and also clears the epoch, generation and sequence, so nothing can be continued from
    // the former game.
    TrackerScript foreign(romA);
    foreign.tracker = script.tracker;
    EXPECT_THROW(foreign.frame(11, firstPrompt, 5), SaveError);
    EXPECT_FALSE(foreign.tracker.hasEpoch());
    EXPECT_EQ(foreign.tracker.sessionGeneration(), std::nullopt);
    EXPECT_EQ(foreign.tracker.lastSequence(), std::nullopt);
}

TEST(FireRedSaveTracker, NeedsObservationWhileTheDirectSaveAsksOrTheDialogRuns)
{
    // New GameMemory has the script task active, so the dialog counts as running until the tasks
    // are cleared.
    GameMemory memory;
    const auto snapshot = memory.snapshot();
    auto read8 = [&](std::uint32_t a) { return snapshot.read8(a); };
    auto read32 = [&](std::uint32_t a) { return snapshot.read32(a); };
    EXPECT_TRUE(FireRedSaveTracker::needsObservation(fireRed.romSHA1(), std::nullopt, read8, read32));
    // The same memory under an unknown digest needs no observation, because the addresses mean
    // something only for a known cartridge.
    EXPECT_FALSE(FireRedSaveTracker::needsObservation(romA, std::nullopt, read8, read32));
    memory.clearTasks();
    const auto idle = memory.snapshot();
    auto idle8 = [&](std::uint32_t a) { return idle.read8(a); };
    auto idle32 = [&](std::uint32_t a) { return idle.read32(a); };
    EXPECT_FALSE(FireRedSaveTracker::needsObservation(fireRed.romSHA1(), std::nullopt, idle8, idle32));
    // An active direct save is reason enough to observe, even though the memory shows no dialog.
    EXPECT_TRUE(FireRedSaveTracker::needsObservation(
        fireRed.romSHA1(), evidence(EvidencePhase::running, 1, 1), idle8, idle32));
    DirectSaveEvidence noRequest = evidence(EvidencePhase::running, 1, 1);
    // Request number 0 means that no direct save was asked for, whatever the phase says.
    noRequest.request = 0;
    EXPECT_FALSE(noRequest.needsObservation());
    EXPECT_FALSE(noRequest.writingInBackground());
    EXPECT_EQ(DirectSaveEvidence::phaseFromRawValue(5), EvidencePhase::failed);
    // An unknown phase number becomes nullopt instead of being taken for one of the known phases.
    EXPECT_EQ(DirectSaveEvidence::phaseFromRawValue(6), std::nullopt);
}

TEST(FireRedSaveTracker, EachCartridgeFamilyReadsItsOwnSymbols)
{
    // Inclement Emerald's dialog is recognised at its own addresses and not at FireRed's.
    Bytes ewram(0x40000), iwram(0x8000);
    // Masking leaves the offset within the 32 KiB area. The function word and the flag at offset 4
    // are written by hand here, in the same layout that GameMemory uses.
    const std::uint32_t task = InclementEmeraldSaveSymbols::tasks & 0x7FFF;
    for (int i = 0; i < 4; ++i)
        iwram[task + i] = static_cast<std::uint8_t>(InclementEmeraldSaveSymbols::scriptTask >> (8 * i));
    iwram[task + 4] = 1;
    const prylcore::MemorySnapshot snapshot(ewram, iwram, nullptr, {});
    auto read8 = [&](std::uint32_t a) { return snapshot.read8(a); };
    auto read32 = [&](std::uint32_t a) { return snapshot.read32(a); };
    EXPECT_TRUE(FireRedSaveTracker::needsObservation(
        GameSaveProfile::inclementEmerald().romSHA1(), std::nullopt, read8, read32));
    EXPECT_FALSE(FireRedSaveTracker::needsObservation(fireRed.romSHA1(), std::nullopt, read8, read32));
    EXPECT_FALSE(FireRedSaveTracker::needsObservation(
        GameSaveProfile::emerald().romSHA1(), std::nullopt, read8, read32));
}

TEST(PartialGameSave, AcceptsOnlyAChangedEmeraldImageWithTheSameCounter)
{
    const GameSaveProfile& emerald = GameSaveProfile::emerald();
    // The marker is a single payload byte, so two images can share a counter and still have
    // different digests.
    auto image = [&](const GameSaveProfile& profile, std::uint32_t generation, std::uint8_t mark) {
        return BatterySaveImage(profile.romSHA1(),
            gameSave(
                profile, generation, 1, 0, [&](auto& save) { save.setPayload(0, 1, 0, Bytes { mark }); }),
            std::nullopt);
    };
    const BatterySaveImage previous = image(emerald, 4, 1);
    const BatterySaveImage changed = image(emerald, 4, 2);
    // The digest inside the battery save must be that of the previous image passed beside it,
    // which ties the change to its starting point.
    const CompletedPartialGameSave partial
        = PartialGameSave::validate({ changed, 3, 99, previous.digest() }, previous);
    EXPECT_EQ(partial.image, emerald.validate(changed.bytes()));
    // Two digests of the earlier image are kept: that of the validated game save here, and that of
    // the stored battery image on the next line.
    EXPECT_EQ(partial.previousImageDigest, emerald.validate(previous.bytes()).digest);
    EXPECT_EQ(partial.previousStorageDigest, previous.digest());
    EXPECT_EQ(partial.frameSequence, 99u);

    const BatterySaveImage fireRedPrevious = image(fireRed, 4, 1);
    const BatterySaveImage fireRedChanged = image(fireRed, 4, 2);
    struct Row {
        CompletedBatterySave battery;
        BatterySaveImage previous;
        SaveError::Case error;
    };
    // In order: images of another game, an image that did not change, a save that names no
    // predecessor, and a counter that moved from 4 to 5. The last is not a partial save and is
    // refused as a layout error.
    const Row rows[] = {
        { { fireRedChanged, 3, 99, fireRedPrevious.digest() }, fireRedPrevious, SaveError::Case::wrongGame },
        { { previous, 3, 99, previous.digest() }, previous, SaveError::Case::wrongGame },
        { { changed, 3, 99, std::nullopt }, previous, SaveError::Case::wrongGame },
        { { image(emerald, 5, 2), 3, 99, previous.digest() }, previous, SaveError::Case::invalidLayout },
    };
    for (const Row& row : rows) {
        try {
            // Reaching the line after this call means that the row was accepted, which is itself a
            // failure.
            PartialGameSave::validate(row.battery, row.previous);
            ADD_FAILURE();
        } catch (const SaveError& error) {
            EXPECT_EQ(error.errorCase(), row.error);
        }
    }
}

} // namespace
