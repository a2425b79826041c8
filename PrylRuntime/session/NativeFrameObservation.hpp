#pragma once

#include "PrylCore/FrameSnapshot.hpp"

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace prylruntime {

// Why a frame ran.
enum class NativeFrameProgression { autonomous, reserved, saveDrain };

// Why an observation's stream of frames is broken.
enum class NativeFrameObservationReset {
    started,
    paused,
    memoryMutation,
    reservationReleased,
    sequenceDiscontinuity,
    queueOverflow,
    nativeFailure,
    cartridgeChanged,
    replaced,
    stopped,
    cancelled,
};

struct NativeFrameObservationEvent {
    struct Frame {
        prylcore::NativeMemoryCapture capture;
        NativeFrameProgression progression;
        bool operator==(const Frame&) const = default;
    };
    std::variant<NativeFrameObservationReset, Frame> value;
    bool operator==(const NativeFrameObservationEvent&) const = default;
};

struct NativeFrameObservationStatistics {
    std::uint64_t observedFrames = 0;
    std::uint64_t deliveredFrames = 0;
    std::uint64_t discardedFrames = 0;
    std::uint64_t overflows = 0;
    int maximumRetainedFrames = 0;
    bool operator==(const NativeFrameObservationStatistics&) const = default;
};

class NativeFrameObservationError : public std::exception {
public:
    enum class Case { cancelled };
    explicit NativeFrameObservationError(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override { return text(m_case); }
    bool operator==(const NativeFrameObservationError& other) const { return m_case == other.m_case; }
    static const char* text(Case) { return "The frame observation was cancelled."; }

private:
    Case m_case;
};

// A lossless, ordered stream of every emulated frame's memory for one cartridge load. The emulator thread
// publishes into it; the watcher drains it at its own pace and is told by a reset event whenever the
// stream cannot be continuous. Any thread may call any member.
class NativeFrameObservation {
public:
    static constexpr int maximumPendingFrames = 8;

    NativeFrameObservation(std::uint64_t generation, std::string romID);
    NativeFrameObservation(const NativeFrameObservation&) = delete;
    NativeFrameObservation& operator=(const NativeFrameObservation&) = delete;

    std::uint64_t generation() const { return m_generation; }
    const std::string& romID() const { return m_romID; }

    bool isActive() const;
    // Watcher: ends the observation.
    void cancel();
    // Emulator thread: ends the observation with a reason.
    void retire(NativeFrameObservationReset reason);
    // Emulator thread: breaks the stream without ending it.
    void reset(NativeFrameObservationReset reason);
    // Emulator thread: false when the thread must drop the observation.
    bool publish(const prylcore::NativeMemoryCapture& capture, NativeFrameProgression progression);
    // Watcher: the undrained events, oldest first; works after the end too, so the final reset is seen.
    std::vector<NativeFrameObservationEvent> drain();
    NativeFrameObservationStatistics statistics() const;

private:
    void resetLocked(NativeFrameObservationReset reason);

    std::uint64_t m_generation;
    std::string m_romID;
    mutable std::mutex m_lock;
    bool m_active = true;
    std::vector<NativeFrameObservationEvent> m_pending;
    int m_pendingFrames = 0;
    std::optional<std::uint64_t> m_highWaterSequence;
    std::optional<std::uint32_t> m_previousEmulatorFrame;
    NativeFrameObservationStatistics m_statistics;
};

// The emulator thread's memory of the last frame, so that each frame can carry the capture of the frame
// right before it, and never across a break.
class NativeMemoryHistory {
public:
    // Records the capture; returns the previous one when it immediately precedes it.
    std::optional<prylcore::NativeMemoryCapture> observe(
        prylcore::NativeMemoryCapture capture, std::uint64_t nativeGeneration);
    // Forgets the last capture only.
    void invalidate() { m_latest.reset(); }
    void reset() { *this = NativeMemoryHistory(); }

private:
    std::optional<std::uint64_t> m_ownerGeneration;
    std::optional<std::uint64_t> m_nativeGeneration;
    std::optional<std::uint64_t> m_lastSequence;
    bool m_unexpectedNativeReset = false;
    std::optional<prylcore::NativeMemoryCapture> m_latest;
};

} // namespace prylruntime
