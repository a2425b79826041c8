/*
 * Makes the cartridge save by sending it the quorDirectSave key and follows the attempt through
 * the session's evidence and through a game save observation. A mode written into the cartridge's
 * RAM beforehand selects how the save proceeds. The first test steps single frames under a
 * reservation, so that an unload arrives in the middle of an attempt. The other two begin an
 * observation first, then send the key and wait until a completed save is reported.
 */
#include "ProfiledCartridgeFixture.hpp"

#include "PrylRuntime/saves/SaveError.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;
using prylcore::GBAKeys;
using prylcore::KeyScript;
using prylcore::KeyScriptStep;
using prylcore::RAMExpectation;

class DirectSaveOnTheProfiledCartridge : public ProfiledSessionTest {
protected:
    // Call this after the load and before the key is sent, since the cartridge reads the mode from
    // its RAM.
    void setSaveMode(profiled::SaveMode mode)
    {
        run(session->execute(prylcore::RAMWrite(profiled::saveModeAddress, { mode })));
    }

    // One reserved frame with `keys`; the overworld callback must still be the one the cartridge set.
    void advance(const Reservation& reservation, GBAKeys keys)
    {
        // Captured anew on every call: the batch is tied to the frame sequence it was built from,
        // and the previous advance moved that on.
        auto memory = run(session->captureReservedMemory(reservation));
        // Bit 0 is set because ARM marks a pointer to Thumb code that way, so the stored callback
        // is the hook's address plus one.
        run(session->advanceReservedInput(
            GuardedInputBatch(memory.frameSequence,
                { RAMExpectation(
                    profiled::callbackAddress, savefixtures::littleEndian(profiled::hookSite | 1)) },
                KeyScript({ KeyScriptStep(keys, 1) }, GuardedInputBatch::maximumFrames)),
            reservation));
    }

    // False as well while no attempt has been made and there is no evidence.
    static bool writingInBackground(const std::optional<DirectSaveEvidence>& evidence)
    {
        return evidence && evidence->writingInBackground();
    }

    // Saves in the third-generation layout; the completion `observation` proves.
    std::optional<CompletedGameSave> saveObserved(const GameSaveObservation& observation)
    {
        setSaveMode(profiled::savesThirdGeneration);
        run(session->execute(KeyScript({ KeyScriptStep(GBAKeys::quorDirectSave, 1) }, 1)));
        std::optional<CompletedGameSave> completed;
        // On a timeout the result stays empty and the function still returns, so callers assert on
        // it before reading it.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            completed = observation.latestCompletion();
            return completed.has_value();
        }));
        return completed;
    }
};

TEST_F(DirectSaveOnTheProfiledCartridge, isSettledByAnUnloadAndItsDrainedSaveHeld)
{
    const CartridgeRTCState clock(-86'400, 0x40);
    loadProfiled(erasedFlash(), clock);
    auto identity = play();
    EXPECT_FALSE(session->directSaveState()) << "no attempt yet";
    setSaveMode(profiled::savesAfterThirtyFrames);
    run(session->pause());

    // Frames run only under the reservation, one at a time, so the attempt is still running in the
    // background copy when the unload arrives, whatever the copy's pace.
    auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    advance(reservation, GBAKeys::quorDirectSave);
    // The key was down for one frame; these frames run with no key. The loop stops as soon as the
    // background write is seen, which must happen while the attempt is unfinished, and gives up
    // after 30 frames.
    for (int frame = 0; frame < 30 && !writingInBackground(session->directSaveState()); ++frame)
        advance(reservation, GBAKeys());
    ASSERT_TRUE(writingInBackground(session->directSaveState()));
    run(session->releaseInputReservation(reservation));

    // The unload first lets the running attempt finish and then refuses, because the battery it
    // captured has not been acknowledged.
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->unload()); }),
        EmulatorError(EmulatorError::Case::pendingSave));
    auto evidence = session->directSaveState();
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->phase, DirectSaveEvidence::Phase::done);
    EXPECT_EQ(evidence->request, 1u);
    EXPECT_TRUE(evidence->background);
    EXPECT_EQ(evidence->counter, evidence->baselineCounter + 1);
    EXPECT_EQ(evidence->attemptStatus, 1u);

    auto pending = session->pendingBatterySave();
    ASSERT_TRUE(pending) << "the drain after the settled save captured the battery";
    EXPECT_EQ(pending->sessionGeneration, identity.generation);
    EXPECT_EQ(pending->image.romSHA1(), romSHA1());
    const Bytes& bytes = pending->image.bytes();
    ASSERT_EQ(bytes.size(), profiled::saveSize);
    // The save begins with its counter, low byte first: a counter of 1 reads 01 00 00 00. This
    // ties the captured battery to this very attempt.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), savefixtures::littleEndian(evidence->counter));
    EXPECT_EQ(pending->image.rtc(), clock) << "the battery carries the cartridge's clock";
    EXPECT_EQ(run(session->cartridgeIdentity()).generation, identity.generation) << "the game stays loaded";

    // The acknowledgement names the battery by digest and generation; after it the same unload
    // succeeds.
    run(session->acknowledgeBatterySave(pending->image.digest(), identity.generation));
    run(session->unload());
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->cartridgeIdentity()); }),
        EmulatorError(EmulatorError::Case::notLoaded));
}

TEST_F(DirectSaveOnTheProfiledCartridge, isObservedAsACompletedGameSave)
{
    loadProfiled();
    auto identity = play();
    auto permit = std::make_shared<RAMMutationPermit>();
    auto observation = run(session->beginGameSaveObservation(identity.generation, identity.romSHA1, permit));
    const std::optional<CompletedGameSave> completed = saveObserved(*observation);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->sessionGeneration, identity.generation);
    EXPECT_EQ(completed->image.romSHA1, romSHA1());
    EXPECT_EQ(completed->image.generation, 1u);
    EXPECT_EQ(completed->image.lineage, profiled::trainerID);
    // Validating the saved bytes again must give the same image, so its fields agree with the
    // bytes.
    EXPECT_EQ(completed->image, testprofile::saveProfile().validate(completed->image.bytes));
    EXPECT_FALSE(completed->previousDigest) << "the flash held no save before";
    EXPECT_EQ(session->directSaveState()->phase, DirectSaveEvidence::Phase::done);

    // Revoking also withdraws the completion already reported, so it has to be read before.
    // `completed` is a copy and stays valid.
    permit->revoke();
    EXPECT_FALSE(observation->isActive());
    EXPECT_FALSE(observation->latestCompletion());
}

TEST_F(DirectSaveOnTheProfiledCartridge, savesTheTrainerItsSaveBlockHolds)
{
    // A new game's trainer, each byte distinct so that its order in the save shows.
    constexpr std::uint32_t newTrainer = 0x12345678;
    loadProfiled();
    auto identity = play();
    // Changes the trainer in the running game before the save, so the lineage checked below must
    // come from live RAM and not from the cartridge's usual trainer. In memory the bytes are 78 56
    // 34 12.
    run(session->execute(prylcore::RAMWrite(
        profiled::saveBlockAddress + profiled::trainerIDOffset, savefixtures::littleEndian(newTrainer))));
    auto observation = run(session->beginGameSaveObservation(
        identity.generation, identity.romSHA1, std::make_shared<RAMMutationPermit>()));
    const std::optional<CompletedGameSave> completed = saveObserved(*observation);
    ASSERT_TRUE(completed) << "the watch proves a save whose trainer is the live one";
    EXPECT_EQ(completed->image.lineage, newTrainer);
    EXPECT_EQ(completed->image, testprofile::saveProfile().validate(completed->image.bytes));
}

} // namespace
