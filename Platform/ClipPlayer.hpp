#pragma once

#include "Platform/AudioOutput.hpp"
#include "Platform/Mp3Decoding.hpp"

#include <functional>
#include <memory>

namespace platform {

// Plays one decoded clip at a time on its own audio output. Main thread only (the output's thread).
class ClipPlayer {
public:
    explicit ClipPlayer(std::unique_ptr<AudioOutput> output);

    // Replaces the clip playing. `finished` runs once on this thread when the clip has been heard to
    // its end, never after a later start() or stop(). Throws AudioOutputError when the output cannot
    // be opened at the clip's rate.
    void start(DecodedAudio clip, std::function<void()> finished);
    void stop();
    // Seconds of the current clip not yet heard; 0 without one.
    double remainingTime() const;

private:
    std::unique_ptr<AudioOutput> m_output;
    double m_duration = 0;
    long m_rate = 0;
    // Ends the current clip's completion together with the clip.
    std::shared_ptr<std::function<void()>> m_finished;
};

} // namespace platform
