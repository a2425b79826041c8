#include "Platform/AudioOutput.hpp"

#include "tests/support/RunTask.hpp"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using namespace std::chrono_literals;

constexpr double rate = 32'768;

std::vector<float> silence(std::size_t frames)
{
    return std::vector<float>(frames * 2, 0.0f);
}

struct OutputKind {
    const char* name;
    bool needsDevice;
    std::unique_ptr<platform::AudioOutput> (*make)();
};

void PrintTo(const OutputKind& kind, std::ostream* stream)
{
    *stream << kind.name;
}

// Both outputs keep one contract: the null one on every machine, the device one where a sound server
// offers a default output (CI has none).
class AudioOutputContract : public testing::TestWithParam<OutputKind> {
protected:
    void SetUp() override
    {
        if (GetParam().needsDevice && QMediaDevices::defaultAudioOutput().isNull())
            GTEST_SKIP() << "This machine has no default audio output (no sound server).";
        output = GetParam().make();
        output->open(rate);
    }

    std::unique_ptr<platform::AudioOutput> output;
};

// Frames at the output's rate that fit in the time since `since`: no output can have played more.
std::int64_t framesSince(std::chrono::steady_clock::time_point since)
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - since;
    return static_cast<std::int64_t>(elapsed.count() * rate);
}

TEST_P(AudioOutputContract, PlaysScheduledBuffersInOrderAtItsRate)
{
    std::vector<int> consumed;
    output->schedule(silence(328), [&] { consumed.push_back(1); }); // 10 ms
    output->schedule(silence(328), [&] { consumed.push_back(2); });
    EXPECT_FALSE(output->playedFrames());
    // Started before play(), so time lost between the two can only lengthen what is measured.
    const auto started = std::chrono::steady_clock::now();
    output->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return consumed.size() == 2; }, 5s));
    EXPECT_EQ(consumed, (std::vector<int> { 1, 2 }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 19ms);
    EXPECT_GE(*output->playedFrames(), 650);
}

TEST_P(AudioOutputContract, PositionRunsPastTheQueueWhenItRunsDry)
{
    output->schedule(silence(33), {});
    output->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return *output->playedFrames() > 33 * 3; }, 5s));
}

TEST_P(AudioOutputContract, StopDropsScheduledBuffersWithoutCompletingThem)
{
    bool completed = false;
    output->schedule(silence(164), [&] { completed = true; });
    output->play();
    output->stop();
    EXPECT_FALSE(output->isPlaying());
    EXPECT_FALSE(output->playedFrames());
    // A buffer as long, scheduled and played afresh, completes no sooner than the dropped one would have.
    bool later = false;
    output->schedule(silence(164), [&] { later = true; });
    output->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return later; }, 5s));
    EXPECT_FALSE(completed);
}

// Position and completions count from the latest play(), so a caller comparing the position with what
// it scheduled since then sees neither a phantom underrun nor a buffer that never completes.
TEST_P(AudioOutputContract, StartsAfreshAfterStop)
{
    bool first = false;
    output->schedule(silence(3'277), [&] { first = true; }); // 100 ms
    output->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first; }, 5s));

    // Each play() is measured from a clock started before it, so a busy machine only loosens the upper
    // bounds. A busy machine can make any one completion late, but a position or buffer end kept from
    // before stop() makes every one late by the 100 ms played then: the earliest of a few must be prompt.
    std::int64_t earliestCompletion = std::numeric_limits<std::int64_t>::max();
    for (int attempt = 0; attempt < 20 && earliestCompletion >= 1'500; ++attempt) {
        output->stop();
        std::optional<std::int64_t> position;
        std::int64_t framesByThen = 0;
        const auto played = std::chrono::steady_clock::now();
        output->schedule(silence(328), [&] { // 10 ms
            position = output->playedFrames();
            framesByThen = framesSince(played);
        });
        output->play();
        const std::int64_t positionAfterPlay = *output->playedFrames();
        EXPECT_LT(positionAfterPlay, framesSince(played) + 1'000);
        ASSERT_TRUE(testsupport::waitUntil([&] { return position.has_value(); }, 5s));
        EXPECT_GE(*position, 328);
        EXPECT_LT(*position, framesByThen + 1'500);
        earliestCompletion = std::min(earliestCompletion, *position);
    }
    EXPECT_LT(earliestCompletion, 1'500) << "the buffer completes once its own 10 ms have played";
}

TEST_P(AudioOutputContract, KeepsItsVolume)
{
    output->setVolume(0.25f);
    EXPECT_FLOAT_EQ(output->volume(), 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Outputs, AudioOutputContract,
    testing::Values(OutputKind { "Null", false, platform::makeNullAudioOutput },
        OutputKind { "Device", true, platform::makeSystemAudioOutput }),
    [](const testing::TestParamInfo<OutputKind>& info) { return info.param.name; });

TEST(NullAudioOutput, RefusesARateThatIsNotPositive)
{
    auto output = platform::makeNullAudioOutput();
    EXPECT_THROW(output->open(0), platform::AudioOutputError);
    EXPECT_FALSE(output->isOpen());
}

} // namespace
