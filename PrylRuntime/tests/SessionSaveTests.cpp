/*
 * Follows a battery save from the game's write to its acknowledgement, and checks the save
 * boundary, frame observation and audio that a running session offers. A one-frame reservation
 * makes the game write, and a pause lets the write settle into a pending save. While that save
 * waits, the session refuses a new load and runs no frames; acknowledging it with the matching
 * digest and generation lets play go on. The observation and audio tests instead read what the
 * session feeds out as it runs.
 */
#include "SessionFixture.hpp"

#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylRuntime/session/AudioPlayback.hpp"

#include "Platform/AudioOutput.hpp"
#include "Platform/CancellationError.hpp"

#include <chrono>
#include <thread>

namespace {

using namespace prylruntime;
using namespace sessiontest;
using prylcore::GBAKeys;
using prylcore::KeyScript;
using prylcore::KeyScriptStep;
using prylcore::RAMExpectation;

// Tests must call load() before saveTheGame(), which begins with play() and loads nothing itself.
class SessionSaves : public SessionTest {
protected:
    // Presses Start for one reserved frame (the cartridge then writes a save), hands the game back and
    // pauses once the write has started, which lets it settle: the battery save is then waiting.
    CompletedBatterySave saveTheGame()
    {
        auto identity = play();
        auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
        auto memory = run(session->captureReservedMemory(reservation));
        // The guard wants the saving word at 0, so the batch is refused if a save is already under
        // way. Start is held for exactly one frame, after which the word must read 1.
        auto pressed = run(
            session->advanceReservedInput(GuardedInputBatch(memory.frameSequence,
                                              { RAMExpectation(cartridge::savingAddress, { 0, 0, 0, 0 }) },
                                              KeyScript({ KeyScriptStep(GBAKeys::start, 1) }, 30)),
                reservation));
        EXPECT_EQ(word(pressed.memory, cartridge::savingAddress), 1u) << "the game began its save";
        // The release must come before the wait below: a reserved game advances only by batches,
        // and the erase may need one more frame that the game runs by itself.
        run(session->releaseInputReservation(reservation));
        // The cartridge reads its keys on the frame's last visible line, so on some frames its first sector
        // erase, the save memory's first change, lands only in the next frame; until then the session has
        // seen no write, and a pause has none to finish.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                // Either flag ends the wait, because a write may begin and settle between two
                // polls; checking writeInProgress alone could miss it and run into the timeout.
                auto boundary = run(session->cartridgeSaveBoundary(identity.generation, identity.romSHA1));
                return boundary.writeInProgress || boundary.hasPendingSave;
            },
            std::chrono::seconds(60)))
            << "the game's write reaches the save memory";
        // The drain runs up to 600 unpaced frames, which a sanitizer on a loaded machine makes slow.
        testsupport::runTask(session->pause(), std::chrono::minutes(5));
        // EXPECT_TRUE does not leave the function, so with no pending save value() throws instead
        // of returning an empty result.
        auto pending = session->pendingBatterySave();
        EXPECT_TRUE(pending.has_value());
        return pending.value();
    }
};

TEST_F(SessionSaves, holdASettledBatteryWriteUntilItIsAcknowledged)
{
    auto identity = load();
    auto save = saveTheGame();
    EXPECT_EQ(save.sessionGeneration, identity.generation);
    EXPECT_EQ(save.image.romSHA1(), identity.romSHA1);
    EXPECT_EQ(save.image.bytes().size(), cartridge::saveSize);

    // The refused load must change nothing, so the generation is compared afterwards as well.
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->load(testROM())); }),
        EmulatorError(EmulatorError::Case::pendingSave));
    EXPECT_EQ(run(session->cartridgeIdentity()).generation, identity.generation)
        << "the cartridge stays loaded";
    // Either call may be the one that throws; what counts is that the pair ends in pendingSave.
    EXPECT_EQ(errorOf<EmulatorError>([&] {
        run(session->resume());
        run(session->setKeys(GBAKeys::a));
    }),
        EmulatorError(EmulatorError::Case::pendingSave));

    // Each row spoils one argument and keeps the other right, which ties each refusal to its
    // cause. With generation 3, the first row sends 4 and expects an error naming 4 and then 3.
    struct Row {
        std::string digest;
        std::uint64_t generation;
        EmulatorError refusal;
    };
    for (const auto& row : std::vector<Row> {
             { save.image.digest(), identity.generation + 1,
                 EmulatorError::generationMismatch(identity.generation + 1, identity.generation) },
             { std::string(64, '0'), identity.generation,
                 EmulatorError(EmulatorError::Case::saveAcknowledgementMismatch) },
         }) {
        EXPECT_EQ(
            errorOf<EmulatorError>([&] { run(session->acknowledgeBatterySave(row.digest, row.generation)); }),
            row.refusal);
        // A refused acknowledgement must not drop the save, or the game's data would be lost and
        // the next row would have nothing to refuse.
        EXPECT_TRUE(session->pendingBatterySave());
    }
    auto waiting = run(session->cartridgeIdentity()).lastFrameSequence;
    // Let several frames fall due; the first request then wakes the thread, which runs due frames right
    // after answering it, and the answer to the second comes only after that.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run(session->cartridgeIdentity());
    EXPECT_EQ(run(session->cartridgeIdentity()).lastFrameSequence, waiting)
        << "no frame runs while a save waits";

    // No resume() follows: the acknowledgement itself sets the frames going again.
    run(session->acknowledgeBatterySave(save.image.digest(), identity.generation));
    EXPECT_FALSE(session->pendingBatterySave());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return run(session->cartridgeIdentity()).lastFrameSequence > waiting;
    })) << "play goes on once the save is acknowledged";
    // A save can be acknowledged only once; the same digest and generation now match nothing.
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->acknowledgeBatterySave(save.image.digest(), identity.generation)); }),
        EmulatorError(EmulatorError::Case::noPendingSave));
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->acknowledgeCompletedSave(save.image.digest(), identity.generation)); }),
        EmulatorError(EmulatorError::Case::noPendingSave));
}

TEST_F(SessionSaves, startFromTheSaveTheyWereLoadedWith)
{
    load();
    auto save = saveTheGame();
    // Without this acknowledgement the load below would be refused with pendingSave.
    run(session->acknowledgeBatterySave(save.image.digest(), save.sessionGeneration));
    load(save.image.bytes());
    auto identity = play();
    // Start is not pressed after the reload, so the game writes nothing new and the candidate must
    // equal the loaded bytes. The generation is the one from the new play(), not the one stored in
    // the save.
    auto candidate = run(session->captureSaveCandidate(identity.generation + 0));
    EXPECT_EQ(candidate.bytes, save.image.bytes());
    EXPECT_EQ(candidate.sessionGeneration, identity.generation);
}

TEST_F(SessionSaves, reportTheCartridgeSaveBoundary)
{
    auto identity = load();
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->captureSaveCandidate(identity.generation)); }),
        EmulatorError(EmulatorError::Case::noFrame));
    identity = play();
    // A running game is not quiescent even when it has begun no save; the pause is what makes the
    // boundary quiescent.
    EXPECT_FALSE(run(session->cartridgeSaveBoundary(identity.generation, identity.romSHA1)).isQuiescent());
    run(session->pause());
    auto boundary = run(session->cartridgeSaveBoundary(identity.generation, identity.romSHA1));
    EXPECT_TRUE(boundary.isQuiescent());
    EXPECT_EQ(boundary.romSHA1, identity.romSHA1);
    // The generation and hash are right and the permit is new, which leaves the ROM itself as the
    // reason for refusal.
    auto permit = std::make_shared<RAMMutationPermit>();
    EXPECT_EQ(errorOf<SaveError>([&] {
        run(session->beginGameSaveObservation(identity.generation, identity.romSHA1, permit));
    }),
        SaveError(SaveError::Case::unsupportedROM))
        << "the test cartridge has no save profile";
}

TEST_F(SessionSaves, observeEveryFrameInOrderAndEveryBreak)
{
    auto identity = load();
    // Observing before play() puts the started reset ahead of the first frame.
    auto first = run(session->beginNativeFrameObservation(identity.generation, identity.romSHA1));
    identity = play();
    std::vector<NativeFrameObservationEvent> events;
    // ASSERT stops the test when too few events arrive; front() on an empty vector would be
    // undefined. Each drain is appended, so events from several polls form one sequence.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (auto& event : first->drain())
            events.push_back(event);
        return events.size() >= 4;
    }));
    // The cast wraps the reset in the event's own variant type, so the comparison covers both the
    // kind of event and its value.
    EXPECT_EQ(events.front().value, decltype(events.front().value)(NativeFrameObservationReset::started));
    // Event 0 is the reset and event 1 the first frame, which has no predecessor, so four events
    // give the pairs 1-2 and 2-3. std::get throws if a reset lies between frames, so a break in
    // the run fails too.
    for (std::size_t index = 2; index < events.size(); ++index) {
        const auto& previous = std::get<NativeFrameObservationEvent::Frame>(events[index - 1].value);
        const auto& frame = std::get<NativeFrameObservationEvent::Frame>(events[index].value);
        EXPECT_EQ(frame.capture.sequence, previous.capture.sequence + 1);
        EXPECT_EQ(frame.progression, NativeFrameProgression::autonomous);
    }
    run(session->pause());
    // A new observation ends the earlier one, whose handle can still be drained and gives the
    // reason as its last event.
    auto second = run(session->beginNativeFrameObservation(identity.generation, identity.romSHA1));
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(
        first->drain().back().value, decltype(events.front().value)(NativeFrameObservationReset::replaced));
    // Stop is requested before the call, so the token is already cancelled when the session
    // receives it.
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_TRUE(errorOf<platform::CancellationError>([&] {
        run(session->beginNativeFrameObservation(
            identity.generation, identity.romSHA1, cancelled.get_token()));
    }));
    EXPECT_TRUE(second->isActive()) << "a refused observation replaces nothing";

    run(session->unload());
    EXPECT_EQ(second->drain().back().value,
        decltype(events.front().value)(NativeFrameObservationReset::cartridgeChanged));
}

TEST_F(SessionSaves, feedTheAudioPlaybackThatPlaysTheGame)
{
    load();
    // Playback pulls sound through the first callback and gets its output from the second; the
    // null output needs no sound device. The first callback captures the fixture, so playback must
    // not outlive the test.
    AudioPlayback playback(
        [this] { return session->takeAudio(); }, [] { return platform::makeNullAudioOutput(); });
    playback.start();
    play();
    // A loaded machine may starve the game of time, so that playback runs dry and stops until enough
    // sound is queued again: wait for a moment when it plays.
    AudioPlaybackMetrics metrics;
    // Both conditions must hold in one snapshot, and metrics lives outside the lambda so that the
    // checks below read that same snapshot.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            metrics = playback.snapshot();
            return metrics.consumedFrames > 0 && metrics.isRunning;
        },
        std::chrono::seconds(60)));
    EXPECT_GT(metrics.sampleRate, 0u);
    // Sound has to be received before it can be scheduled, so the received count may lead but must
    // not trail.
    EXPECT_GE(metrics.receivedFrames, metrics.scheduledFrames);
    playback.stop();
}

} // namespace
