#include "Platform/Mp3Decoding.hpp"
#include "PrylSpeech/PlatformSpeechOutput.hpp"
#include "PrylSpeech/tests/ScriptedSpeech.hpp"
#include "PrylSpeech/tests/SpokenClip.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace prylspeech;

TEST(Mp3Decoding, DecodesASpokenClipToStereoAtItsRate)
{
    const auto source = spokenclip::wav();
    const auto decoded = platform::decodeMp3(spokenclip::mp3());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sampleRate, static_cast<long>(source.sampleRate));
    // The encoder's padding is cut again through its gapless header; an MPEG frame is the slack left.
    const auto frames = static_cast<long>(decoded->interleavedStereo.size() / 2);
    EXPECT_NEAR(frames, static_cast<long>(source.frames), 1'152);

    float peak = 0;
    bool channelsEqual = true;
    for (std::size_t index = 0; index + 1 < decoded->interleavedStereo.size(); index += 2) {
        peak = std::max(peak, std::abs(decoded->interleavedStereo[index]));
        channelsEqual
            = channelsEqual && decoded->interleavedStereo[index] == decoded->interleavedStereo[index + 1];
    }
    EXPECT_GT(peak, 0.05f) << "the clip holds speech, not silence";
    EXPECT_LE(peak, 1.0f);
    EXPECT_TRUE(channelsEqual) << "a mono clip sounds on both channels";
}

TEST(Mp3Decoding, RefusesWhatIsNotMpegAudio)
{
    const std::string json = R"({"error":"model not found"})";
    EXPECT_FALSE(platform::decodeMp3(std::vector<std::uint8_t>(json.begin(), json.end())));
    EXPECT_FALSE(platform::decodeMp3(std::vector<std::uint8_t>(4'096, 0)));
    EXPECT_FALSE(platform::decodeMp3({}));
}

// Clips go to a silent output that keeps real time.
class PlatformClips : public testing::Test {
protected:
    PlatformSpeechOutput output { std::make_unique<scripted::SilentSynthesizer>(),
        std::make_unique<platform::ClipPlayer>(platform::makeNullAudioOutput()) };
};

TEST_F(PlatformClips, PlaysAClipToItsEndAndRefusesBytesThatAreNotOne)
{
    EXPECT_EQ(output.remainingClipTime(), 0.0);
    int finished = 0;
    ASSERT_TRUE(output.play(spokenclip::mp3(), [&] { ++finished; }));
    const double length = platform::decodeMp3(spokenclip::mp3())->duration();
    EXPECT_GT(output.remainingClipTime(), 0.0);
    EXPECT_LE(output.remainingClipTime(), length);

    EXPECT_FALSE(output.play(std::vector<std::uint8_t>(64, 0), [&] { finished += 100; }));
    EXPECT_GT(output.remainingClipTime(), 0.0) << "the clip playing goes on";

    ASSERT_TRUE(testsupport::waitUntil([&] { return finished > 0; }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(output.remainingClipTime(), 0.0);
}

TEST_F(PlatformClips, AStoppedClipNeverReportsItsEnd)
{
    int first = 0;
    int second = 0;
    ASSERT_TRUE(output.play(spokenclip::mp3(), [&] { ++first; }));
    output.stop();
    EXPECT_EQ(output.remainingClipTime(), 0.0);
    ASSERT_TRUE(output.play(spokenclip::mp3(), [&] { ++second; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return second > 0; }));
    EXPECT_EQ(first, 0);
}

} // namespace
