/*
 * Turns timestamps supplied by the caller into counters and rings of millisecond samples, and
 * converts the resulting snapshot to and from JSON. The recording methods read no clock, so their
 * times must come from one common time base. Counters take in events even when their timestamps
 * are unusable, whereas the rings accept only durations that pass the checks. Frame stamps carry
 * an epoch, and `restartPeriod` raises the current one so that older stamps stop matching. A
 * snapshot sorts copies of the rings, which keeps recording cheap and leaves the cost to the
 * reader.
 */
#include "PrylRuntime/session/SessionTiming.hpp"

#include "Platform/JsonInteger.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace prylruntime {

namespace {

// NaN and both infinities fail `isfinite`; zero is a valid time.
bool isTime(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0;
}

// A missing epoch matches nothing, not even epoch 0.
bool sameEpoch(std::optional<std::uint64_t> epoch, std::uint64_t current)
{
    return epoch && *epoch == current;
}

} // namespace

void SessionTimingRing::record(double seconds)
{
    double milliseconds = seconds * 1'000;
    // Tested after the multiplication, because a finite input can overflow: 1e306 seconds becomes
    // infinity in milliseconds and would otherwise spoil the sorting and the maximum.
    if (!std::isfinite(milliseconds) || milliseconds < 0)
        return;
    values[std::size_t(next)] = milliseconds;
    // After slot 599 the index returns to 0, so the oldest sample is overwritten next. `count`
    // stops at 600 while `total` keeps rising.
    next = (next + 1) % sampleLimit;
    count = std::min(count + 1, sampleLimit);
    total += 1;
}

SessionTimingDistribution SessionTimingRing::snapshot() const
{
    SessionTimingDistribution distribution { count, total, 0, 0, 0 };
    if (count == 0)
        return distribution;
    // Until the ring is full, the samples occupy exactly the first `count` slots; once full, they
    // occupy all of them. Their age order is lost, which does not matter because the copy is
    // sorted.
    std::vector<double> sorted(values.begin(), values.begin() + count);
    std::sort(sorted.begin(), sorted.end());
    const auto last = std::size_t(count - 1);
    // The cast truncates, so a percentile is a real sample and not an interpolation. With 600
    // samples `last` is 599, giving indices 299 and 569. With two samples both percentiles take
    // index 0 and only the maximum takes index 1.
    distribution.p50 = sorted[std::size_t(double(last) * 0.5)];
    distribution.p95 = sorted[std::size_t(double(last) * 0.95)];
    distribution.maximum = sorted[last];
    return distribution;
}

void SessionTimingRing::restart()
{
    next = 0;
    count = 0;
    total = 0;
}

SessionTimingSnapshot SessionTimingSnapshot::disabled(
    FrameDeliveryPolicy frameDeliveryPolicy, EmulationCadence cadence)
{
    SessionTimingSnapshot snapshot;
    snapshot.frameDeliveryPolicy = frameDeliveryPolicy;
    snapshot.cadence = cadence;
    return snapshot;
}

SessionTimingState::SessionTimingState(FrameDeliveryPolicy frameDeliveryPolicy, EmulationCadence cadence)
    : m_frameDeliveryPolicy(frameDeliveryPolicy)
    , m_cadence(cadence)
{
}

void SessionTimingState::restartPeriod()
{
    // Counters and rings survive. Forgetting the last publication keeps the gap across the restart
    // from being recorded as an interval.
    m_epoch += 1;
    m_lastPublishedAt.reset();
    m_lastGeneration.reset();
}

void SessionTimingState::reset()
{
    restartPeriod();
    m_framesPublished = 0;
    m_framesConsumed = 0;
    m_unconsumedFrameOverwrites = 0;
    m_twoFrameCatchUpTicks = 0;
    m_earlyDeadlineWakes = 0;
    // The depth describes the queue as it is now, so it is not cleared. With two frames waiting,
    // the new maximum starts at 2.
    m_maximumQueuedFrames = m_queuedFrames;
    for (auto* ring : { &m_waitDeadlineLateness, &m_nativeFrame, &m_postFrame, &m_publicationInterval,
             &m_consumedFrameAge })
        ring->restart();
}

void SessionTimingState::recordWake(double deadline, double at)
{
    if (!std::isfinite(deadline) || !std::isfinite(at))
        return;
    // An early wake is counted but gives no lateness sample. For a deadline of 10.000, waking at
    // 9.998 counts as early, 10.000 records 0 ms and 10.003 records 3 ms.
    if (deadline > at)
        m_earlyDeadlineWakes += 1;
    else
        m_waitDeadlineLateness.record(at - deadline);
}

void SessionTimingState::recordTick(int framesDue)
{
    // Only a tick with exactly two frames due counts.
    if (framesDue == 2)
        m_twoFrameCatchUpTicks += 1;
}

void SessionTimingState::recordQueueDepth(int queuedFrames)
{
    m_queuedFrames = queuedFrames;
    m_maximumQueuedFrames = std::max(m_maximumQueuedFrames, queuedFrames);
}

void SessionTimingState::recordDiscard(std::optional<double> publishedAt, std::optional<std::uint64_t> epoch)
{
    if (publishedAt && sameEpoch(epoch, m_epoch) && isTime(*publishedAt))
        m_unconsumedFrameOverwrites += 1;
}

void SessionTimingState::recordPublication(
    double at, std::uint64_t generation, const std::optional<FrameTimingObservation>& observation)
{
    m_framesPublished += 1;
    if (!isTime(at)) {
        // Without a usable time the next publication has nothing to measure from, so it records no
        // interval either.
        m_lastPublishedAt.reset();
        return;
    }
    // An interval needs two publications of the same generation in time order. An empty
    // `m_lastGeneration` compares unequal to any number, so the first publication only sets the
    // starting point.
    if (m_lastGeneration == generation && m_lastPublishedAt && at >= *m_lastPublishedAt)
        m_publicationInterval.record(at - *m_lastPublishedAt);
    m_lastPublishedAt = at;
    m_lastGeneration = generation;
    // The times must satisfy start <= finish <= publication. A start of 1.000, finish of 1.004 and
    // publication at 1.006 give a native frame of 4 ms and a post frame of 2 ms.
    if (observation && observation->epoch == m_epoch && std::isfinite(observation->nativeStartedAt)
        && std::isfinite(observation->nativeFinishedAt)
        && observation->nativeStartedAt <= observation->nativeFinishedAt
        && observation->nativeFinishedAt <= at) {
        m_nativeFrame.record(observation->nativeFinishedAt - observation->nativeStartedAt);
        m_postFrame.record(at - observation->nativeFinishedAt);
    }
}

void SessionTimingState::recordConsumption(
    double at, std::optional<double> publishedAt, std::optional<std::uint64_t> epoch)
{
    m_framesConsumed += 1;
    if (publishedAt && sameEpoch(epoch, m_epoch) && isTime(*publishedAt) && std::isfinite(at)
        && *publishedAt <= at)
        m_consumedFrameAge.record(at - *publishedAt);
}

SessionTimingSnapshot SessionTimingState::snapshot() const
{
    // Initialised by position, so this list must follow the field order of
    // `SessionTimingSnapshot`. Exchanging two neighbours of the same type would still compile and
    // mislabel the figures.
    return SessionTimingSnapshot { true, m_epoch, SessionTimingRing::sampleLimit, m_frameDeliveryPolicy,
        m_cadence, m_queuedFrames, m_maximumQueuedFrames, m_framesPublished, m_framesConsumed,
        m_unconsumedFrameOverwrites, m_twoFrameCatchUpTicks, m_earlyDeadlineWakes,
        m_waitDeadlineLateness.snapshot(), m_nativeFrame.snapshot(), m_postFrame.snapshot(),
        m_publicationInterval.snapshot(), m_consumedFrameAge.snapshot() };
}

namespace {

nlohmann::ordered_json distributionJson(const SessionTimingDistribution& distribution)
{
    return nlohmann::ordered_json { { "sampleCount", distribution.sampleCount },
        { "totalSamples", distribution.totalSamples }, { "p50", distribution.p50 },
        { "p95", distribution.p95 }, { "maximum", distribution.maximum } };
}

template <typename Integer> Integer integer(const nlohmann::json& json, const char* key)
{
    // A missing key already fails in `at` with nlohmann's own error, before `jsonInteger` is
    // entered.
    return platform::jsonInteger<Integer>(
        json.at(key), std::invalid_argument(std::string("No integer ") + key + " in a timing snapshot"));
}

SessionTimingDistribution distributionFromJson(const nlohmann::json& json)
{
    return SessionTimingDistribution { integer<int>(json, "sampleCount"),
        integer<std::uint64_t>(json, "totalSamples"), json.at("p50").get<double>(),
        json.at("p95").get<double>(), json.at("maximum").get<double>() };
}

template <typename Value> Value known(std::optional<Value> value, const char* what)
{
    if (!value)
        throw std::invalid_argument(std::string("Unknown ") + what + " in a timing snapshot");
    return *value;
}

} // namespace

nlohmann::ordered_json timingSnapshotJson(const SessionTimingSnapshot& snapshot)
{
    // These keys are the ones `timingSnapshotFromJson` looks up, so a key renamed on one side
    // alone makes decoding throw.
    return nlohmann::ordered_json { { "enabled", snapshot.enabled }, { "epoch", snapshot.epoch },
        { "sampleLimit", snapshot.sampleLimit },
        { "frameDeliveryPolicy", rawValue(snapshot.frameDeliveryPolicy) },
        { "cadence", rawValue(snapshot.cadence) }, { "queuedFrames", snapshot.queuedFrames },
        { "maximumQueuedFrames", snapshot.maximumQueuedFrames },
        { "framesPublished", snapshot.framesPublished }, { "framesConsumed", snapshot.framesConsumed },
        { "unconsumedFrameOverwrites", snapshot.unconsumedFrameOverwrites },
        { "twoFrameCatchUpTicks", snapshot.twoFrameCatchUpTicks },
        { "earlyDeadlineWakes", snapshot.earlyDeadlineWakes },
        { "waitDeadlineLateness", distributionJson(snapshot.waitDeadlineLateness) },
        { "nativeFrame", distributionJson(snapshot.nativeFrame) },
        { "postFrame", distributionJson(snapshot.postFrame) },
        { "publicationInterval", distributionJson(snapshot.publicationInterval) },
        { "consumedFrameAge", distributionJson(snapshot.consumedFrameAge) } };
}

SessionTimingSnapshot timingSnapshotFromJson(const nlohmann::json& json)
{
    return SessionTimingSnapshot { json.at("enabled").get<bool>(), integer<std::uint64_t>(json, "epoch"),
        integer<int>(json, "sampleLimit"),
        known(frameDeliveryPolicyFromRawValue(json.at("frameDeliveryPolicy").get<std::string>()),
            "frame delivery policy"),
        known(emulationCadenceFromRawValue(json.at("cadence").get<std::string>()), "cadence"),
        integer<int>(json, "queuedFrames"), integer<int>(json, "maximumQueuedFrames"),
        integer<std::uint64_t>(json, "framesPublished"), integer<std::uint64_t>(json, "framesConsumed"),
        integer<std::uint64_t>(json, "unconsumedFrameOverwrites"),
        integer<std::uint64_t>(json, "twoFrameCatchUpTicks"),
        integer<std::uint64_t>(json, "earlyDeadlineWakes"),
        distributionFromJson(json.at("waitDeadlineLateness")), distributionFromJson(json.at("nativeFrame")),
        distributionFromJson(json.at("postFrame")), distributionFromJson(json.at("publicationInterval")),
        distributionFromJson(json.at("consumedFrameAge")) };
}

} // namespace prylruntime
