#include "PrylSpeech/PlatformSpeechOutput.hpp"

#include "Platform/Mp3Decoding.hpp"

namespace prylspeech {

PlatformSpeechOutput::PlatformSpeechOutput(
    std::unique_ptr<platform::SpeechSynthesizer> synthesizer, std::unique_ptr<platform::ClipPlayer> clips)
    : m_synthesizer(std::move(synthesizer))
    , m_clips(std::move(clips))
{
}

std::unique_ptr<PlatformSpeechOutput> PlatformSpeechOutput::makeSystem()
{
    return std::make_unique<PlatformSpeechOutput>(platform::makeSystemSpeechSynthesizer(),
        std::make_unique<platform::ClipPlayer>(platform::makeSystemAudioOutput()));
}

double PlatformSpeechOutput::remainingClipTime() const
{
    return m_clips->remainingTime();
}

void PlatformSpeechOutput::speak(const std::string& text, float rate, std::function<void()> completion)
{
    m_synthesizer->speak(text, rate, std::move(completion));
}

bool PlatformSpeechOutput::play(std::vector<std::uint8_t> clip, std::function<void()> completion)
{
    auto decoded = platform::decodeMp3(clip);
    if (!decoded)
        return false;
    try {
        m_clips->start(std::move(*decoded), std::move(completion));
    } catch (const platform::AudioOutputError&) {
        return false;
    }
    return true;
}

void PlatformSpeechOutput::stop()
{
    m_synthesizer->stop();
    m_clips->stop();
}

} // namespace prylspeech
