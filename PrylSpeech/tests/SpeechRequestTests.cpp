/*
 * Checks how a text, a voice and a rate become a speech request: the speed, the time allowed for
 * the first audio, and the JSON body. make() takes the markup as a function, so a recognisable
 * marker shows where marked-up text is used. The plain voice is the default, and copies with
 * inline phonemes switched on cover the other path.
 */
#include "PrylSpeech/SpeechRequest.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using prylservices::RemoteSpeechVoice;
using prylspeech::SpeechRequest;

const RemoteSpeechVoice plainVoice { "quor-relay", "af_heart", "kokoro", 2.0, false };

std::string marked(const std::string& text)
{
    return "[" + text + "](/x/)";
}

SpeechRequest request(
    const std::string& text, float rate, const RemoteSpeechVoice& voice = plainVoice, double notNeededFor = 0)
{
    return SpeechRequest::make(text, voice, rate, notNeededFor, false, marked);
}

TEST(SpeechRequest, SpeedIsDoubledRateSlowedForQuestionsAndClamped)
{
    struct Case {
        const char* text;
        float rate;
        double speed;
    };
    // Rate 1.5 doubles to 3.0 and is cut to 2.0; 0.1 gives 0.2 and is raised to 0.5. The last case
    // adds as float before widening, because 0.96 written as a double would differ.
    for (const Case& entry : { Case { "Hello.", 0.5f, 1.0 }, Case { "Who is there?", 0.5f, 0.95 },
             Case { "Who is there?\u201D)", 0.5f, 0.95 }, Case { "Hello.", 1.5f, 2.0 },
             Case { "Hello.", 0.1f, 0.5 }, Case { "Hello.", 0.48f, static_cast<double>(0.48f + 0.48f) } })
        EXPECT_DOUBLE_EQ(request(entry.text, entry.rate).body.speed, entry.speed) << entry.text;
}

TEST(SpeechRequest, DeadlineUsesTheOriginalTextAndWaitsForTheClipToBeNeeded)
{
    const std::string hundred(100, 'a');
    EXPECT_DOUBLE_EQ(request(hundred, 0.5f).firstAudioDeadline, 6.5);
    EXPECT_DOUBLE_EQ(request(hundred, 0.5f, plainVoice, 3.0).firstAudioDeadline, 9.5);
    // A clip needed in the past, or at a time that is not a number, adds nothing to the 6.5 s.
    EXPECT_DOUBLE_EQ(request(hundred, 0.5f, plainVoice, -3.0).firstAudioDeadline, 6.5);
    EXPECT_DOUBLE_EQ(request(hundred, 0.5f, plainVoice, std::nan("")).firstAudioDeadline, 6.5);
    RemoteSpeechVoice inline_ = plainVoice;
    // Markup makes the input 107 characters long, but the deadline still counts the original 100.
    inline_.usesInlinePhonemes = true;
    EXPECT_DOUBLE_EQ(request(hundred, 0.5f, inline_).firstAudioDeadline, 6.5);
}

TEST(SpeechRequest, PlainVoicesSendTheTextWithoutVolumeMultiplier)
{
    const auto made = request("Hi there.", 0.5f);
    EXPECT_EQ(made.originalText, "Hi there.");
    EXPECT_EQ(made.serviceID, "quor-relay");
    // Comparing the whole object also shows that no volume_multiplier is sent, although the voice
    // has a boost of 2.0.
    EXPECT_EQ(nlohmann::json::parse(made.body.encoded()),
        nlohmann::json({ { "model", "kokoro" }, { "input", "Hi there." }, { "voice", "af_heart" },
            { "speed", 1.0 }, { "response_format", "mp3" } }));
}

TEST(SpeechRequest, InlinePhonemeVoicesSendMarkupAndVolumeMultiplier)
{
    RemoteSpeechVoice voice = plainVoice;
    voice.usesInlinePhonemes = true;
    const auto made = SpeechRequest::make("Pidgey", voice, 0.5f, 0, true, marked);
    EXPECT_EQ(made.originalText, "Pidgey");
    EXPECT_TRUE(made.isProbe);
    const auto body = nlohmann::json::parse(made.body.encoded());
    EXPECT_EQ(body["input"], "[Pidgey](/x/)");
    EXPECT_EQ(body["volume_multiplier"], 2.0);
}

} // namespace
