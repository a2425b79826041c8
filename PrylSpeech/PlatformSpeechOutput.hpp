#pragma once

#include "Platform/ClipPlayer.hpp"
#include "Platform/SpeechSynthesizer.hpp"
#include "PrylSpeech/SpeechOutput.hpp"

#include <memory>

namespace prylspeech {

// Speech on the desktop: the platform voice, and remote MP3 clips decoded into their own audio output.
// Main thread only.
class PlatformSpeechOutput final : public SpeechOutput {
public:
    PlatformSpeechOutput(std::unique_ptr<platform::SpeechSynthesizer> synthesizer,
        std::unique_ptr<platform::ClipPlayer> clips);
    // The system's voice and its default audio device (a silent output where there is none).
    static std::unique_ptr<PlatformSpeechOutput> makeSystem();

    double remainingClipTime() const override;
    void speak(const std::string& text, float rate, std::function<void()> completion) override;
    // False for bytes that are not an MP3 file or an output that cannot play them.
    bool play(std::vector<std::uint8_t> clip, std::function<void()> completion) override;
    void stop() override;

private:
    std::unique_ptr<platform::SpeechSynthesizer> m_synthesizer;
    std::unique_ptr<platform::ClipPlayer> m_clips;
};

} // namespace prylspeech
