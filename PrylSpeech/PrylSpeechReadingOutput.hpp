#pragma once

#include "PrylReading/ReadingInterfaces.hpp"

#include <memory>

namespace prylspeech {

class SpeechCoordinator;

// Read-aloud's speech port over the speech coordinator, which speaks with its current voice. Main thread
// only.
class PrylSpeechReadingOutput : public prylreading::ReadingSpeechOutput {
public:
    explicit PrylSpeechReadingOutput(std::shared_ptr<SpeechCoordinator> coordinator);

    bool isSpeaking() const override;
    std::vector<prylreading::RecentReadingSpeech> recentSpeech() const override;
    void speak(const std::vector<std::string>& lines, bool interrupt) override;
    void stopSpeaking() override;
    void resetForCartridge() override;

    const std::shared_ptr<SpeechCoordinator> coordinator;
};

} // namespace prylspeech
