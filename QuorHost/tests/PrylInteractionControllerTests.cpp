/*
 * Runs PrylInteractionController on frames published by the test and checks when a meeting is
 * reported. A published frame goes through the observation to the controller, which samples its
 * world by sequence number and tracks a calm approach followed by a press of A. The meeting then
 * stays pending until the display shows the frame, and only then is the met callback called. The
 * controller works on the test's thread, so it advances only while the test waits. Other tests
 * cover event order, refused cartridges and how a run ends.
 */
#include "QuorHost/world/PrylInteractionController.hpp"

#include "QuorHost/tests/MeetingWorld.hpp"
#include "tests/support/RunTask.hpp"

#include "Platform/CancellationError.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace quorhost::testing;
using prylruntime::NativeFrameObservation;
using prylruntime::NativeFrameObservationEvent;
using prylruntime::NativeFrameProgression;
using prylworld::WorldFrameSnapshot;
using quorhost::PrylInteractionContext;
using quorhost::PrylInteractionController;
using quorhost::PrylInteractionDisplay;
using testsupport::runTask;
using testsupport::waitUntil;

// A controller over a frame observation that the test fills, with a world reader that reads the overworld
// the test assigned to each sequence.
class MeetingController : public ::testing::Test {
protected:
    QUuid token = QUuid::createUuid();
    // The controller reads this and display through callbacks, so a test can change either one
    // during a run.
    std::optional<PrylInteractionContext> context = meetingContext(token, { meetingPeer("misty", 17, 28) });
    std::optional<PrylInteractionDisplay> display;
    std::vector<std::string> met;
    ScriptedSampling sampling;
    prylfeatures::WorldCapabilities capabilities = meetingCapabilities();
    // Read when the world is opened, so it must be set before start(), as must capabilities.
    bool exactProfile = true;
    std::shared_ptr<NativeFrameObservation> observation
        = std::make_shared<NativeFrameObservation>(meetingGeneration, meetingROM);
    int observationsBegun = 0;
    // The last member, so it is destroyed before the state that its callbacks reach through this.
    std::unique_ptr<PrylInteractionController> controller
        = std::make_unique<PrylInteractionController>([this] { return context; }, [this] { return display; },
            [this](const prylworld::RemotePlayer& player, const PrylInteractionContext&) {
                // The callback stops the controller itself, which ends the run after the first
                // meeting; the tests rely on this when they expect a single entry in met.
                met.push_back(player.id());
                controller->stop();
            },
            [this](prylcore::CartridgeImage) -> QCoro::Task<std::optional<PrylInteractionController::World>> {
                co_return PrylInteractionController::World { meetingROM, exactProfile, capabilities,
                    sampling.reader() };
            });

    // Returns once the controller's start has completed. The observation handed over is whichever
    // one the member holds at that moment, so a test can put in a new one for a second run.
    void start()
    {
        runTask(controller->start(
            [this](std::uint64_t, std::string) -> QCoro::Task<std::shared_ptr<NativeFrameObservation>> {
                ++observationsBegun;
                co_return std::shared_ptr(observation); // a copy: the task moves what it returns
            },
            prylcore::CartridgeImage(std::vector<std::uint8_t> {}), meetingGeneration, meetingROM));
    }

    void publish(std::uint64_t sequence, const WorldFrameSnapshot& world)
    {
        // Stored before publishing, because the reader looks the world up by sequence once the
        // frame is drained.
        sampling.worlds[sequence] = world;
        ASSERT_TRUE(observation->publish(meetingCapture(sequence), NativeFrameProgression::autonomous));
    }

    // Publishes the frames of a meeting from `first` on, waiting for each to be sampled so that the
    // observation's queue never overflows; returns the last sequence published.
    std::uint64_t walkUpAndPressA(std::uint64_t first)
    {
        // Frames from first up to this one are calm and number exactly settleObservations. The
        // press comes next, followed by confirmObservations more calm frames.
        const auto pressed = first + prylworld::PrylInteractionGate::settleObservations;
        const auto last = pressed + prylworld::PrylInteractionGate::confirmObservations;
        for (auto sequence = first; sequence <= last; ++sequence) {
            publish(sequence, sequence == pressed ? pressingA(calmWorld()) : calmWorld());
            EXPECT_TRUE(waitUntil(
                [&] { return !sampling.sequences.empty() && sampling.sequences.back() == sequence; }));
        }
        return last;
    }
};

TEST_F(MeetingController, walkingUpAndPressingAIsReportedOnceTheFrameIsShown)
{
    start();
    ASSERT_TRUE(controller->isRunning());
    const auto last = walkUpAndPressA(100);
    ASSERT_TRUE(waitUntil([&] { return controller->tracker().pendingPlayerID().has_value(); }));
    EXPECT_TRUE(met.empty()) << "reported before the screen showed the meeting";
    // Shows the last published frame with its own world, which is what the pending meeting is
    // waiting for.
    display = PrylInteractionDisplay { meetingGeneration, last, sampling.worlds.at(last) };
    ASSERT_TRUE(waitUntil([&] { return !met.empty(); }));
    EXPECT_EQ(met, std::vector<std::string> { "misty" });
    // The stop made in the callback has ended the run and cancelled the observation with it.
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(observation->isActive());
}

// A game running ahead of the detector fills the observation's queue between two drains; the frames are
// sampled together, in order, and still make the meeting.
TEST_F(MeetingController, framesQueuedBetweenDrainsAreSampledInOneTripAndStillMakeTheMeeting)
{
    start();
    const std::uint64_t first = 100;
    const auto pressed = first + prylworld::PrylInteractionGate::settleObservations;
    const auto last = pressed + prylworld::PrylInteractionGate::confirmObservations;
    std::vector<std::uint64_t> published;
    for (auto sequence = first; sequence <= last;) {
        // Nothing drains while the test publishes: the controller runs on this thread.
        for (int queued = 0; queued < NativeFrameObservation::maximumPendingFrames && sequence <= last;
             ++queued, ++sequence) {
            publish(sequence, sequence == pressed ? pressingA(calmWorld()) : calmWorld());
            published.push_back(sequence);
        }
        // The queue is full, or the last frame is in it, so it must be emptied before more is
        // published. Comparing the whole list also proves that no frame was lost, repeated or
        // reordered.
        ASSERT_TRUE(waitUntil([&] { return sampling.sequences == published; }));
    }
    // One trip for each filled queue. The meeting takes settleObservations + confirmObservations +
    // 1 frames, so changing either constant or maximumPendingFrames can change this count.
    EXPECT_EQ(sampling.trips, 2);
    ASSERT_TRUE(waitUntil([&] { return controller->tracker().pendingPlayerID().has_value(); }));
    display = PrylInteractionDisplay { meetingGeneration, last, sampling.worlds.at(last) };
    ASSERT_TRUE(waitUntil([&] { return !met.empty(); }));
    EXPECT_EQ(met, std::vector<std::string> { "misty" });
}

TEST_F(MeetingController, everyEventReachesTheNativeWatcherInOrder)
{
    std::vector<NativeFrameObservationEvent> seen;
    // Set before start(), or the first event, the started reset, would be missed.
    controller->onNativeEvent = [&](const NativeFrameObservationEvent& event) { seen.push_back(event); };
    start();
    publish(1, calmWorld());
    // A reset drops frames not yet drained, so the first frame is taken before it.
    ASSERT_TRUE(waitUntil([&] { return sampling.sequences.size() == 1; }));
    observation->reset(prylruntime::NativeFrameObservationReset::paused);
    // The world is supplied even for this frame, so its absence from the samples is not due to a
    // gap in the script.
    sampling.worlds[2] = calmWorld();
    // Published directly, because the publish() helper marks its frames as autonomous.
    ASSERT_TRUE(observation->publish(meetingCapture(2), NativeFrameProgression::reserved));
    publish(3, calmWorld());
    ASSERT_TRUE(waitUntil([&] { return sampling.sequences.size() == 2; }));
    // std::get throws if the event holds the other kind, so these two helpers check the kind as
    // well as the value.
    const auto reset = [](const NativeFrameObservationEvent& event) {
        return std::get<prylruntime::NativeFrameObservationReset>(event.value);
    };
    const auto frame = [](const NativeFrameObservationEvent& event) {
        return std::get<NativeFrameObservationEvent::Frame>(event.value);
    };
    // Started, frame 1, paused, frame 2 and frame 3. This must be an ASSERT, since the lines below
    // index into the list.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(reset(seen[0]), prylruntime::NativeFrameObservationReset::started);
    EXPECT_EQ(frame(seen[1]).capture.sequence, 1u);
    EXPECT_EQ(reset(seen[2]), prylruntime::NativeFrameObservationReset::paused);
    EXPECT_EQ(frame(seen[3]).progression, NativeFrameProgression::reserved);
    EXPECT_EQ(frame(seen[4]).capture.sequence, 3u);
    // The reserved frame is never sampled.
    EXPECT_EQ(sampling.sequences, (std::vector<std::uint64_t> { 1, 3 }));
}

TEST_F(MeetingController, aCartridgeThatCannotMeetOpensNoObservation)
{
    struct Case {
        const char* what;
        bool exact;
        bool interaction;
    };
    // Each row meets one of the two conditions and fails the other, so either alone must prevent
    // the opening.
    for (const auto& item : std::vector<Case> {
             { "a stand-in profile", false, true }, { "no meeting in this game", true, false } }) {
        exactProfile = item.exact;
        capabilities.interaction = item.interaction;
        // Start still completes normally: a cartridge without meetings is not an error.
        start();
        EXPECT_EQ(observationsBegun, 0) << item.what;
        EXPECT_FALSE(controller->isRunning()) << item.what;
    }
}

TEST_F(MeetingController, stoppingWhileTheObservationOpensCancelsIt)
{
    EXPECT_THROW(
        runTask(controller->start(
            [this](std::uint64_t, std::string) -> QCoro::Task<std::shared_ptr<NativeFrameObservation>> {
                // Stops while start() is still waiting for the observation, which is then returned
                // to a run that has already ended. Start must cancel it and throw instead of
                // leaving it active.
                controller->stop();
                co_return std::shared_ptr(observation); // a copy: the task moves what it returns
            },
            prylcore::CartridgeImage(std::vector<std::uint8_t> {}), meetingGeneration, meetingROM)),
        platform::CancellationError);
    EXPECT_FALSE(observation->isActive());
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(MeetingController, stopEndsTheRunAndReleasingTheControllerCancelsTheObservation)
{
    start();
    publish(1, calmWorld());
    ASSERT_TRUE(waitUntil([&] { return sampling.sequences.size() == 1; }));
    controller->stop();
    EXPECT_FALSE(observation->isActive());
    EXPECT_FALSE(controller->isRunning());

    // The first observation is already cancelled, so the second run is given a new one.
    observation = std::make_shared<NativeFrameObservation>(meetingGeneration, meetingROM);
    start();
    // No stop() comes first: destroying the controller must cancel the observation by itself.
    controller.reset();
    EXPECT_FALSE(observation->isActive());
}

} // namespace
