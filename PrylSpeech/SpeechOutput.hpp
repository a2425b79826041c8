#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace prylspeech {

// Where speech sounds: the platform voice and clip playback. Main thread only.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;

    // Seconds left in the clip now playing; 0 when none plays.
    virtual double remainingClipTime() const = 0;
    // The completion runs once when the utterance ends by itself.
    virtual void speak(const std::string& text, float rate, std::function<void()> completion) = 0;
    // False when the clip cannot be started; the completion runs once when playback ends by itself.
    virtual bool play(std::vector<std::uint8_t> clip, std::function<void()> completion) = 0;
    // Stops both at once; completions of what it stops need not run.
    virtual void stop() = 0;
};

} // namespace prylspeech
