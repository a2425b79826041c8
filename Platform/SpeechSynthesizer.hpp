#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// The desktop's own voice. Main thread only.
class SpeechSynthesizer {
public:
    virtual ~SpeechSynthesizer() = default;

    // Speaks at once, replacing any utterance. `rate` runs from 0 to 1 with 0.5 the voice's normal
    // pace. `finished` runs once on this thread when this utterance ends or the engine gives it up,
    // never after a later speak() or stop().
    virtual void speak(const std::string& text, float rate, std::function<void()> finished) = 0;
    virtual void stop() = 0;
};

// QTextToSpeech over speech-dispatcher, or flite (offline) where speech-dispatcher does not answer.
std::unique_ptr<SpeechSynthesizer> makeSystemSpeechSynthesizer();

} // namespace platform
