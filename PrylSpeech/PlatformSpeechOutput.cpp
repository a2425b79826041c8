/*
 * Speaks text through a synthesizer and plays MP3 clips through a clip player, decoding each clip
 * off the calling thread first. While a clip decodes, m_decoding holds its length and completion;
 * the background work has just a weak pointer to it, so stopping, replacing or destroying drops
 * the late result.
 */
#include "PrylSpeech/PlatformSpeechOutput.hpp"

#include "Platform/Mp3Decoding.hpp"
#include "Platform/OffThread.hpp"
#include "Platform/SpeechWatchdog.hpp"

#include <new>

namespace prylspeech {

struct PlatformSpeechOutput::Decoding {
    PlatformSpeechOutput* output;
    double length;
    std::function<void()> completion;
};

PlatformSpeechOutput::PlatformSpeechOutput(std::unique_ptr<platform::SpeechSynthesizer> synthesizer,
    std::unique_ptr<platform::ClipPlayer> clips, double longestClip)
    : m_synthesizer(std::move(synthesizer))
    , m_clips(std::move(clips))
    , m_longestClip(longestClip)
{
}

PlatformSpeechOutput::~PlatformSpeechOutput() = default;

QCoro::Task<> PlatformSpeechOutput::decodeInBackground(
    std::weak_ptr<Decoding> waiting, std::vector<std::uint8_t> clip, double longest)
{
    std::optional<platform::DecodedAudio> audio;
    try {
        audio = co_await platform::offThread(
            [clip = std::move(clip), longest] { return platform::decodeMp3(clip, longest); });
    } catch (const std::bad_alloc&) {
        // Out of memory even within the bound: the clip ends as one that cannot be decoded.
    }
    // Fails once stop, a newer play or destruction has released the clip, so its output pointer is
    // used only while the output still waits for it.
    if (const auto decoding = waiting.lock())
        decoding->output->decoded(std::move(audio));
}

std::unique_ptr<PlatformSpeechOutput> PlatformSpeechOutput::makeSystem()
{
    return std::make_unique<PlatformSpeechOutput>(
        std::make_unique<platform::SpeechWatchdog>(platform::makeSystemSpeechSynthesizer()),
        std::make_unique<platform::ClipPlayer>(platform::makeSystemAudioOutput()));
}

double PlatformSpeechOutput::remainingClipTime() const
{
    // A clip still decoding counts with its full length, as none of it has been heard.
    return m_decoding ? m_decoding->length : m_clips->remainingTime();
}

void PlatformSpeechOutput::speak(const std::string& text, float rate, std::function<void()> completion)
{
    m_synthesizer->speak(text, rate, std::move(completion));
}

// On false the completion is dropped without running, so the caller has to carry on itself.
bool PlatformSpeechOutput::play(std::vector<std::uint8_t> clip, std::function<void()> completion)
{
    const auto length = platform::mp3Length(clip);
    if (!length || *length > m_longestClip)
        return false;
    m_decoding = std::make_shared<Decoding>(Decoding { this, *length, std::move(completion) });
    decodeInBackground(std::weak_ptr(m_decoding), std::move(clip), m_longestClip);
    return true;
}

void PlatformSpeechOutput::decoded(std::optional<platform::DecodedAudio> audio)
{
    auto completion = std::move(m_decoding->completion);
    // Cleared before the completion can run, since that may call play and set a new clip here.
    m_decoding.reset();
    if (audio) {
        try {
            // Passes a copy, because the completion is still needed below if starting throws.
            m_clips->start(std::move(*audio), completion);
            return;
        } catch (const platform::AudioOutputError&) {
        }
    }
    completion();
}

void PlatformSpeechOutput::stop()
{
    // Drops a clip that is still decoding, and its completion does not run.
    m_decoding.reset();
    m_synthesizer->stop();
    m_clips->stop();
}

} // namespace prylspeech
