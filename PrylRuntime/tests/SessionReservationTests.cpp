/*
 * Drives a live session through the life of an input reservation: taking it, advancing the game in
 * guarded batches, and ending it by release, cancel, reload or a failed frame. The identity that
 * play() returns supplies the generation and ROM hash a reservation must match. Captured memory
 * then supplies the frame sequence that the next batch must name, so captures and advances form a
 * chain. Refusals come back through errorOf as values that can be compared.
 */
#include "SessionFixture.hpp"

#include "SaveFixtures.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;
using prylcore::GBAKeys;
using prylcore::KeyScript;
using prylcore::KeyScriptStep;
using prylcore::RAMExpectation;
using savefixtures::littleEndian;

using SessionReservations = SessionTest;

// A batch that holds `keys` for `frames` frames, guarded by the cartridge's magic word.
GuardedInputBatch batch(std::uint64_t expectedFrameSequence, GBAKeys keys, std::uint32_t frames)
{
    // The second KeyScript argument does not set the length of the run: a 5-frame step built here
    // advances the game by 5 frames.
    return GuardedInputBatch(expectedFrameSequence,
        { RAMExpectation(cartridge::magicAddress, littleEndian(cartridge::magic)) },
        KeyScript({ KeyScriptStep(keys, frames) }, GuardedInputBatch::maximumFrames));
}

TEST_F(SessionReservations, needAFrameAndTheLoadedCartridge)
{
    // Loading alone yields no frame, so even the right generation and hash are refused.
    auto identity = load();
    EXPECT_EQ(
        errorOf<EmulatorError>([&] { run(session->reserveInput(identity.generation, identity.romSHA1)); }),
        EmulatorError(EmulatorError::Case::noFrame));
    // Forty hex digits are the length of a SHA-1, so this hash is well formed and merely belongs
    // to another cartridge.
    identity = play();
    EXPECT_EQ(errorOf<RAMTransactionError>(
                  [&] { run(session->reserveInput(identity.generation, std::string(40, 'f'))); }),
        RAMTransactionError(RAMTransactionError::Case::cartridgeMismatch));
    // This succeeds only because the two refused attempts left nothing reserved.
    auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    const auto alreadyReserved = InputReservationError(InputReservationError::Case::alreadyReserved);
    EXPECT_EQ(errorOf<InputReservationError>(
                  [&] { run(session->reserveInput(identity.generation, identity.romSHA1)); }),
        alreadyReserved);
    EXPECT_EQ(errorOf<InputReservationError>([&] { run(session->setKeys(GBAKeys::a)); }), alreadyReserved);
    EXPECT_EQ(errorOf<InputReservationError>([&] { run(session->resume()); }), alreadyReserved);

    // The reservation is still held here; the reload ends it from the session's side, and the old
    // handle is then answered with notCurrent.
    load();
    EXPECT_FALSE(reservation->isActive()) << "a reload ends the reservation";
    EXPECT_EQ(errorOf<InputReservationError>([&] { run(session->captureReservedMemory(reservation)); }),
        InputReservationError(InputReservationError::Case::notCurrent));
}

TEST_F(SessionReservations, advanceTheGameInGuardedBatchesAndReleaseEveryKey)
{
    load();
    auto identity = play();
    auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    auto before = run(session->captureReservedMemory(reservation));
    EXPECT_EQ(before.generation, identity.generation);
    EXPECT_TRUE(before.memory.palette().empty());

    // If the capture was at sequence 100, the batch names 100, runs 5 frames and returns 105,
    // which the next batch must name. The cartridge's own counter must also rise by 5, which shows
    // that the game really ran.
    auto after
        = run(session->advanceReservedInput(batch(before.frameSequence, GBAKeys::down, 5), reservation));
    EXPECT_EQ(after.frameSequence, before.frameSequence + 5);
    EXPECT_EQ(after.memory.read32(cartridge::keysAddress), cartridge::keyDown);
    EXPECT_EQ(after.memory.read32(cartridge::frameCounterAddress),
        before.memory.read32(cartridge::frameCounterAddress) + 5);

    EXPECT_EQ(errorOf<InputReservationError>([&] {
        run(session->advanceReservedInput(batch(after.frameSequence - 1, GBAKeys::a, 1), reservation));
    }),
        InputReservationError::staleBoundary(after.frameSequence - 1, after.frameSequence));
    // The sequence is current, so the memory expectation decides. Reaching that check also shows
    // that the stale batch before it ran no frame.
    auto stale
        = GuardedInputBatch(after.frameSequence, { RAMExpectation(cartridge::magicAddress, { 0, 0, 0, 0 }) },
            KeyScript({ KeyScriptStep(GBAKeys::a, 1) }, 30));
    EXPECT_EQ(errorOf<RAMTransactionError>([&] { run(session->advanceReservedInput(stale, reservation)); }),
        RAMTransactionError::preimageMismatch(cartridge::magicAddress));

    // The cartridge's key word changes only when a frame runs, so one frame without keys is needed
    // to see that Down was let go.
    auto idle = run(session->advanceReservedInput(batch(after.frameSequence, GBAKeys(), 1), reservation));
    EXPECT_EQ(idle.memory.read32(cartridge::keysAddress), 0u) << "no key stays held between batches";
}

TEST_F(SessionReservations, endWithTheSessionsFailureWhenAReservedFrameFails)
{
    load();
    auto identity = play();
    auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    auto memory = run(session->captureReservedMemory(reservation));
    // The test cartridge has no direct save: the core refuses the pseudo-key.
    GuardedInputBatch directSave(memory.frameSequence,
        { RAMExpectation(cartridge::magicAddress, littleEndian(cartridge::magic)) },
        KeyScript({ KeyScriptStep(GBAKeys::quorDirectSave, 1) }, 30));
    // Both guards hold, so the error comes from running the frame. It reaches the caller, is kept
    // as the session's failure and ends the reservation.
    auto error = errorOf<EmulatorError>([&] { run(session->advanceReservedInput(directSave, reservation)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), EmulatorError::Case::native);
    EXPECT_EQ(session->failure(), error);
    EXPECT_FALSE(reservation->isActive());
    EXPECT_EQ(errorOf<InputReservationError>([&] { run(session->releaseInputReservation(reservation)); }),
        InputReservationError(InputReservationError::Case::notCurrent));
    run(session->resume());
    EXPECT_FALSE(session->failure()) << "resuming clears the failure";
}

TEST_F(SessionReservations, resumeThePlayOnlyWhenItRanBefore)
{
    load();
    auto identity = play();
    auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    run(session->releaseInputReservation(reservation));
    EXPECT_FALSE(reservation->isActive());
    // Release alone set the game running again: setKeys is accepted here without a resume, while a
    // paused session refuses it, as the last check shows.
    run(session->setKeys(GBAKeys::a));

    run(session->pause());
    reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    // Cancelling marks the handle but does not hand the input back: the session answers cancelled,
    // not notCurrent, and still accepts the release.
    reservation->cancel();
    EXPECT_EQ(errorOf<InputReservationError>([&] { run(session->captureReservedMemory(reservation)); }),
        InputReservationError(InputReservationError::Case::cancelled));
    run(session->releaseInputReservation(reservation));
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->setKeys(GBAKeys::a)); }),
        EmulatorError(EmulatorError::Case::notLoaded))
        << "still paused";
}

} // namespace
