#pragma once

#include "PrylRuntime/session/EmulationCadence.hpp"
#include "PrylRuntime/session/FrameDeliveryPolicy.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace prylruntime {

// Percentiles of one ring's samples, in milliseconds.
struct SessionTimingDistribution {
    int sampleCount = 0;
    std::uint64_t totalSamples = 0;
    double p50 = 0;
    double p95 = 0;
    double maximum = 0;
    bool operator==(const SessionTimingDistribution&) const = default;
};

// The last 600 samples of one duration, written round-robin in place; percentiles only on request.
struct SessionTimingRing {
    static constexpr int sampleLimit = 600;

    std::array<double, sampleLimit> values {};
    int next = 0;
    int count = 0;
    std::uint64_t total = 0;

    // Negative and non-finite durations are not samples.
    void record(double seconds);
    SessionTimingDistribution snapshot() const;
    // Forgets the samples; the old values stay but no longer count.
    void restart();
};

// Uptime seconds around one native frame run, in the timing epoch it started in.
struct FrameTimingObservation {
    std::uint64_t epoch = 0;
    double nativeStartedAt = 0;
    double nativeFinishedAt = 0;
};

struct SessionTimingSnapshot {
    bool enabled = false;
    std::uint64_t epoch = 0;
    int sampleLimit = SessionTimingRing::sampleLimit;
    FrameDeliveryPolicy frameDeliveryPolicy = FrameDeliveryPolicy::latest;
    EmulationCadence cadence = EmulationCadence::hardware;
    int queuedFrames = 0;
    int maximumQueuedFrames = 0;
    std::uint64_t framesPublished = 0;
    std::uint64_t framesConsumed = 0;
    std::uint64_t unconsumedFrameOverwrites = 0;
    std::uint64_t twoFrameCatchUpTicks = 0;
    std::uint64_t earlyDeadlineWakes = 0;
    SessionTimingDistribution waitDeadlineLateness;
    SessionTimingDistribution nativeFrame;
    SessionTimingDistribution postFrame;
    SessionTimingDistribution publicationInterval;
    SessionTimingDistribution consumedFrameAge;

    // What a session without diagnostics reports: nothing measured.
    static SessionTimingSnapshot disabled(FrameDeliveryPolicy frameDeliveryPolicy, EmulationCadence cadence);
    bool operator==(const SessionTimingSnapshot&) const = default;
};

// How well the emulator thread keeps its frame deadlines and how old frames are when the display takes them.
// Kept by the mailbox and changed only under its lock. Epochs separate measurement periods: a wait or a
// publication of one epoch that ends in the next is not counted, which keeps pauses, stops, clears and save
// acknowledgements out of the figures.
class SessionTimingState {
public:
    SessionTimingState(FrameDeliveryPolicy frameDeliveryPolicy, EmulationCadence cadence);

    std::uint64_t epoch() const { return m_epoch; }
    void restartPeriod();
    void reset();
    void recordWake(double deadline, double at);
    void recordTick(int framesDue);
    void recordQueueDepth(int queuedFrames);
    void recordDiscard(std::optional<double> publishedAt, std::optional<std::uint64_t> epoch);
    void recordPublication(
        double at, std::uint64_t generation, const std::optional<FrameTimingObservation>& observation);
    void recordConsumption(double at, std::optional<double> publishedAt, std::optional<std::uint64_t> epoch);
    SessionTimingSnapshot snapshot() const;

private:
    std::uint64_t m_epoch = 0;
    FrameDeliveryPolicy m_frameDeliveryPolicy;
    EmulationCadence m_cadence;
    int m_queuedFrames = 0;
    int m_maximumQueuedFrames = 0;
    std::uint64_t m_framesPublished = 0;
    std::uint64_t m_framesConsumed = 0;
    std::uint64_t m_unconsumedFrameOverwrites = 0;
    std::uint64_t m_twoFrameCatchUpTicks = 0;
    std::uint64_t m_earlyDeadlineWakes = 0;
    SessionTimingRing m_waitDeadlineLateness;
    SessionTimingRing m_nativeFrame;
    SessionTimingRing m_postFrame;
    SessionTimingRing m_publicationInterval;
    SessionTimingRing m_consumedFrameAge;
    std::optional<double> m_lastPublishedAt;
    std::optional<std::uint64_t> m_lastGeneration;
};

// JSON with the field names as keys, in the order of the fields. Decoding throws nlohmann::json's errors, or
// std::invalid_argument for an unknown policy or cadence.
nlohmann::ordered_json timingSnapshotJson(const SessionTimingSnapshot& snapshot);
SessionTimingSnapshot timingSnapshotFromJson(const nlohmann::json& json);

} // namespace prylruntime
