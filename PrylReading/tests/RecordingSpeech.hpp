#pragma once

#include "PrylReading/ReadingInterfaces.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace readingtests {

struct Speech {
    std::vector<std::string> lines;
    bool interrupt;
    bool operator==(const Speech&) const = default;
    friend void PrintTo(const Speech& speech, std::ostream* out)
    {
        *out << testing::PrintToString(speech.lines) << (speech.interrupt ? " interrupting" : " queued");
    }
};

// Speech that keeps what it was told; whether it is speaking and what it spoke recently are set by the test.
class RecordingSpeech final : public prylreading::ReadingSpeechOutput {
public:
    bool isSpeaking() const override { return speaking; }
    std::vector<prylreading::RecentReadingSpeech> recentSpeech() const override { return recent; }
    void speak(const std::vector<std::string>& lines, bool interrupt) override
    {
        said.push_back({ lines, interrupt });
    }
    void stopSpeaking() override { ++stops; }
    void resetForCartridge() override { ++resets; }

    bool speaking = false;
    std::vector<prylreading::RecentReadingSpeech> recent;
    std::vector<Speech> said;
    int stops = 0;
    int resets = 0;
};

} // namespace readingtests
