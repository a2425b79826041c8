/*
 * Tests the mailbox between a session's callers and its emulator thread without running an
 * emulator. The tests play both sides: they enqueue requests and take frames, audio and saves, and
 * they also call work, publish and finished themselves. Answers supplies the completions and keeps
 * what they were called with, by index, so a test can tell refused, waiting and stopped requests
 * apart. Tests without a presentation processor check results directly, while the overlay tests
 * poll, because processing may end after publish returns.
 */
#include "PrylRuntime/session/SessionMailbox.hpp"

#include "SessionTestValues.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

using namespace prylruntime;
namespace op = sessionoperation;

// Records what each completion was resumed with.
struct Answers {
    // One slot per completion, in the order of the next() calls; a slot stays empty until its
    // request is answered.
    std::vector<std::optional<SessionOutcome>> outcomes;

    SessionCompletion next()
    {
        // The slot is added before its index is captured. The completion keeps the index and not a
        // reference, because a later emplace_back may move the elements.
        outcomes.emplace_back();
        return [this, index = outcomes.size() - 1](const SessionOutcome& outcome) {
            EXPECT_FALSE(outcomes[index].has_value()) << "answered twice";
            outcomes[index] = outcome;
        };
    }
    // Gives nullopt for a request not yet answered, one that succeeded and one that failed with
    // another exception type. An index that was never handed out throws from at().
    std::optional<EmulatorError> error(std::size_t index) const
    {
        const auto& outcome = outcomes.at(index);
        if (!outcome || !std::holds_alternative<std::exception_ptr>(*outcome))
            return std::nullopt;
        try {
            // An exception_ptr cannot be inspected directly, so it is rethrown here and caught by
            // type.
            std::rethrow_exception(std::get<std::exception_ptr>(*outcome));
        } catch (const EmulatorError& error) {
            return error;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// The defaults give ordered delivery and an empty processor, with which the processing snapshot
// keeps its default values.
std::shared_ptr<SessionMailbox> makeMailbox(
    FrameDeliveryPolicy policy = FrameDeliveryPolicy::ordered, PresentationProcessor processor = {})
{
    return SessionMailbox::make(false, policy, EmulationCadence::hardware, std::move(processor));
}

// Saves with the same generation but another fill differ in their image, which lets a test offer a
// second save that is not the first.
CompletedBatterySave batterySave(std::uint64_t generation, std::uint8_t fill)
{
    return { BatterySaveImage(std::string(40, 'a'), std::vector<std::uint8_t>(512, fill), std::nullopt),
        generation, 7, std::nullopt };
}

TEST(SessionMailbox, refusesTheThirtyThirdWaitingRequestButNeverAControlRequest)
{
    auto mailbox = makeMailbox();
    Answers answers;
    for (int index = 0; index < 32; ++index)
        mailbox->enqueue(op::Resume {}, answers.next());
    // Indices 0 to 31 fill the queue, so this Resume, index 32, is refused within enqueue. The
    // Pause after it, index 33, still gets in, and work() hands out 32 + 1 = 33 requests.
    mailbox->enqueue(op::Resume {}, answers.next());
    mailbox->enqueue(op::Pause {}, answers.next());
    EXPECT_EQ(answers.error(32), EmulatorError(EmulatorError::Case::queueFull));
    EXPECT_FALSE(answers.outcomes[33].has_value());
    EXPECT_EQ(mailbox->work(std::nullopt).requests.size(), 33u);
}

TEST(SessionMailbox, joinsControlRequestsQueuedBackToBack)
{
    struct Case {
        std::vector<SessionOperation> sent;
        std::size_t requests;
        bool lastIsPause;
    };
    // ReleaseKeys and Pause next to each other become one request, and in either order the Pause
    // survives. A Resume is not joined and separates its neighbours: in the last case the
    // ReleaseKeys does not merge with the Pause before it, so three requests remain.
    std::vector<Case> cases {
        { { op::ReleaseKeys {}, op::Pause {} }, 1, true },
        { { op::Pause {}, op::ReleaseKeys {} }, 1, true },
        { { op::ReleaseKeys {}, op::ReleaseKeys {} }, 1, false },
        { { op::Resume {}, op::Pause {} }, 2, true },
        { { op::Pause {}, op::Resume {}, op::ReleaseKeys {} }, 3, false },
    };
    for (auto& testCase : cases) {
        auto mailbox = makeMailbox();
        Answers answers;
        for (auto& operation : testCase.sent)
            mailbox->enqueue(operation, answers.next());
        auto work = mailbox->work(std::nullopt);
        // Has to end the test on a mismatch, because back() below needs at least one request.
        ASSERT_EQ(work.requests.size(), testCase.requests);
        EXPECT_EQ(std::holds_alternative<op::Pause>(work.requests.back().operation), testCase.lastIsPause);
        // A joined request carries the completions of those merged into it: ReleaseKeys and Pause
        // give one request with two completions. Otherwise a caller would wait for an answer that
        // never comes.
        std::size_t completions = 0;
        for (auto& request : work.requests)
            completions += request.completions.size();
        EXPECT_EQ(completions, testCase.sent.size());
    }
}

TEST(SessionMailbox, stopAnswersEveryQueuedRequestAndRefusesNewOnes)
{
    auto mailbox = makeMailbox();
    Answers answers;
    mailbox->enqueue(op::Resume {}, answers.next());
    mailbox->enqueue(op::Pause {}, answers.next());
    mailbox->enqueue(op::ReleaseKeys {}, answers.next());
    int stopWaiters = 0;
    // Stopping takes two steps: requestStop registers a waiter and closes the queue to new
    // requests, and finished() calls the waiters. Both calls here are kept, the second not
    // replacing the first.
    mailbox->requestStop([&] { ++stopWaiters; });
    mailbox->requestStop([&] { ++stopWaiters; });
    mailbox->enqueue(op::Resume {}, answers.next());
    EXPECT_EQ(answers.error(3), EmulatorError(EmulatorError::Case::stopped));
    EXPECT_EQ(stopWaiters, 0);

    // No work() call was made, so the first three requests are still queued and have to be
    // answered here.
    mailbox->finished();
    for (std::size_t index = 0; index < answers.outcomes.size(); ++index)
        EXPECT_EQ(answers.error(index), EmulatorError(EmulatorError::Case::stopped)) << index;
    EXPECT_EQ(stopWaiters, 2);
    // Once finished, there is nothing left to wait for and the callback runs within the call.
    mailbox->requestStop([&] { ++stopWaiters; });
    EXPECT_EQ(stopWaiters, 3);
}

TEST(SessionMailbox, aQuietRunIsWithdrawnByAnyRequestUntilPublishedAgain)
{
    auto mailbox = makeMailbox();
    Answers answers;
    EXPECT_FALSE(mailbox->nuzlockeQuiet(4)) << "nothing published yet";
    // The published generation has to match exactly: 4 answers for 4 and not for 5.
    mailbox->setQuietNuzlockeGeneration(4);
    EXPECT_TRUE(mailbox->nuzlockeQuiet(4));
    EXPECT_FALSE(mailbox->nuzlockeQuiet(5));
    mailbox->enqueue(op::Resume {}, answers.next());
    EXPECT_FALSE(mailbox->nuzlockeQuiet(4)) << "a queued request may change what the thread would answer";
    // Taking the requests out does not bring the published generation back; that needs another
    // setQuietNuzlockeGeneration call, made after the work.
    mailbox->work(std::nullopt);
    EXPECT_FALSE(mailbox->nuzlockeQuiet(4)) << "so may one in hand";
    mailbox->setQuietNuzlockeGeneration(4);
    EXPECT_TRUE(mailbox->nuzlockeQuiet(4));
    mailbox->setQuietNuzlockeGeneration(std::nullopt);
    EXPECT_FALSE(mailbox->nuzlockeQuiet(4));
    // Published afresh, so that the false below comes from the stop and not from the nullopt
    // above.
    mailbox->setQuietNuzlockeGeneration(4);
    mailbox->requestStop({});
    EXPECT_FALSE(mailbox->nuzlockeQuiet(4));
}

TEST(SessionMailbox, acknowledgesABatterySaveOnlyByItsGenerationAndDigest)
{
    auto mailbox = makeMailbox();
    EXPECT_THROW(mailbox->acknowledgeBatterySave("x", 3), EmulatorError);
    auto save = batterySave(3, 1);
    mailbox->retainBatterySave(save);
    try {
        // One save can be pending at a time. A second one is refused even with the same
        // generation, and the first stays, as its digest is still accepted below.
        mailbox->retainBatterySave(batterySave(3, 2));
        FAIL();
    } catch (const EmulatorError& error) {
        EXPECT_EQ(error, EmulatorError(EmulatorError::Case::pendingSave));
    }
    struct Case {
        std::string digest;
        std::uint64_t generation;
        EmulatorError expected;
    };
    // The first case pairs the right digest with generation 2, the second the right generation
    // with a wrong digest, so each check is shown by itself.
    for (const auto& testCase : std::vector<Case> {
             { save.image.digest(), 2, EmulatorError::generationMismatch(2, 3) },
             { std::string(64, '0'), 3, EmulatorError(EmulatorError::Case::saveAcknowledgementMismatch) },
         }) {
        try {
            mailbox->acknowledgeBatterySave(testCase.digest, testCase.generation);
            FAIL();
        } catch (const EmulatorError& error) {
            EXPECT_EQ(error, testCase.expected);
        }
        // A refused acknowledgement must not discard the save, or its data would be lost before
        // anyone had confirmed it.
        EXPECT_TRUE(mailbox->pendingBatterySave().has_value());
    }
    // The matching pair returns the save and clears it, so the acknowledgement after it finds
    // nothing pending.
    EXPECT_EQ(mailbox->acknowledgeBatterySave(save.image.digest(), 3).image, save.image);
    EXPECT_FALSE(mailbox->hasPendingSave());
    try {
        mailbox->acknowledgeCompletedSave(save.image.digest(), 3);
        FAIL();
    } catch (const EmulatorError& error) {
        EXPECT_EQ(error, EmulatorError(EmulatorError::Case::noPendingSave));
    }
    EXPECT_FALSE(mailbox->pendingCompletedSave().has_value());
}

TEST(SessionMailbox, deliversFramesByItsPolicy)
{
    struct Case {
        FrameDeliveryPolicy policy;
        bool latestOnly;
        std::vector<std::uint64_t> expectedSequences;
    };
    // Three frames are published before one is taken. Ordered delivery holds the newest two, so
    // frame 1 is gone; with latestOnly the take skips frame 2 as well. The latest policy ends at
    // frame 3 even without that flag.
    for (const auto& testCase : std::vector<Case> {
             { FrameDeliveryPolicy::ordered, false, { 2, 3 } },
             { FrameDeliveryPolicy::ordered, true, { 3 } },
             { FrameDeliveryPolicy::latest, false, { 3 } },
         }) {
        auto mailbox = makeMailbox(testCase.policy);
        for (std::uint64_t sequence = 1; sequence <= 3; ++sequence)
            mailbox->publish(sessiontest::blankFrame(1, sequence), std::nullopt);
        std::vector<std::uint64_t> taken;
        while (auto packet = mailbox->takePacket(testCase.latestOnly, true))
            taken.push_back(packet->frame().sequence());
        EXPECT_EQ(taken, testCase.expectedSequences);
    }
}

TEST(SessionMailbox, aNewGenerationEmptiesTheWaitingFrames)
{
    auto mailbox = makeMailbox();
    mailbox->publish(sessiontest::blankFrame(1, 1), std::nullopt);
    mailbox->publish(sessiontest::blankFrame(1, 2), std::nullopt);
    // Sequence 1 is lower than the waiting 2, so it is the change of generation that discards the
    // older frames, not the sequence number.
    mailbox->publish(sessiontest::blankFrame(2, 1), std::nullopt);
    auto packet = mailbox->takePacket(false, false);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->frame().generation(), 2u);
    EXPECT_FALSE(mailbox->takePacket(false, false));
}

TEST(SessionMailbox, keepsAtMostFourAudioChunksOfOneStream)
{
    auto mailbox = makeMailbox();
    auto chunk = [](std::uint32_t rate, std::size_t stereoFrames) {
        // Two samples per stereo frame, left and right: 10 frames are 20 values.
        return AudioChunk { 0, rate, std::vector<std::int16_t>(stereoFrames * 2),
            EmulationCadence::hardware };
    };
    // The chunks hold 10, 20, 30, 40 and 50 stereo frames. The fifth pushes out the oldest, so the
    // counter reads 10: it counts stereo frames, not chunks or single samples, and the sizes tell
    // which chunk went.
    for (std::size_t index = 1; index <= 5; ++index)
        mailbox->publish(sessiontest::blankFrame(1, index), chunk(32'768, index * 10));
    EXPECT_EQ(mailbox->audioDroppedFrames(), 10u);
    EXPECT_EQ(mailbox->takeAudio().size(), 4u);

    // takeAudio emptied the queue, so these four fill it to its limit without a drop.
    for (std::size_t index = 6; index <= 9; ++index)
        mailbox->publish(sessiontest::blankFrame(1, index), chunk(32'768, 10));
    // Another sample rate starts a new stream. The four waiting chunks go, since they cannot be
    // played together with it, and the dropped count stays at 10.
    mailbox->publish(sessiontest::blankFrame(1, 10), chunk(65'536, 10));
    auto taken = mailbox->takeAudio();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].sampleRate, 65'536u);
    EXPECT_EQ(mailbox->audioDroppedFrames(), 10u);
}

TEST(SessionMailbox, attachesAnOverlayOnlyToTheFrameItWasDrawnFor)
{
    std::atomic<int> runs { 0 };
    // Fills the overlay with the frame's sequence number, so its first byte tells which frame it
    // was drawn for.
    auto mailbox = makeMailbox(FrameDeliveryPolicy::latest, [&](const prylcore::FrameSnapshot& frame) {
        ++runs;
        return std::optional<Bytes>(
            Bytes(prylcore::FrameSnapshot::byteCount, std::uint8_t(frame.sequence())));
    });
    mailbox->publish(sessiontest::blankFrame(1, 1), std::nullopt);
    // Waits for the overlay to be attached; a packet taken earlier could still be without one.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return mailbox->presentationProcessingSnapshot().attached == 1; }));
    auto packet = mailbox->takePacket(false, true);
    ASSERT_TRUE(packet && packet->overlayRGBA());
    EXPECT_EQ(packet->overlayRGBA()->front(), 1);

    mailbox->publish(sessiontest::blankFrame(1, 2), std::nullopt);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return mailbox->presentationProcessingSnapshot().processed == 2; }));
    // Frame 2 has been processed but not taken. Invalidating has to strip its overlay while the
    // frame itself stays deliverable.
    mailbox->invalidatePresentationOverlays();
    packet = mailbox->takePacket(false, true);
    ASSERT_TRUE(packet);
    EXPECT_FALSE(packet->overlayRGBA());
    auto snapshot = mailbox->presentationProcessingSnapshot();
    EXPECT_TRUE(snapshot.enabled);
    // Two packets were taken, and the second had lost its overlay, so the count stays at 1.
    EXPECT_EQ(snapshot.presentedWithOverlay, 1u);
    EXPECT_EQ(makeMailbox()->presentationProcessingSnapshot(), PresentationProcessingSnapshot {});
}

TEST(SessionMailbox, countsOverlaysOfAWrongSizeAsInvalid)
{
    // 100 bytes instead of FrameSnapshot::byteCount: the output is counted as invalid, and the
    // frame is still delivered, without an overlay.
    auto mailbox = makeMailbox(FrameDeliveryPolicy::latest,
        [](const prylcore::FrameSnapshot&) { return std::optional<Bytes>(Bytes(100)); });
    mailbox->publish(sessiontest::blankFrame(1, 1), std::nullopt);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return mailbox->presentationProcessingSnapshot().processed == 1; }));
    EXPECT_EQ(mailbox->presentationProcessingSnapshot().invalidOutputs, 1u);
    EXPECT_FALSE(mailbox->takePacket(false, true)->overlayRGBA());
}

} // namespace
