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

constexpr double longest = PlatformSpeechOutput::longestClipSeconds;

// The clip twice over: its header frame still gives the length of one.
std::vector<std::uint8_t> spokenTwice()
{
    auto clip = spokenclip::mp3();
    const auto once = clip;
    clip.insert(clip.end(), once.begin(), once.end());
    return clip;
}

TEST(Mp3Decoding, DecodesASpokenClipToStereoAtItsRate)
{
    const auto source = spokenclip::wav();
    const auto decoded = platform::decodeMp3(spokenclip::mp3(), longest);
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
    for (const auto& bytes : { std::vector<std::uint8_t>(json.begin(), json.end()),
             std::vector<std::uint8_t>(4'096, 0), std::vector<std::uint8_t> {} }) {
        EXPECT_FALSE(platform::decodeMp3(bytes, longest));
        EXPECT_FALSE(platform::mp3Length(bytes));
    }
}

// Small frames repeated decode to hundreds of times their size: decoding ends at the longest length allowed.
TEST(Mp3Decoding, DecodesNoFurtherThanTheLongestLengthAllowed)
{
    const auto clip = spokenclip::mp3();
    const double length = platform::decodeMp3(clip, longest)->duration();
    EXPECT_NEAR(*platform::mp3Length(clip), length, 0.1) << "the length the clip gives itself";
    EXPECT_TRUE(platform::decodeMp3(clip, length));
    EXPECT_FALSE(platform::decodeMp3(clip, length - 0.1));
    EXPECT_FALSE(platform::decodeMp3(spokenTwice(), 1.5 * length));
    // The second copy keeps its encoder's padding.
    EXPECT_GT(platform::decodeMp3(spokenTwice(), 3 * length)->duration(), 2 * length);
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
    const double length = platform::decodeMp3(spokenclip::mp3(), longest)->duration();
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

// A clip past the longest a line may last is never played: refused at once when its header says so, and
// ended as a clip that cannot be decoded when it turns out longer than it said.
TEST(PlatformClipLength, AClipLongerThanAnyLineIsNeverPlayed)
{
    const double length = *platform::mp3Length(spokenclip::mp3());
    PlatformSpeechOutput output { std::make_unique<scripted::SilentSynthesizer>(),
        std::make_unique<platform::ClipPlayer>(platform::makeNullAudioOutput()), 1.5 * length };
    int finished = 0;
    ASSERT_TRUE(output.play(spokenTwice(), [&] { ++finished; })) << "its header gives the length of one";
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished > 0; }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(output.remainingClipTime(), 0.0) << "nothing plays";

    PlatformSpeechOutput shorter { std::make_unique<scripted::SilentSynthesizer>(),
        std::make_unique<platform::ClipPlayer>(platform::makeNullAudioOutput()), 0.5 * length };
    EXPECT_FALSE(shorter.play(spokenclip::mp3(), [] { ADD_FAILURE() << "a refused clip never ends"; }));
    EXPECT_EQ(shorter.remainingClipTime(), 0.0);
}

} // namespace
