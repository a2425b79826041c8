/*
 * Converts display timing figures to and from JSON, and gathers them in one store shared by the
 * process. The field list macros drive both directions, so the keys written and the keys read are
 * the same member names. The store takes its lock in each recording and reading method, so draw
 * callbacks and presentation reports may come from different threads. recordCallback() returns the
 * current epoch, and a presentation that reports back with a different one is not counted.
 */
#include "QuorHost/display/DisplayDiagnostics.hpp"

#include "Platform/JsonInteger.hpp"

#include <algorithm>
#include <cmath>
#include <concepts>

namespace quorhost {

// clang-format off
#define QUOR_SUMMARY_FIELDS(X) \
    X(sampleCount) X(sampleLimit) X(totalSampleCount) X(p50Milliseconds) X(p95Milliseconds) \
    X(maximumMilliseconds)

// A member takes part in the JSON only if it is listed here, and its name is the key; renaming one
// changes the format.
#define QUOR_DIAGNOSTICS_FIELDS(X) \
    X(presentationTimingAvailable) X(displayCallbacks) X(submittedFrames) X(presentedFrames) \
    X(skippedSourceFrames) X(skippedDraws) X(preferredFramesPerSecond) X(maximumDrawableCount) \
    X(maximumCallbackGapMilliseconds) X(maximumPresentGapMilliseconds) X(presentationP50Milliseconds) \
    X(presentationP95Milliseconds) X(presentationP99Milliseconds) X(presentationSampleCount) \
    X(presentationSampleLimit) X(intervalsAbove25Milliseconds) X(intervalsAbove40Milliseconds) \
    X(intervalsAbove80Milliseconds) X(drawableAcquisition) X(cpuEncodeAndCommit) X(gpuExecution) \
    X(commitToGPUStart) X(commitToPresentation) X(gpuEndRelativeToTarget) X(presentationLateness) \
    X(presentationLatenessClampedToZero) X(latePresentationThresholdDisplayIntervals) \
    X(presentationsOverOneDisplayIntervalLate)
// clang-format on

namespace {

// Counts are read as integers of their own type: a float or a value out of range is refused.
template <typename Value> void readField(const nlohmann::json& json, const char* key, Value& value)
{
    // bool satisfies std::integral too, so it is excluded here and read as a JSON boolean below.
    if constexpr (std::integral<Value> && !std::same_as<Value, bool>) {
        value = platform::getJsonInteger<Value>(json.at(key));
    } else if constexpr (std::same_as<Value, std::map<std::string, std::uint64_t>>) {
        // Cleared first because emplace() keeps an existing entry, which would let old counts
        // survive.
        value.clear();
        for (const auto& [name, count] : json.at(key).get_ref<const nlohmann::json::object_t&>())
            value.emplace(name, platform::getJsonInteger<std::uint64_t>(count));
    } else {
        json.at(key).get_to(value);
    }
}

} // namespace

#define QUOR_WRITE_FIELD(field) json[#field] = value.field;
#define QUOR_READ_FIELD(field) readField(json, #field, value.field);

void to_json(nlohmann::json& json, const DisplayTimingSummary& value)
{
    json = nlohmann::json::object();
    QUOR_SUMMARY_FIELDS(QUOR_WRITE_FIELD)
}

// A missing key throws from at(), leaving the fields listed before it already overwritten.
void from_json(const nlohmann::json& json, DisplayTimingSummary& value)
{
    QUOR_SUMMARY_FIELDS(QUOR_READ_FIELD)
}

void to_json(nlohmann::json& json, const GameDisplayDiagnostics& value)
{
    json = nlohmann::json::object();
    QUOR_DIAGNOSTICS_FIELDS(QUOR_WRITE_FIELD)
}

void from_json(
    const nlohmann::json& json, GameDisplayDiagnostics& value) { QUOR_DIAGNOSTICS_FIELDS(QUOR_READ_FIELD) }

DisplayDiagnosticsStore& DisplayDiagnosticsStore::shared()
{
    static DisplayDiagnosticsStore store;
    return store;
}

std::uint64_t DisplayDiagnosticsStore::recordCallback(
    int preferredFramesPerSecond, std::optional<int> maximumDrawableCount, double now)
{
    std::lock_guard lock(m_lock);
    m_metrics.displayCallbacks += 1;
    m_metrics.preferredFramesPerSecond = preferredFramesPerSecond;
    if (maximumDrawableCount)
        m_metrics.maximumDrawableCount = *maximumDrawableCount;
    // The first callback has no predecessor and so yields no gap. Times are in seconds: 0.020
    // apart gives 20 ms.
    if (m_lastCallback)
        m_metrics.maximumCallbackGapMilliseconds
            = std::max(m_metrics.maximumCallbackGapMilliseconds, (now - *m_lastCallback) * 1000);
    m_lastCallback = now;
    return m_epoch;
}

void DisplayDiagnosticsStore::skip(const std::string& reason, std::optional<std::uint64_t> epoch)
{
    std::lock_guard lock(m_lock);
    // Without an epoch the skip is counted in any case.
    if (epoch && *epoch != m_epoch)
        return;
    m_metrics.skippedDraws[reason] += 1;
}

void DisplayDiagnosticsStore::submitted(std::uint64_t generation, std::uint64_t sequence)
{
    std::lock_guard lock(m_lock);
    m_metrics.submittedFrames += 1;
    // Going from sequence 5 to 8 within a generation skipped 2 frames. A repeated or lower
    // sequence must not reach the unsigned subtraction, where it would wrap.
    if (m_lastGeneration == generation && m_lastSequence && sequence > *m_lastSequence)
        m_metrics.skippedSourceFrames += sequence - *m_lastSequence - 1;
    m_lastGeneration = generation;
    m_lastSequence = sequence;
}

void DisplayDiagnosticsStore::recordPresentation(std::uint64_t epoch, double presentationTime)
{
    std::lock_guard lock(m_lock);
    if (epoch != m_epoch)
        return;
    // Counted as a skipped draw and not as a presented frame, and the last presentation stays as
    // it was.
    if (!std::isfinite(presentationTime) || presentationTime <= 0) {
        m_metrics.skippedDraws[DrawSkip::missingPresentationTime] += 1;
        return;
    }
    m_metrics.presentedFrames += 1;
    if (!m_lastPresentation) {
        m_lastPresentation = presentationTime;
        return;
    }
    // An equal or earlier time still counts as presented but yields no interval, so the gaps kept
    // are above zero.
    if (presentationTime <= *m_lastPresentation)
        return;
    const double gap = (presentationTime - *m_lastPresentation) * 1000;
    m_lastPresentation = presentationTime;
    m_metrics.maximumPresentGapMilliseconds = std::max(m_metrics.maximumPresentGapMilliseconds, gap);
    // The thresholds are cumulative: a gap of 50 ms counts above 25 and above 40.
    if (gap > 25)
        m_metrics.intervalsAbove25Milliseconds += 1;
    if (gap > 40)
        m_metrics.intervalsAbove40Milliseconds += 1;
    if (gap > 80)
        m_metrics.intervalsAbove80Milliseconds += 1;
    // Once full, the vector is a ring. The index also advances while it fills, so it is back at 0,
    // the oldest entry, when overwriting begins.
    if (m_intervals.size() < intervalLimit)
        m_intervals.push_back(gap);
    else
        m_intervals[m_nextInterval] = gap;
    m_nextInterval = (m_nextInterval + 1) % intervalLimit;
}

GameDisplayDiagnostics DisplayDiagnosticsStore::metrics() const
{
    std::lock_guard lock(m_lock);
    return m_metrics;
}

// Returns a copy in storage order, which is no longer the order of time once old entries have been
// overwritten.
std::vector<double> DisplayDiagnosticsStore::intervals() const
{
    std::lock_guard lock(m_lock);
    return m_intervals;
}

} // namespace quorhost
