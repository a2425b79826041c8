/*
 * Drives the reading output on top of a real coordinator whose transport, output, ducking and
 * clock are doubles. No fetch is ever completed, so the checks cover what happens on queuing
 * alone: which requests go out, what waits, and what is remembered as recent speech until a reset.
 */
#include "PrylSpeech/PrylSpeechReadingOutput.hpp"
#include "PrylSpeech/SpeechCoordinator.hpp"

#include "PrylServices/tests/ClientDoubles.hpp"
#include "PrylSpeech/tests/ScriptedSpeech.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;

TEST(PrylSpeechReadingOutputTest, ReadAloudSpeaksThroughTheCoordinatorWithItsCurrentVoice)
{
    auto transport = std::make_shared<prylspeech::scripted::Transport>();
    auto coordinator = std::make_shared<prylspeech::SpeechCoordinator>(
        prylservices::SpeechSettings {
            prylservices::RemoteSpeechVoice { "quor-relay", "af_heart", "kokoro", 1.0, false }, 0.5f, 1.0f,
            0.3f, true },
        transport, std::make_shared<prylspeech::scripted::Output>(),
        std::make_shared<prylspeech::scripted::Ducking>(),
        std::make_shared<prylservices::doubles::ManualScheduler>(), [](const std::string&) {},
        [](const std::string& text) { return text; });
    prylspeech::PrylSpeechReadingOutput output(coordinator);

    coordinator->speak({ "Earlier." }, false);
    output.speak({ "Hello, Red!", "Bye." }, true);
    // Passing true replaces what was under way: the earlier fetch is cancelled and just the first
    // new line is requested, while "Bye." stays as the one queued line.
    EXPECT_TRUE(*transport->sent[0].cancelled);
    EXPECT_THAT(transport->inputs(), ElementsAre("Earlier.", "Hello, Red!"));
    EXPECT_EQ(transport->sent[1].request.body.voice, "af_heart");
    EXPECT_EQ(coordinator->queuedLineCount(), 1u);
    EXPECT_TRUE(output.isSpeaking());

    std::vector<std::pair<std::string, double>> recent;
    for (const auto& spoken : output.recentSpeech())
        recent.emplace_back(spoken.normalized, spoken.at);
    // Lines are remembered once handed over, even the cancelled one and the one not yet requested.
    // Case, spaces and punctuation are dropped, so "Hello, Red!" becomes "hellored"; the times are
    // equal because the test does not advance the scheduler.
    EXPECT_THAT(recent,
        ElementsAre(
            std::pair { "earlier", 1000.0 }, std::pair { "hellored", 1000.0 }, std::pair { "bye", 1000.0 }));

    output.resetForCartridge();
    EXPECT_FALSE(output.isSpeaking());
    EXPECT_TRUE(output.recentSpeech().empty());
}

} // namespace
