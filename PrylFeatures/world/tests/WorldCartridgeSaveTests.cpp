// The world cartridge saved through its start menu by the scripted save driver, one guarded key script
// per reserved frame as the app runs it, while the session's save tracker watches for the completed save.

#include "WorldCartridgeSession.hpp"

#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"

#include <functional>

namespace worldcartridgetest {
namespace {

namespace game = veskcore::worldcartridge;
using prylcore::GBAKeys;
using prylfeatures::FireRedAutoSaveDriver;
using prylfeatures::FireRedAutoSaveInput;

// The game, reserved, stands idle until the save session finds it ready to save; the driver starts there.
class WorldCartridgeScriptedSave : public ReservedWorldCartridge {
protected:
    // Leaves the input reservation held, so a test that calls this releases it at its end. Callers
    // wrap it in ASSERT_NO_FATAL_FAILURE, since a failed assertion in here returns from this
    // helper only and the test would go on with empty members.
    void driveFromIdle()
    {
        ASSERT_TRUE(started);
        // The first Right turns the player and the second steps one tile. These plain presses come
        // before the reservation; afterwards frames advance through idleFrame and advance.
        ASSERT_TRUE(press(GBAKeys::right));
        ASSERT_TRUE(press(GBAKeys::right));
        identity = run(session->cartridgeIdentity());
        reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
        // Observation begins before the driver presses anything, so the whole save happens under
        // the tracker's watch.
        tracker = run(session->beginGameSaveObservation(
            identity.generation, identity.romSHA1, std::make_shared<prylruntime::RAMMutationPermit>()));
        // The save session sees the game stand idle for long enough.
        const auto autoSave = run(prylfeatures::GameAutoSaveSession::prepare(worldprofile::cartridgeROM()));
        ASSERT_TRUE(autoSave) << "the world cartridge's game is not drivable";
        saves = *autoSave;
        frame = run(session->captureReservedMemory(reservation));
        // Feeds successive frames to the save session, with the frame number over 60 as the time
        // in seconds. The bound of twice the ready count ends the wait if the game never settles.
        for (int i = 0; i < 2 * prylfeatures::GameAutoSaveSample::readyFrames; ++i) {
            const auto sample
                = saves->observe(capture(*frame), true, frame->frameSequence / 60.0, false, std::nullopt);
            ASSERT_TRUE(sample);
            // Breaking before the next frame is taken keeps `frame` on the very sample found
            // ready, which is the one revalidated below.
            if (sample->readyToSave())
                break;
            frame = idleFrame(*frame);
        }
        const auto idle = saves->revalidateReserved(
            frame->memory, frame->generation, frame->romID, frame->frameSequence, std::nullopt);
        ASSERT_TRUE(idle) << "the game never stood idle, ready to save";
        EXPECT_FALSE(idle->firstSave);
        // The driver counts on from this frame's sequence number, so no frame may be advanced
        // between here and its first script.
        driver.emplace(*idle, frame->frameSequence);
    }

    // Runs the driver's scripts until it waits for the completed save, or until the game's memory shows
    // `reached`; the keys its scripts pressed.
    std::vector<GBAKeys> stepDriver(const std::function<bool(const prylcore::MemorySnapshot&)>& reached)
    {
        // `reached` is tested before each script, so the driver stops on the first captured frame
        // that satisfies it and sends nothing further. The 400 steps bound a driver that gets
        // nowhere; callers find out how the loop ended from the stage or from memory.
        std::vector<GBAKeys> pressed;
        for (int step = 0; step < 400 && driver->stage != FireRedAutoSaveDriver::Stage::awaitingEvidence
             && !reached(frame->memory);
             ++step) {
            const auto action
                = driver->next(frame->memory, frame->generation, frame->romID, frame->frameSequence);
            const auto* input = std::get_if<FireRedAutoSaveInput>(&action);
            if (!input)
                break;
            // Scripts that press nothing are run too but left out of the list, which therefore
            // holds presses alone.
            if (const auto keys = scriptKeys(*input); keys != GBAKeys {})
                pressed.push_back(keys);
            // The frame a script ends on is the input to the next decision, and its number must be
            // the one the driver expects.
            frame = advance(*frame, input->expectations, input->script);
            EXPECT_EQ(frame->frameSequence, driver->expectedSequence);
        }
        return pressed;
    }

    // Joins the keys of all steps of a script into one value, so a key held over several steps
    // counts as one press.
    static GBAKeys scriptKeys(const FireRedAutoSaveInput& input)
    {
        GBAKeys keys;
        for (const auto& scripted : input.script.steps())
            keys |= scripted.keys();
        return keys;
    }

    // This and the members below are set by driveFromIdle and replaced when it runs again, as it
    // does for each case of the give-up test. `frame` is the latest reserved capture, and
    // stepDriver moves it on.
    std::shared_ptr<prylruntime::GameSaveObservation> tracker;
    std::optional<prylfeatures::GameAutoSaveSession> saves;
    std::optional<prylruntime::ReservedEmulatorSnapshot> frame;
    std::optional<FireRedAutoSaveDriver> driver;
};

TEST_F(WorldCartridgeScriptedSave, TheDriverSavesThroughTheStartMenuAndTheTrackerReportsTheSave)
{
    ASSERT_NO_FATAL_FAILURE(driveFromIdle());
    // The predicate never holds, so the driver runs until it waits for evidence of the save.
    const auto pressed = stepDriver([](const prylcore::MemorySnapshot&) { return false; });
    ASSERT_EQ(driver->stage, FireRedAutoSaveDriver::Stage::awaitingEvidence);
    // Start opens the menu, Down moves to SAVE, A chooses it, says yes to saving and to overwriting.
    EXPECT_EQ(pressed,
        (std::vector<GBAKeys> { GBAKeys::start, GBAKeys::down, GBAKeys::down, GBAKeys::down, GBAKeys::down,
            GBAKeys::a, GBAKeys::a, GBAKeys::a }));

    std::optional<prylruntime::CompletedGameSave> completed;
    // The completion is polled for, since the driver reaching its waiting stage doesn't mean the
    // tracker has reported yet.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        completed = tracker->latestCompletion();
        return completed.has_value();
    })) << "the tracker saw no completed save";
    EXPECT_EQ(completed->sessionGeneration, identity.generation);
    EXPECT_EQ(completed->image.romSHA1, worldprofile::romSHA1());
    EXPECT_EQ(completed->image.generation, 1u);
    EXPECT_EQ(completed->image.lineage, game::trainerId);
    EXPECT_FALSE(completed->previousDigest) << "the flash held no save before";
    // Validating the raw bytes afresh must give an image equal to the reported one, so the
    // tracker's fields are checked against the save itself.
    const auto image = worldprofile::saveProfile().validate(completed->image.bytes);
    EXPECT_EQ(image, completed->image);
    // Section 1 begins with the player's tile as two little-endian 16-bit numbers, 5 and 4,
    // followed by the map's group and number. Column 5 is the one step right from column 4.
    EXPECT_EQ(image.logicalPayload(1, 0, 6),
        (std::vector<std::uint8_t> { 5, 0, 4, 0, game::mapGroup, game::mapNum }));

    const prylruntime::FireRedSavedParty party(image, game::trainerId);
    EXPECT_EQ(party.countByte(), 2);
    EXPECT_EQ(party.generation(), 1u);
    // 600 bytes are six records of 100, so the unused slots are compared as well as the two filled
    // ones.
    EXPECT_EQ(party.bytes(), frame->memory.readBytes(game::party, 600)) << "the saved party is the live one";

    const auto after = saves->completionSample(
        frame->memory, frame->generation, frame->romID, frame->frameSequence, frame->frameSequence / 60.0);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->saveCounter, 1u);
    EXPECT_EQ(frame->memory.read8(game::startMenuWindow), 0xFF) << "the menu closed after the save";
    run(session->releaseInputReservation(reservation));
}

// A run that gives up wherever it stands in the menu closes what it opened with B and gives the game back
// as it found it, the field free; a save the game already wrote keeps its result, which B closes too.
TEST_F(WorldCartridgeScriptedSave, ADriverThatGivesUpClosesTheMenuItOpened)
{
    // `address` and `value` say where in the menu the driver is stopped; `saveCounter` is what the
    // game must hold after the retreat. It is 1 only for the case where the save was already
    // written.
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t value;
        std::uint32_t saveCounter;
    };
    for (const Case& test : { Case { "the menu open", game::startMenuWindow, 0, 0 },
             Case { "moving to SAVE", game::startMenuCursor, 2, 0 },
             Case { "asked whether to save", game::saveDialogStep, game::function::askSaveAnswer, 0 },
             Case { "its result showing", game::saveDialogStep, game::function::printResult, 1 } }) {
        SCOPED_TRACE(test.name);
        // Every case starts from erased flash, so a save made in one case can't alter the counter
        // expected in another.
        cartridge.restart(prylruntime::Bytes(game::saveSize, 0xFF));
        ASSERT_NO_FATAL_FAILURE(driveFromIdle());
        stepDriver([&](const prylcore::MemorySnapshot& memory) {
            // The dialog step is a 32-bit function value, while the window and the cursor are
            // single bytes.
            const auto value = test.address == game::saveDialogStep ? memory.read32(test.address)
                                                                    : memory.read8(test.address);
            return value == test.value;
        });
        // With the menu already closed the retreat would have nothing to do, and the checks after
        // it would prove nothing.
        ASSERT_NE(frame->memory.read8(game::startMenuWindow), 0xFF) << "the menu is not open";
        driver->cancel();

        int retreats = 0;
        // The driver hands out one script at a time, each judged on the frame the last one ended
        // on, and returns nothing once it has no more to close.
        while (const auto input = driver->retreat(frame->memory, frame->frameSequence)) {
            ASSERT_LT(++retreats, 200) << "the menu never closed";
            frame = advance(*frame, input->expectations, input->script);
        }
        EXPECT_GT(retreats, 0);
        EXPECT_EQ(frame->memory.read8(game::startMenuWindow), 0xFF);
        EXPECT_EQ(frame->memory.read8(game::lockFieldControls), 0) << "the field is still locked";
        EXPECT_EQ(frame->memory.read8(game::tasks + 4), 0) << "the menu's task still runs";
        EXPECT_EQ(frame->memory.read32(game::saveCounter), test.saveCounter);
        run(session->releaseInputReservation(reservation));
    }
}

// Cancelled before its first script, the driver has no menu of its own to close, so the very first
// retreat must be empty.
TEST_F(WorldCartridgeScriptedSave, ADriverThatOpenedNothingLeavesTheGameAlone)
{
    ASSERT_NO_FATAL_FAILURE(driveFromIdle());
    driver->cancel();
    EXPECT_FALSE(driver->retreat(frame->memory, frame->frameSequence));
    run(session->releaseInputReservation(reservation));
}

// Played with ordinary presses, without driver or reservation: the cursor starts on yes, so one
// Down and A answer no.
TEST_F(WorldCartridgeScriptedSave, NoClosesTheDialogWithoutSaving)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(press(GBAKeys::start));
    for (int item = 0; item < game::menuSave; ++item)
        ASSERT_TRUE(press(GBAKeys::down));
    ASSERT_TRUE(press(GBAKeys::a));
    // The question must be waiting for its answer before Down is pressed, so that the key moves
    // the yes/no choice.
    ASSERT_TRUE(frameWhere([](const prylcore::FrameSnapshot& frame) {
        return frame.memory().read32(game::saveDialogStep) == game::function::askSaveAnswer;
    }));
    ASSERT_TRUE(press(GBAKeys::down));
    const auto answered = press(GBAKeys::a);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->memory().read8(game::startMenuWindow), 0xFF);
    EXPECT_EQ(answered->memory().read8(game::lockFieldControls), 0);
    // A zero step means no dialog is left running, and the counter still at zero shows that
    // nothing was saved.
    EXPECT_EQ(answered->memory().read32(game::saveDialogStep), 0u);
    EXPECT_EQ(answered->memory().read32(game::saveCounter), 0u);
    EXPECT_EQ(answered->memory().read8(game::tasks + 4), 0) << "the menu's task ended";
}

TEST_F(WorldCartridgeScriptedSave, TheGameContinuesFromItsSaveWithItsPartyCounterAndTile)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(press(GBAKeys::right));
    ASSERT_TRUE(press(GBAKeys::right));
    // A party of one, which no new game holds, goes into the save.
    run(session->execute(prylcore::RAMWrite(game::partyCount, { 1 })));
    // Taken from a frame after the count was written and before saving, as the reference for the
    // party bytes loaded after the restart.
    const auto savedParty = frameWhere([](const prylcore::FrameSnapshot&) { return true; })
                                ->memory()
                                .readBytes(game::party, 600);
    const auto saved = saveThroughTheMenu();
    // Stops here if saving through the menu recorded a failure, before the game is restarted from
    // an unusable image.
    ASSERT_FALSE(HasFailure());

    cartridge.restart(saved);
    ASSERT_TRUE(started);
    const auto& memory = started->memory();
    EXPECT_EQ(memory.read32(game::saveCounter), 1u);
    EXPECT_EQ(memory.read8(game::partyCount), 1);
    EXPECT_EQ(memory.readBytes(game::party, 600), savedParty);
    EXPECT_EQ(memory.read16(game::saveBlock1), game::startX + 1)
        << "the first Right turned, the second stepped";

    // The counterpart to the checks above: without the save the counter is 0 and the party is back
    // to two, so the 1 and 1 read before came from the saved image.
    cartridge.restart(prylruntime::Bytes(game::saveSize, 0xFF));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->memory().read32(game::saveCounter), 0u) << "an erased flash starts a new game";
    EXPECT_EQ(started->memory().read8(game::partyCount), 2);
}

} // namespace
} // namespace worldcartridgetest
