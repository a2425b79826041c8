/*
 * Checks session timing from the bottom up: a bounded ring of samples, the state that turns
 * timestamps into distributions and counters, the JSON form of its snapshot, and finally a running
 * session. Durations go in as seconds and come out as milliseconds. A period number ties each
 * measurement to the stretch since the last restartPeriod: intervals and frame ages must not span
 * it, while the published and consumed counts carry on across it. The ring and state tests pass in
 * their own timestamps, so only the TimedSession tests depend on frames really being run.
 */
#include "SessionFixture.hpp"

#include "PrylRuntime/session/SessionTiming.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using namespace prylruntime;
using namespace sessiontest;

SessionTimingRing ringOf(std::initializer_list<double> seconds)
{
    SessionTimingRing ring;
    for (double sample : seconds)
        ring.record(sample);
    return ring;
}

TEST(SessionTimingRing, ReportsPercentilesOfItsSamplesInMilliseconds)
{
    // Sorted, the samples are 1, 3 and 5 ms. Both percentile indices round down to 1 (2 × 0.5 = 1
    // and 2 × 0.95 = 1.9), so p50 and p95 are both 3 while the maximum is 5. The samples go in
    // unsorted because the ring itself keeps arrival order.
    EXPECT_EQ(ringOf({ 0.005, 0.001, 0.003 }).snapshot(), (SessionTimingDistribution { 3, 3, 3, 3, 5 }));
    EXPECT_EQ(ringOf({}).snapshot(), (SessionTimingDistribution {}));
    SessionTimingRing ring;
    for (int sample = 1; sample <= 21; ++sample)
        ring.record(sample / 1000.0);
    const auto distribution = ring.snapshot();
    // Index 20 × 0.5 = 10 of the sorted samples, which holds 11 ms because the samples start at 1.
    EXPECT_DOUBLE_EQ(distribution.p50, 11);
    EXPECT_DOUBLE_EQ(distribution.p95, 20); // index ⌊20 × 0.95⌋ = 19
    EXPECT_DOUBLE_EQ(distribution.maximum, 21);
}

TEST(SessionTimingRing, IgnoresNegativeAndInfiniteDurations)
{
    // NaN is tried as well: it compares false with everything, so a plain check for negative
    // values would let it through.
    for (double sample : { -0.001, std::numeric_limits<double>::infinity(), std::nan("") }) {
        SCOPED_TRACE(sample);
        auto ring = ringOf({ 0.002 });
        ring.record(sample);
        // One valid 2 ms sample stays the whole result. The second figure, the running total, is
        // also 1, so a rejected duration is not even counted.
        EXPECT_EQ(ring.snapshot(), (SessionTimingDistribution { 1, 1, 2, 2, 2 }));
    }
}

TEST(SessionTimingRing, KeepsTheLast600SamplesAndCountsThemAll)
{
    SessionTimingRing ring;
    ring.record(1.0); // the largest, overwritten by the 601st
    for (int sample = 0; sample < 600; ++sample)
        ring.record(0.001);
    const auto distribution = ring.snapshot();
    EXPECT_EQ(distribution.sampleCount, 600);
    // The total keeps growing after the ring is full, whereas sampleCount stops at the capacity of
    // 600. A maximum of 1 ms rather than 1000 ms shows that the oldest sample was the one
    // replaced.
    EXPECT_EQ(distribution.totalSamples, 601u);
    EXPECT_DOUBLE_EQ(distribution.maximum, 1);
}

SessionTimingState timingState()
{
    return SessionTimingState(FrameDeliveryPolicy::ordered, EmulationCadence::display60Hz);
}

TEST(SessionTimingState, SeparatesEarlyWakesFromLateOnes)
{
    auto state = timingState();
    // The deadline comes first, then the time of waking. This wake is 2 ms early, so it raises the
    // counter and adds no lateness sample; the next is 4 ms late and does the reverse. The
    // infinite deadline after them counts as neither.
    state.recordWake(10.002, 10.000);
    state.recordWake(10.000, 10.004);
    state.recordWake(std::numeric_limits<double>::infinity(), 10.0);
    const auto snapshot = state.snapshot();
    EXPECT_EQ(snapshot.earlyDeadlineWakes, 1u);
    EXPECT_EQ(snapshot.waitDeadlineLateness.sampleCount, 1);
    EXPECT_NEAR(snapshot.waitDeadlineLateness.maximum, 4, 1e-6);
}

TEST(SessionTimingState, MeasuresPublicationsWithinOnePeriodAndGeneration)
{
    auto state = timingState();
    // Period 0, then the start and end of the native frame. Published at 1.010, it yields 4 ms of
    // native time (1.000 to 1.004) and 6 ms afterwards (1.004 to 1.010).
    const FrameTimingObservation timed { 0, 1.000, 1.004 };
    state.recordPublication(1.010, 7, timed);
    // From here the current period is 1. The observation below still carries period 0, so its two
    // 5 ms spans are dropped, though its publication counts and becomes the start of the next
    // interval.
    state.restartPeriod();
    state.recordPublication(1.030, 7, FrameTimingObservation { 0, 1.020, 1.025 }); // started last period
    state.recordPublication(1.050, 7, std::nullopt);
    state.recordPublication(1.070, 8, std::nullopt); // another cartridge
    // Only a tick that ran two frames is a catch-up; the tick of one frame leaves the counter
    // alone.
    state.recordTick(2);
    state.recordTick(1);
    const auto snapshot = state.snapshot();
    EXPECT_EQ(snapshot.framesPublished, 4u);
    EXPECT_EQ(snapshot.publicationInterval.sampleCount, 1) << "only 1.030 to 1.050";
    EXPECT_NEAR(snapshot.publicationInterval.maximum, 20, 1e-6);
    EXPECT_EQ(snapshot.nativeFrame.sampleCount, 1);
    EXPECT_NEAR(snapshot.nativeFrame.maximum, 4, 1e-6);
    EXPECT_NEAR(snapshot.postFrame.maximum, 6, 1e-6);
    EXPECT_EQ(snapshot.twoFrameCatchUpTicks, 1u);
}

TEST(SessionTimingState, CountsConsumptionsAndDiscardsOfTheCurrentPeriodOnly)
{
    auto state = timingState();
    // Time taken, time published and the period of publication: an age of 10 ms, and the only one
    // this test keeps.
    state.recordConsumption(2.010, 2.000, 0);
    state.restartPeriod();
    state.recordConsumption(2.030, 2.020, 0); // published in the older period
    state.recordConsumption(2.040, std::nullopt, std::nullopt);
    // Of three discards one counts. The first belongs to period 0, which has ended, and the last
    // has a negative time.
    state.recordDiscard(2.020, 0);
    state.recordDiscard(2.020, 1);
    state.recordDiscard(-1.0, 1);
    const auto snapshot = state.snapshot();
    EXPECT_EQ(snapshot.framesConsumed, 3u);
    EXPECT_EQ(snapshot.consumedFrameAge.sampleCount, 1);
    EXPECT_NEAR(snapshot.consumedFrameAge.maximum, 10, 1e-6);
    EXPECT_EQ(snapshot.unconsumedFrameOverwrites, 1u);
}

TEST(SessionTimingState, ResetZeroesTheFiguresButKeepsTheQueue)
{
    auto state = timingState();
    state.recordQueueDepth(2);
    state.recordPublication(1.0, 1, std::nullopt);
    state.recordPublication(1.5, 1, std::nullopt);
    state.recordTick(2);
    state.reset();
    // The queue still held 2 frames at the reset, so the maximum stays 2 although the only depth
    // recorded afterwards is 1.
    state.recordQueueDepth(1);
    const auto snapshot = state.snapshot();
    EXPECT_EQ(snapshot.epoch, 1u);
    EXPECT_EQ(snapshot.maximumQueuedFrames, 2);
    EXPECT_EQ(snapshot.queuedFrames, 1);
    EXPECT_EQ(snapshot.framesPublished, 0u);
    EXPECT_EQ(snapshot.twoFrameCatchUpTicks, 0u);
    EXPECT_EQ(snapshot.publicationInterval, SessionTimingDistribution {});
}

TEST(SessionTimingSnapshot, EncodesItsFieldsInOrderAndDecodesBack)
{
    auto state = timingState();
    state.recordPublication(1.0, 1, FrameTimingObservation { 0, 0.990, 0.995 });
    state.recordConsumption(1.004, 1.0, 0);
    const auto snapshot = state.snapshot();
    const auto json = timingSnapshotJson(snapshot);
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    // The default nlohmann object sorts its keys, which would put "cadence" first. This order
    // holds only while the encoder returns an object that keeps insertion order.
    EXPECT_EQ(keys,
        (std::vector<std::string> { "enabled", "epoch", "sampleLimit", "frameDeliveryPolicy", "cadence",
            "queuedFrames", "maximumQueuedFrames", "framesPublished", "framesConsumed",
            "unconsumedFrameOverwrites", "twoFrameCatchUpTicks", "earlyDeadlineWakes", "waitDeadlineLateness",
            "nativeFrame", "postFrame", "publicationInterval", "consumedFrameAge" }));
    EXPECT_EQ(json["frameDeliveryPolicy"], "ordered");
    EXPECT_EQ(json["sampleLimit"], 600);
    // Parsing into the default type loses that order, so decoding must find fields by name. The
    // doubles survive the text form exactly, which is why plain equality works here.
    EXPECT_EQ(timingSnapshotFromJson(nlohmann::json::parse(json.dump())), snapshot);
    auto unknown = nlohmann::json::parse(json.dump());
    unknown["cadence"] = "fast";
    EXPECT_THROW(timingSnapshotFromJson(unknown), std::invalid_argument);
}

using TimedSession = SessionTest;

TEST_F(TimedSession, MeasuresTheFramesItRunsAndTheDisplayTakes)
{
    session = std::make_unique<Session>(true, FrameDeliveryPolicy::ordered, EmulationCadence::hardware);
    load();
    play();
    // Frames are taken inside the polled condition, since consumption only advances when somebody
    // takes them. The wait covers every distribution checked later and needs at least two
    // publications in one period for an interval to exist.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        session->takePresentationFrame();
        const auto snapshot = session->timingSnapshot();
        return snapshot.framesConsumed >= 3 && snapshot.nativeFrame.sampleCount >= 3
            && snapshot.consumedFrameAge.sampleCount >= 1 && snapshot.publicationInterval.sampleCount >= 1;
    }));
    // The pause has to finish before the snapshot and the reset; frames still running could
    // otherwise raise the counters again before they are compared with zero.
    run(session->pause());
    const auto paused = session->timingSnapshot();
    EXPECT_TRUE(paused.enabled);
    EXPECT_EQ(paused.frameDeliveryPolicy, FrameDeliveryPolicy::ordered);
    EXPECT_GE(paused.framesPublished, paused.framesConsumed);
    EXPECT_LE(paused.maximumQueuedFrames, 2);

    session->resetTimingDiagnostics();
    const auto reset = session->timingSnapshot();
    EXPECT_EQ(reset.framesPublished, 0u);
    EXPECT_EQ(reset.nativeFrame.sampleCount, 0);
    EXPECT_GT(reset.epoch, paused.epoch);
}

TEST_F(TimedSession, WithoutDiagnosticsReportsNothingMeasured)
{
    load();
    play();
    // Frames run here too, but the fixture's own session is built without diagnostics. Its
    // snapshot still names the delivery policy and cadence in use.
    EXPECT_EQ(session->timingSnapshot(),
        SessionTimingSnapshot::disabled(FrameDeliveryPolicy::latest, EmulationCadence::hardware));
}

} // namespace
