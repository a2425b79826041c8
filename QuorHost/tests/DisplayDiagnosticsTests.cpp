/*
 * Feeds a DisplayDiagnosticsStore with callbacks, submitted frames and presentations at made-up
 * times, then reads the totals back through metrics and intervals. Times go in as seconds and gaps
 * come out in milliseconds. The last test covers the JSON form of the diagnostics record.
 */
#include "QuorHost/display/DisplayDiagnostics.hpp"

#include <gtest/gtest.h>

namespace quorhost {
namespace {

TEST(DisplayDiagnostics, TheFirstCallbackHasNoGapAndLaterOnesRaiseTheMaximum)
{
    DisplayDiagnosticsStore store;
    store.recordCallback(60, std::nullopt, 5.0);
    EXPECT_EQ(store.metrics().maximumCallbackGapMilliseconds, 0);
    store.recordCallback(60, 3, 5.020);
    // 5.020 - 5.0 is 0.020 seconds, hence 20 milliseconds.
    EXPECT_NEAR(store.metrics().maximumCallbackGapMilliseconds, 20, 1e-9);
    EXPECT_EQ(store.metrics().displayCallbacks, 2u);
    EXPECT_EQ(store.metrics().maximumDrawableCount, 3);
}

TEST(DisplayDiagnostics, SkippedSourceFramesCountOnlyWithinOneGeneration)
{
    DisplayDiagnosticsStore store;
    store.submitted(1, 10);
    store.submitted(1, 14);
    // Going from 10 to 14 leaves out 11, 12 and 13. Repeating 14 or starting generation 2 at 20
    // adds no skips, but both still count as submissions.
    EXPECT_EQ(store.metrics().skippedSourceFrames, 3u);
    store.submitted(1, 14);
    store.submitted(2, 20);
    EXPECT_EQ(store.metrics().skippedSourceFrames, 3u);
    EXPECT_EQ(store.metrics().submittedFrames, 4u);
}

TEST(DisplayDiagnostics, PresentationsCountGapsOnlyForwardInTime)
{
    DisplayDiagnosticsStore store;
    store.recordPresentation(0, 1.000);
    store.recordPresentation(0, 1.030);
    // Earlier than the one before: the frame counts as presented but yields no interval, so the 30
    // milliseconds from the first two stay the sole entry.
    store.recordPresentation(0, 1.010);
    const auto metrics = store.metrics();
    EXPECT_EQ(metrics.presentedFrames, 3u);
    EXPECT_EQ(metrics.intervalsAbove25Milliseconds, 1u);
    EXPECT_EQ(metrics.intervalsAbove40Milliseconds, 0u);
    EXPECT_EQ(store.intervals().size(), 1u);

    // A time of 0 means that no presentation time is known; it is booked as a skipped draw
    // instead.
    store.recordPresentation(0, 0);
    EXPECT_EQ(store.metrics().skippedDraws.at("missingPresentationTime"), 1u);
    EXPECT_EQ(store.metrics().presentedFrames, 3u);
    store.recordPresentation(7, 2.0);
    EXPECT_EQ(store.metrics().presentedFrames, 3u) << "another epoch is not counted";
}

TEST(DisplayDiagnostics, TheIntervalRingOverwritesItsOldestAfter600)
{
    DisplayDiagnosticsStore store;
    double time = 1;
    store.recordPresentation(0, time);
    for (int index = 0; index < 601; ++index) {
        time += index == 600 ? 0.090 : 0.010;
        store.recordPresentation(0, time);
    }
    const auto intervals = store.intervals();
    ASSERT_EQ(intervals.size(), 600u);
    // The first presentation has no predecessor, so 601 more give 601 intervals, one above the
    // capacity. The last, of 90 milliseconds, replaces the oldest in the first slot, and intervals
    // returns slot order, not time order.
    EXPECT_NEAR(intervals.front(), 90, 1e-6);
    EXPECT_EQ(store.metrics().intervalsAbove80Milliseconds, 1u);
}

TEST(DisplayDiagnostics, TheRecordRoundTripsAndRequiresEveryKey)
{
    GameDisplayDiagnostics diagnostics;
    diagnostics.skippedDraws["noFrame"] = 2;
    const nlohmann::json json = diagnostics;
    // A key added to or removed from the record changes this count.
    EXPECT_EQ(json.size(), 28u);
    EXPECT_EQ(json.at("presentationSampleLimit"), 600);
    EXPECT_EQ(json.get<GameDisplayDiagnostics>(), diagnostics);
    nlohmann::json missing = json;
    missing.erase("gpuExecution");
    EXPECT_THROW(missing.get<GameDisplayDiagnostics>(), nlohmann::json::exception);
}

} // namespace
} // namespace quorhost
