#pragma once

#include "PrylRuntime/session/AudioChunk.hpp"

#include <nlohmann/json.hpp>

#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AudioOutput;
}

namespace prylruntime {

struct AudioPlaybackFormat {
    std::uint32_t sampleRate = 0;
    EmulationCadence cadence = EmulationCadence::hardware;
    bool operator==(const AudioPlaybackFormat&) const = default;
};

// Counters of one playback over its whole life; stop() and start() do not reset them.
struct AudioPlaybackMetrics {
    bool isRunning = false;
    std::uint64_t receivedFrames = 0;
    std::uint64_t scheduledFrames = 0;
    std::uint64_t consumedFrames = 0;
    std::uint64_t discardedFrames = 0;
    std::uint64_t underrunEvents = 0;
    std::uint64_t underrunFrames = 0;
    std::uint64_t overflowEvents = 0;
    std::int64_t queuedFrames = 0;
    std::int64_t maximumQueuedFrames = 0;
    std::uint32_t sampleRate = 0;
    EmulationCadence cadence = EmulationCadence::hardware;
    double effectiveSampleRate = 0;
    double queuedSeconds = 0;
    float volume = 1;
    std::optional<std::string> lastError;

    bool operator==(const AudioPlaybackMetrics&) const = default;
};

// The metrics' diagnostics encoding: the fields in declaration order, `lastError` left out when absent.
nlohmann::ordered_json toJson(const AudioPlaybackMetrics& metrics);

// Plays the game's sound. Every 4 ms, on its own thread ("Tellurim.Audio"), it pulls chunks from its
// source and schedules them on an audio output, keeping at most 150 ms queued, starting playback once
// 45 ms are queued, flushing on underruns and overflows, and reopening the output whenever the
// stream's epoch, rate or cadence changes. Any thread may call its methods.
class AudioPlayback {
public:
    using Source = std::function<std::vector<AudioChunk>()>;
    using OutputFactory = std::function<std::unique_ptr<platform::AudioOutput>()>;

    // Plays through the system's audio device.
    explicit AudioPlayback(Source source);
    // Plays through the output that `makeOutput` creates on the audio thread.
    AudioPlayback(Source source, OutputFactory makeOutput);
    ~AudioPlayback();
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;

    void start();
    // Returns once playback has stopped; the next chunk after start() reopens the output.
    void stop();
    // Clamped to 0…1; a value that is not finite becomes 0.
    void setVolume(float volume);

    bool isRunning() const;
    AudioPlaybackMetrics snapshot() const;

    // Converts one chunk into interleaved float samples; throws EmulatorError::native("Invalid audio
    // buffer") for a chunk without rate or with an odd or too small sample count.
    static std::vector<float> makeBuffer(const AudioChunk& chunk);

private:
    class Pump;

    void runOnQueue(std::function<void()> work, bool wait);

    QThread m_thread;
    // Lives on m_thread: the target of the work sent there. Declared after the thread so that it is
    // destroyed first, once the thread has ended.
    QObject m_queue;
    std::unique_ptr<Pump> m_pump;
    mutable std::mutex m_snapshotLock;
    AudioPlaybackMetrics m_published;
};

} // namespace prylruntime
