#pragma once

#include "Platform/ClipPlayer.hpp"
#include "Platform/SpeechSynthesizer.hpp"
#include "PrylSpeech/SpeechOutput.hpp"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace prylspeech {

// Speech on the desktop: the platform voice, and remote MP3 clips decoded off the main thread into their
// own audio output. Main thread only.
class PlatformSpeechOutput final : public SpeechOutput {
public:
    // A line holds at most 1,000 characters, which even the slowest voice says in well under four minutes.
    static constexpr double longestClipSeconds = 240;

    PlatformSpeechOutput(std::unique_ptr<platform::SpeechSynthesizer> synthesizer,
        std::unique_ptr<platform::ClipPlayer> clips, double longestClip = longestClipSeconds);
    ~PlatformSpeechOutput() override;
    PlatformSpeechOutput(const PlatformSpeechOutput&) = delete;
    PlatformSpeechOutput& operator=(const PlatformSpeechOutput&) = delete;
    // The system's voice, watched so that an utterance the engine drops still ends, and its default audio
    // device (a silent output where there is none).
    static std::unique_ptr<PlatformSpeechOutput> makeSystem();

    // While a clip is decoded, the length it gives itself.
    double remainingClipTime() const override;
    void speak(const std::string& text, float rate, std::function<void()> completion) override;
    // False for bytes that are not an MP3 file or one that gives itself a length past the longest clip. A
    // clip that turns out longer while it is decoded, or that the output cannot play, ends at once: its
    // completion runs as after a decoding error.
    bool play(std::vector<std::uint8_t> clip, std::function<void()> completion) override;
    void stop() override;

private:
    struct Decoding;
    // Decodes on Qt's thread pool and hands the audio to the output while it still waits for this clip
    // (nothing when the clip cannot be decoded within `longest` seconds). Nobody awaits it.
    static QCoro::Task<> decodeInBackground(
        std::weak_ptr<Decoding> waiting, std::vector<std::uint8_t> clip, double longest);
    void decoded(std::optional<platform::DecodedAudio> audio);

    std::unique_ptr<platform::SpeechSynthesizer> m_synthesizer;
    std::unique_ptr<platform::ClipPlayer> m_clips;
    double m_longestClip;
    // The clip being decoded; its decoding job holds it weakly, so that a stop or a later play drops its
    // result.
    std::shared_ptr<Decoding> m_decoding;
};

} // namespace prylspeech
