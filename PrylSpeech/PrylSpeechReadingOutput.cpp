/*
 * Passes each read-aloud call straight on to one shared coordinator, which holds the queue and the
 * playback state; the pointer is used unchecked, so it must not be null.
 */
#include "PrylSpeech/PrylSpeechReadingOutput.hpp"

#include "PrylSpeech/SpeechCoordinator.hpp"

namespace prylspeech {

PrylSpeechReadingOutput::PrylSpeechReadingOutput(std::shared_ptr<SpeechCoordinator> coordinator)
    : coordinator(std::move(coordinator))
{
}

bool PrylSpeechReadingOutput::isSpeaking() const
{
    return coordinator->isCurrentlySpeaking();
}

std::vector<prylreading::RecentReadingSpeech> PrylSpeechReadingOutput::recentSpeech() const
{
    // The reader has its own entry type, so text and queue time are carried over one by one, in
    // the coordinator's order.
    std::vector<prylreading::RecentReadingSpeech> recent;
    for (const auto& spoken : coordinator->recentSpeech())
        recent.push_back({ spoken.normalized, spoken.at });
    return recent;
}

void PrylSpeechReadingOutput::speak(const std::vector<std::string>& lines, bool interrupt)
{
    coordinator->speak(lines, interrupt);
}

void PrylSpeechReadingOutput::stopSpeaking()
{
    coordinator->stopSpeaking();
}

void PrylSpeechReadingOutput::resetForCartridge()
{
    coordinator->resetForCartridge();
}

} // namespace prylspeech
