/*
 * Feeds a tracker made-up frames and checks when it reports the player standing in front, and when
 * it lets that meeting go. A test first calls `meet`, which settles the world, presses A and waits
 * for a pending player. It then uses `show` to choose the frame on screen and asks
 * `emitIfDisplayed` to report. The tracker's callbacks read `context` and `display` and append to
 * `met`, so tests steer it by assigning those members between calls. A frame has to go through
 * `frame` before `show` can put it on screen.
 */
#include "QuorHost/tests/MeetingWorld.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace quorhost::testing;
using prylruntime::NativeFrameProgression;
using prylworld::WorldFrameSnapshot;
using quorhost::PrylInteractionContext;
using quorhost::PrylInteractionDisplay;
using quorhost::PrylInteractionTracker;

// A tracker fed frame by frame, with the context, the displayed frame and the meetings it reports in view.
class MeetingTracker : public ::testing::Test {
public:
    // Contexts built from the same token keep their scope when only the players in them change.
    QUuid token = QUuid::createUuid();
    std::optional<PrylInteractionContext> context = meetingContext(token, { meetingPeer("misty", 17, 28) });
    std::optional<PrylInteractionDisplay> display;
    // Called at every read of the context, before it is answered.
    std::function<void()> beforeContext;
    // Ids in the order the tracker reported them, so a repeated meeting shows up as a second
    // entry.
    std::vector<std::string> met;
    // The world fed under each sequence number. `forget` does not clear it, so a case that starts
    // again at 100 overwrites the entries it reuses.
    std::map<std::uint64_t, WorldFrameSnapshot> sampled;
    // The callbacks capture `this` and read the members when called, so an assignment in a test
    // takes effect at the next read. Being declared last, the tracker is built after the members
    // it reads and destroyed before them.
    PrylInteractionTracker tracker {
        [this] {
            if (beforeContext)
                beforeContext();
            return context;
        },
        [this] { return display; },
        [this](const prylworld::RemotePlayer& player, const PrylInteractionContext& at) {
            EXPECT_EQ(at, context);
            met.push_back(player.id());
        },
    };

    void frame(std::uint64_t sequence, const WorldFrameSnapshot& world,
        NativeFrameProgression progression = NativeFrameProgression::autonomous)
    {
        const prylruntime::NativeFrameObservationEvent::Frame event { meetingCapture(sequence), progression };
        sampled[sequence] = world;
        // A refused frame is never taken, but its world is already recorded above and can still be
        // shown.
        if (const auto admitted = tracker.admit(event, meetingGeneration, meetingROM))
            tracker.take(
                event.capture, savedGameObservation(sequence, world), *admitted, meetingCapabilities());
    }

    // Settles the overworld from `first` on, presses A once and keeps the player in front; returns the
    // sequence at which the gate reported the meeting, or none within a few frames.
    std::optional<std::uint64_t> meet(std::uint64_t first, const WorldFrameSnapshot& world = calmWorld())
    {
        // With `first` at 100 and N settle observations, frames 100 to 99 + N are calm and A goes
        // down on frame 100 + N.
        const auto settled = first + prylworld::PrylInteractionGate::settleObservations;
        for (auto sequence = first; sequence < settled; ++sequence)
            frame(sequence, world);
        frame(settled, pressingA(world));
        // The check comes before the next frame is fed, so a meeting found at `sequence` belongs
        // to the frame before it. On the first pass that is the A press itself. The press and the
        // seven frames after it are looked at in this way.
        for (auto sequence = settled + 1; sequence <= settled + 8; ++sequence) {
            if (tracker.pendingPlayerID())
                return sequence - 1;
            frame(sequence, world);
        }
        return std::nullopt;
    }

    void show(std::uint64_t sequence, std::uint64_t generation = meetingGeneration)
    {
        // `at` throws for a sequence that was never fed, so a wrong number in a test fails loudly
        // instead of showing an empty world.
        display = PrylInteractionDisplay { generation, sequence, sampled.at(sequence) };
    }
};

// The four meeting cases place the player at (17, 27): facing 1 looks at y + 1, 2 at y − 1, 3 at x
// − 1 and 4 at x + 1. Each other case puts misty on a neighbouring or farther tile that this
// facing does not reach.
TEST_F(MeetingTracker, onlyThePlayerOnTheFacedTileIsMet)
{
    struct Case {
        const char* what;
        std::int64_t facing;
        std::int64_t x, y;
        bool meets;
    };
    const std::vector<Case> cases {
        { "south, in front", 1, 17, 28, true },
        { "north, in front", 2, 17, 26, true },
        { "west, in front", 3, 16, 27, true },
        { "east, in front", 4, 18, 27, true },
        { "beside, facing south", 1, 18, 27, false },
        { "behind, facing south", 1, 17, 26, false },
        { "diagonal", 1, 18, 28, false },
        { "two tiles away", 1, 17, 29, false },
    };
    for (const auto& item : cases) {
        // Every case starts again at sequence 100, so the tracker has to drop the window left by
        // the case before.
        tracker.forget();
        met.clear();
        context = meetingContext(token, { meetingPeer("misty", item.x, item.y) });
        auto world = calmWorld();
        world.playerFacing = item.facing;
        const auto reported = meet(100, world);
        ASSERT_EQ(reported.has_value(), item.meets) << item.what;
        if (!reported)
            continue;
        show(*reported);
        tracker.emitIfDisplayed(meetingGeneration);
        EXPECT_EQ(met, std::vector<std::string> { "misty" }) << item.what;
    }
}

// Walks the two limits of an emission. The screen must have reached the reporting frame in the
// same generation, and the newest sampled frame may be at most four past it. A screen that is
// behind or in another generation leaves the meeting pending, while a fifth later frame ends it.
TEST_F(MeetingTracker, aMeetingIsEmittedOnceTheScreenHasCaughtUpWithIt)
{
    struct Case {
        const char* what;
        std::int64_t shown; // relative to the reporting frame
        std::uint64_t newest; // sampled frames after the reporting one
        std::uint64_t generation; // of the displayed frame
        bool emitted;
        bool stillPending;
    };
    const std::vector<Case> cases {
        { "the screen is one frame behind", -1, 0, meetingGeneration, false, true },
        { "the screen shows the frame", 0, 0, meetingGeneration, true, false },
        { "the screen shows a later frame", 2, 4, meetingGeneration, true, false },
        { "the screen is four frames behind the newest", 0, 4, meetingGeneration, true, false },
        { "the newest frame is five past the meeting", 0, 5, meetingGeneration, false, false },
        { "the screen shows another generation", 0, 0, meetingGeneration + 1, false, true },
    };
    for (const auto& item : cases) {
        tracker.forget();
        met.clear();
        // The previous case showed a frame with the same sequence number, which must not count as
        // this case's screen.
        display.reset();
        const auto reported = meet(100);
        ASSERT_TRUE(reported) << item.what;
        // Misty stays in front during these frames, so only their number can decide the outcome.
        for (std::uint64_t step = 1; step <= item.newest; ++step)
            frame(*reported + step, calmWorld());
        // The sum is made in signed numbers because `shown` can be negative: −1 shows the frame
        // just before the reporting one.
        show(static_cast<std::uint64_t>(static_cast<std::int64_t>(*reported) + item.shown), item.generation);
        tracker.emitIfDisplayed(meetingGeneration);
        EXPECT_EQ(met.size(), item.emitted ? 1u : 0u) << item.what;
        EXPECT_EQ(tracker.pendingPlayerID().has_value(), item.stillPending) << item.what;
        // A second call with nothing changed must not add another report, whether the first one
        // emitted or kept the meeting waiting.
        tracker.emitIfDisplayed(meetingGeneration);
        EXPECT_LE(met.size(), 1u) << item.what << ": emitted twice";
    }
}

TEST_F(MeetingTracker, holdingAAfterAMeetingMeetsNobodyAgain)
{
    const auto reported = meet(100);
    ASSERT_TRUE(reported);
    show(*reported);
    tracker.emitIfDisplayed(meetingGeneration);
    ASSERT_EQ(met.size(), 1u);
    // A stays down for 39 further frames. Each is shown at once, so a second meeting could not go
    // unnoticed by waiting for the screen.
    for (auto sequence = *reported + 1; sequence < *reported + 40; ++sequence) {
        frame(sequence, pressingA(calmWorld()));
        show(sequence);
        tracker.emitIfDisplayed(meetingGeneration);
    }
    EXPECT_EQ(met.size(), 1u);
    EXPECT_FALSE(tracker.pendingPlayerID());
}

TEST_F(MeetingTracker, aPlayerWhoMovedAwayIsNotMet)
{
    const auto reported = meet(100);
    ASSERT_TRUE(reported);
    // The next sampled frame no longer has the player in front: the meeting is dropped there.
    context = meetingContext(token, { meetingPeer("misty", 17, 29) });
    frame(*reported + 1, calmWorld());
    EXPECT_FALSE(tracker.pendingPlayerID());
    // Misty is put back and the reporting frame is shown, so everything an emission needs is there
    // again. Only the drop at the next sampled frame can explain the silence.
    context = meetingContext(token, { meetingPeer("misty", 17, 28) });
    show(*reported);
    tracker.emitIfDisplayed(meetingGeneration);
    EXPECT_TRUE(met.empty());
}

TEST_F(MeetingTracker, theDisplayedFrameMustShowTheSamePlayerInFront)
{
    struct Case {
        const char* what;
        // An empty function leaves the displayed snapshot as it was sampled; that case changes the
        // roster instead.
        std::function<void(WorldFrameSnapshot&)> change;
        std::vector<prylservices::PresencePeer> peers;
    };
    const std::vector<Case> cases {
        { "the player turned away on screen", [](WorldFrameSnapshot& world) { world.playerFacing = 2; },
            { meetingPeer("misty", 17, 28) } },
        { "another player stands there on screen", {}, { meetingPeer("brock", 17, 28) } },
    };
    for (const auto& item : cases) {
        tracker.forget();
        met.clear();
        context = meetingContext(token, { meetingPeer("misty", 17, 28) });
        const auto reported = meet(100);
        ASSERT_TRUE(reported) << item.what;
        show(*reported);
        if (item.change)
            item.change(display->snapshot);
        // The roster swap keeps the scope: only the players changed.
        context = meetingContext(token, item.peers);
        tracker.emitIfDisplayed(meetingGeneration);
        EXPECT_TRUE(met.empty()) << item.what;
        EXPECT_FALSE(tracker.pendingPlayerID()) << item.what;
    }
}

TEST_F(MeetingTracker, playersChangingDuringTheEmissionStopIt)
{
    const auto reported = meet(100);
    ASSERT_TRUE(reported);
    show(*reported);
    // Counting starts after `meet` has done its own reads, so read 2 falls inside
    // `emitIfDisplayed`. The hook runs before the answer, so that read already returns both
    // players. Misty has not moved, yet the changed roster is enough to stop the report.
    int reads = 0;
    beforeContext = [&] {
        // The second read of the emission sees one more player in the roster.
        if (++reads == 2)
            context = meetingContext(token, { meetingPeer("misty", 17, 28), meetingPeer("brock", 30, 30) });
    };
    tracker.emitIfDisplayed(meetingGeneration);
    EXPECT_TRUE(met.empty());
    EXPECT_FALSE(tracker.pendingPlayerID());
    // The whole window is gone here, not just the pending player.
    EXPECT_FALSE(tracker.scope());
}

TEST_F(MeetingTracker, framesThatBreakTheWindowDropTheMeeting)
{
    struct Case {
        const char* what;
        // Each function disturbs the tracker right after the reporting frame, mostly by feeding
        // one unusual frame.
        std::function<void(MeetingTracker&, std::uint64_t reported)> breakIt;
    };
    const std::vector<Case> cases {
        { "a frame advanced by an operation",
            [](MeetingTracker& test, std::uint64_t at) {
                test.frame(at + 1, calmWorld(), NativeFrameProgression::reserved);
            } },
        { "a frame of a finishing save",
            [](MeetingTracker& test, std::uint64_t at) {
                test.frame(at + 1, calmWorld(), NativeFrameProgression::saveDrain);
            } },
        { "a gap in the sequence",
            [](MeetingTracker& test, std::uint64_t at) { test.frame(at + 2, calmWorld()); } },
        { "a frame without an overworld",
            [](MeetingTracker& test, std::uint64_t at) {
                // Built by hand because `frame` always observes a world. Admission has to succeed
                // here: it is the observation without a world that must end the meeting.
                const prylruntime::NativeFrameObservationEvent::Frame event { meetingCapture(at + 1),
                    NativeFrameProgression::autonomous };
                const auto admitted = test.tracker.admit(event, meetingGeneration, meetingROM);
                test.tracker.take(event.capture, savedGameObservation(at + 1, std::nullopt), *admitted,
                    meetingCapabilities());
            } },
        { "another saved game running",
            [](MeetingTracker& test, std::uint64_t at) {
                const prylruntime::NativeFrameObservationEvent::Frame event { meetingCapture(at + 1),
                    NativeFrameProgression::autonomous };
                auto observation = savedGameObservation(at + 1, calmWorld());
                // Capture and world match an ordinary next frame, so the lineage alone makes the
                // difference.
                observation.runningGameLineage = "ffffffff";
                const auto admitted = test.tracker.admit(event, meetingGeneration, meetingROM);
                test.tracker.take(event.capture, observation, *admitted, meetingCapabilities());
            } },
        { "the overlay scope changed",
            [](MeetingTracker& test, std::uint64_t at) {
                // Token and players are unchanged; the last argument is what gives the context
                // another scope.
                test.context = meetingContext(test.token, { meetingPeer("misty", 17, 28) }, 6);
                test.frame(at + 1, calmWorld());
            } },
        { "the chat panel opened", [](MeetingTracker& test, std::uint64_t) { test.tracker.forget(); } },
    };
    for (const auto& item : cases) {
        tracker.forget();
        met.clear();
        context = meetingContext(token, { meetingPeer("misty", 17, 28) });
        const auto reported = meet(100);
        ASSERT_TRUE(reported) << item.what;
        item.breakIt(*this, *reported);
        EXPECT_FALSE(tracker.pendingPlayerID()) << item.what;
        // Shows the very frame that would release a pending meeting, which proves that it was
        // dropped and not merely waiting.
        show(*reported);
        tracker.emitIfDisplayed(meetingGeneration);
        EXPECT_TRUE(met.empty()) << item.what;
    }
}

TEST_F(MeetingTracker, playersMovingElsewhereKeepTheWindow)
{
    const auto reported = meet(100);
    ASSERT_TRUE(reported);
    // Between sampled frames the roster may change as long as the faced player stays. The same
    // change in the middle of an emission stops it.
    context = meetingContext(token, { meetingPeer("misty", 17, 28), meetingPeer("brock", 30, 30) });
    frame(*reported + 1, calmWorld());
    EXPECT_EQ(tracker.pendingPlayerID(), "misty");
    show(*reported + 1);
    tracker.emitIfDisplayed(meetingGeneration);
    EXPECT_EQ(met, std::vector<std::string> { "misty" });
}

} // namespace
