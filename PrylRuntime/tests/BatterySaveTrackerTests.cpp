/*
 * Drives BatterySaveTracker frame by frame to check when a cartridge write counts as finished and
 * what is then captured. observe takes a frame number, an activity counter and the flash state,
 * and returns true once the counter has been unchanged for 120 frames with the flash idle. capture
 * must then be called for that ready frame, and acknowledge makes the captured image the baseline
 * for the next one.
 */
#include "PrylRuntime/saves/BatterySaveTracker.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "SaveFixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using namespace savefixtures;

struct Frame {
    std::uint64_t sequence;
    std::uint64_t activity;
    bool flashBusy;
};

struct SettleCase {
    const char* name;
    std::vector<Frame> frames; // frames are observed in order, the counter starting at 0
    // Empty when no frame settles, which is expected when the counter never moves: without a write
    // there is nothing to save.
    std::optional<std::uint64_t> firstSettled;
};

// Frames 0..last with the counter changing at `changes` and the flash busy within `busy`.
std::vector<Frame> frames(std::uint64_t last, std::vector<std::uint64_t> changes,
    std::pair<std::uint64_t, std::uint64_t> busy = { 1, 0 })
{
    std::vector<Frame> result;
    std::uint64_t activity = 0;
    for (std::uint64_t sequence = 1; sequence <= last; ++sequence) {
        // A frame listed twice still raises the counter only once, and the list need not be
        // sorted.
        if (std::find(changes.begin(), changes.end(), sequence) != changes.end())
            ++activity;
        // The default range { 1, 0 } is empty, as no frame is both at least 1 and at most 0, so
        // the flash stays idle throughout.
        result.push_back({ sequence, activity, sequence >= busy.first && sequence <= busy.second });
    }
    return result;
}

class BatterySettling : public testing::TestWithParam<SettleCase> { };

TEST_P(BatterySettling, SettlesAtTheFirstQuietIdleFrame)
{
    BatterySaveTracker tracker(romA, std::nullopt, std::nullopt, 0);
    std::optional<std::uint64_t> settled;
    // Stops at the first true result, because later quiet frames would also report true and hide
    // the first one.
    for (const Frame& frame : GetParam().frames) {
        if (tracker.observe(frame.sequence, frame.activity, frame.flashBusy)) {
            settled = frame.sequence;
            break;
        }
    }
    EXPECT_EQ(settled, GetParam().firstSettled);
}

// A change at 150 restarts the wait begun at 100, giving 150 + 120 = 270. With a change at 100
// alone, frame 220 would settle, but the flash is busy until 230, so 231 does; a busy flash delays
// settling without restarting the count.
INSTANTIATE_TEST_SUITE_P(Frames, BatterySettling,
    testing::Values(SettleCase { "changeRestartsQuietPeriod", frames(400, { 100, 150 }), 270 },
        SettleCase { "neverChanged", frames(400, {}, { 1, 400 }), std::nullopt },
        SettleCase { "neverChangedFlashIdle", frames(400, {}), std::nullopt },
        SettleCase { "busyFlashDelays", frames(400, { 100 }, { 220, 230 }), 231 }),
    [](const auto& info) { return info.param.name; });

TEST(BatterySaveTracker, RepeatedOrOlderFramesAreIgnored)
{
    BatterySaveTracker tracker(romA, std::nullopt, std::nullopt, 0);
    tracker.observe(100, 1, false);
    ASSERT_TRUE(tracker.observe(300, 1, false));
    EXPECT_FALSE(tracker.observe(300, 1, false));
    // Frame 250 is older than 300, so its counter value 7 must not be taken as a new write;
    // lastActivity stays at 1.
    EXPECT_FALSE(tracker.observe(250, 7, false));
    EXPECT_EQ(tracker.readyFrame(), 300u);
    EXPECT_EQ(tracker.lastActivity(), 1u);
    EXPECT_TRUE(tracker.observe(301, 1, false));
    EXPECT_EQ(tracker.readyFrame(), 301u);
}

TEST(BatterySaveTracker, CapturesOnlyOnTheSettledFrameAndOnlyChangedBytes)
{
    const Bytes loaded = batteryBytes(8'192, 1);
    // The counter starts at 5, so the 6 seen at frame 10 is a change and frame 130 is the first to
    // settle.
    BatterySaveTracker tracker(romA, loaded, std::nullopt, 5);
    const std::string loadedDigest = BatterySaveImage(romA, loaded, std::nullopt).digest();
    EXPECT_EQ(tracker.previousDigest(), loadedDigest);

    tracker.observe(10, 6, false);
    EXPECT_TRUE(tracker.writeInProgress());
    ASSERT_TRUE(tracker.observe(130, 6, false));
    // Frame 129 is not the ready frame, so nothing is captured and the write stays open.
    EXPECT_FALSE(tracker.capture(batteryBytes(8'192, 2), std::nullopt, 3, 129).has_value());
    EXPECT_TRUE(tracker.writeInProgress());

    // Bytes equal to the baseline give no save, yet they close the write.
    EXPECT_FALSE(tracker.capture(loaded, std::nullopt, 3, 130).has_value());
    EXPECT_FALSE(tracker.writeInProgress());

    tracker.observe(200, 7, false);
    ASSERT_TRUE(tracker.observe(320, 7, false));
    const auto save = tracker.capture(batteryBytes(8'192, 2), std::nullopt, 3, 320);
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->previousDigest, loadedDigest);
    EXPECT_EQ(save->sessionGeneration, 3u);
    EXPECT_EQ(save->frameSequence, 320u);

    // From here the saved image is the baseline, so the next capture names its digest instead of
    // the loaded one.
    tracker.acknowledge(*save);
    tracker.observe(400, 8, false);
    ASSERT_TRUE(tracker.observe(520, 8, false));
    const auto next = tracker.capture(batteryBytes(8'192, 3), std::nullopt, 3, 520);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->previousDigest, save->image.digest());
}

TEST(BatterySaveTracker, BaselineFollowsTheInitialSaveAndClock)
{
    const CartridgeRTCState clock(60, 1);
    EXPECT_EQ(BatterySaveTracker(romA, std::nullopt, std::nullopt, 0).previousDigest(), std::nullopt);
    // A clock alone is enough for a baseline: its digest is that of an image with an empty
    // payload.
    EXPECT_EQ(BatterySaveTracker(romA, std::nullopt, clock, 0).previousDigest(),
        BatterySaveImage(romA, {}, clock).digest());

    BatterySaveTracker fresh(romA, std::nullopt, std::nullopt, 0);
    fresh.observe(1, 1, false);
    ASSERT_TRUE(fresh.observe(121, 1, false));
    const auto first = fresh.capture(batteryBytes(512, 1), std::nullopt, 1, 121);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->previousDigest, std::nullopt);

    EXPECT_THROW(BatterySaveTracker(romA, Bytes(100), std::nullopt, 0), SaveError);
    EXPECT_THROW(BatterySaveTracker("ROM", Bytes(512), std::nullopt, 0), SaveError);
}

TEST(BatterySaveTracker, CaptureOfAnInvalidImageThrowsAndKeepsTheWrite)
{
    BatterySaveTracker tracker(romA, std::nullopt, std::nullopt, 0);
    tracker.observe(1, 1, false);
    ASSERT_TRUE(tracker.observe(121, 1, false));
    // The 100-byte payload is refused by throwing, and the ready frame and the open write survive,
    // so the pending write is not lost.
    EXPECT_THROW(tracker.capture(Bytes(100), std::nullopt, 1, 121), SaveError);
    EXPECT_EQ(tracker.readyFrame(), 121u);
    EXPECT_TRUE(tracker.writeInProgress());
}

} // namespace
