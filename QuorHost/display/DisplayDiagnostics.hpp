/*
 * Defines the display's counters, their JSON conversion and a mutex-guarded store that gathers
 * them. GameDisplay::draw calls recordCallback first and keeps the epoch it returns, then reports
 * either a skip with a DrawSkip reason or a submission. The epoch travels with the submitted
 * picture through the render thread, and framePresented hands it back to recordPresentation with
 * the time. Readers take copies through metrics and intervals.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

struct DisplayTimingSummary {
    int sampleCount = 0;
    int sampleLimit = 600;
    std::uint64_t totalSampleCount = 0;
    double p50Milliseconds = 0;
    double p95Milliseconds = 0;
    double maximumMilliseconds = 0;
    // Member by member and exact for the doubles, so the smallest rounding makes two summaries
    // differ; the comparison of GameDisplayDiagnostics relies on it.
    bool operator==(const DisplayTimingSummary&) const = default;
};

// The display's counters; JSON keys equal the field names and decoding requires every key.
struct GameDisplayDiagnostics {
    bool presentationTimingAvailable = true;
    std::uint64_t displayCallbacks = 0;
    std::uint64_t submittedFrames = 0;
    std::uint64_t presentedFrames = 0;
    std::uint64_t skippedSourceFrames = 0;
    std::map<std::string, std::uint64_t> skippedDraws;
    int preferredFramesPerSecond = 0;
    int maximumDrawableCount = 0;
    double maximumCallbackGapMilliseconds = 0;
    double maximumPresentGapMilliseconds = 0;
    double presentationP50Milliseconds = 0;
    double presentationP95Milliseconds = 0;
    double presentationP99Milliseconds = 0;
    int presentationSampleCount = 0;
    int presentationSampleLimit = 600;
    std::uint64_t intervalsAbove25Milliseconds = 0;
    std::uint64_t intervalsAbove40Milliseconds = 0;
    std::uint64_t intervalsAbove80Milliseconds = 0;
    DisplayTimingSummary drawableAcquisition;
    DisplayTimingSummary cpuEncodeAndCommit;
    DisplayTimingSummary gpuExecution;
    DisplayTimingSummary commitToGPUStart;
    DisplayTimingSummary commitToPresentation;
    DisplayTimingSummary gpuEndRelativeToTarget;
    DisplayTimingSummary presentationLateness;
    bool presentationLatenessClampedToZero = true;
    int latePresentationThresholdDisplayIntervals = 1;
    std::uint64_t presentationsOverOneDisplayIntervalLate = 0;
    bool operator==(const GameDisplayDiagnostics&) const = default;
};

// nlohmann::json finds these four by argument-dependent lookup, so they must stay in the namespace
// of the two structs.
void to_json(nlohmann::json& json, const DisplayTimingSummary& summary);
void from_json(const nlohmann::json& json, DisplayTimingSummary& summary);
void to_json(nlohmann::json& json, const GameDisplayDiagnostics& diagnostics);
void from_json(const nlohmann::json& json, GameDisplayDiagnostics& diagnostics);

// Why a draw put nothing on screen.
namespace DrawSkip {
inline constexpr const char* noFrame = "noFrame";
inline constexpr const char* unchangedFrame = "unchangedFrame";
inline constexpr const char* rendererUnavailable = "rendererUnavailable";
inline constexpr const char* texturesBusy = "texturesBusy";
inline constexpr const char* drawableUnavailable = "drawableUnavailable";
inline constexpr const char* encoderUnavailable = "encoderUnavailable";
inline constexpr const char* missingPresentationTime = "missingPresentationTime";
inline constexpr const char* gpuError = "gpuError";
} // namespace DrawSkip

// The process-wide running counters of the display. Any thread; every operation holds the store's mutex.
class DisplayDiagnosticsStore {
public:
    static constexpr std::size_t intervalLimit = 600;

    static DisplayDiagnosticsStore& shared();

    // At the start of every draw; returns the current epoch.
    std::uint64_t recordCallback(
        int preferredFramesPerSecond, std::optional<int> maximumDrawableCount, double now);
    // GameDisplay passes no epoch here: a draw that skips has queued no picture to be presented.
    void skip(const std::string& reason, std::optional<std::uint64_t> epoch);
    void submitted(std::uint64_t generation, std::uint64_t sequence);
    // Takes the time in seconds, from the same clock as recordCallback's `now`, while the gap
    // fields hold milliseconds.
    void recordPresentation(std::uint64_t epoch, double presentationTime);

    // Each call locks on its own: another thread may record between metrics and intervals, so the
    // two copies need not match.
    GameDisplayDiagnostics metrics() const;
    std::vector<double> intervals() const;

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_lock;
    GameDisplayDiagnostics m_metrics;
    std::optional<double> m_lastCallback;
    std::optional<double> m_lastPresentation;
    // Empty until there is a value, since zero could be a real generation.
    std::optional<std::uint64_t> m_lastGeneration;
    std::optional<std::uint64_t> m_lastSequence;
    std::vector<double> m_intervals;
    std::size_t m_nextInterval = 0;
    std::uint64_t m_epoch = 0;
};

} // namespace quorhost
