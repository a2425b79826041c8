#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AudioOutputError : public std::exception {
public:
    enum class Case { unsupportedFormat, deviceFailed };

    AudioOutputError(Case errorCase, std::string detail);
    const char* what() const noexcept override { return m_text.c_str(); }
    Case errorCase() const { return m_case; }
    bool operator==(const AudioOutputError& other) const
    {
        return m_case == other.m_case && m_detail == other.m_detail;
    }

private:
    Case m_case;
    std::string m_detail;
    std::string m_text;
};

// Plays interleaved stereo float frames the way a player node on an audio engine does: buffers are
// scheduled back to back, each reports when it has been consumed, and the play position keeps
// advancing over silence when the queue runs dry, so that a caller can measure an underrun.
// Not thread-safe: create and use an output on one thread that runs a Qt event loop; completions are
// called on that thread, never from inside schedule().
class AudioOutput {
public:
    using Completion = std::function<void()>;

    virtual ~AudioOutput() = default;

    // Configures the output for stereo frames at `sampleRate` Hz and starts it; throws AudioOutputError.
    virtual void open(double sampleRate) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual void play() = 0;
    // Stops playing and drops everything scheduled; the dropped buffers' completions never run. Audio
    // the device already holds (a few tens of milliseconds) may still sound.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // `interleavedStereo` holds samples in -1…1, left then right.
    virtual void schedule(std::vector<float> interleavedStereo, Completion consumed) = 0;
    // Frames, at the opened rate, played since play() (silence included); none while not playing.
    virtual std::optional<std::int64_t> playedFrames() const = 0;

    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
};

// An output without a device whose position follows the system's steady clock: what tests and
// machines without a sound server use.
std::unique_ptr<AudioOutput> makeNullAudioOutput();

// The system's default audio device through QAudioSink, or the null output when there is none.
std::unique_ptr<AudioOutput> makeSystemAudioOutput();
// Whether the system has a default audio device, so that anything played can be heard.
bool audioOutputDeviceAvailable();

} // namespace platform
