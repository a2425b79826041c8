#include "Platform/AudioOutput.hpp"

#include "tests/support/RunTask.hpp"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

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

TEST_P(AudioOutputContract, PlaysScheduledBuffersInOrderAtItsRate)
{
    std::vector<int> consumed;
    output->schedule(silence(328), [&] { consumed.push_back(1); }); // 10 ms
    output->schedule(silence(328), [&] { consumed.push_back(2); });
    EXPECT_FALSE(output->playedFrames());
    output->play();
    const auto started = std::chrono::steady_clock::now();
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
    EXPECT_FALSE(testsupport::waitUntil([&] { return completed; }, 50ms));
}

// Position and completions count from the latest play(), so a caller comparing the position with what
// it scheduled since then sees neither a phantom underrun nor a buffer that never completes.
TEST_P(AudioOutputContract, StartsAfreshAfterStop)
{
    bool first = false;
    output->schedule(silence(3'277), [&] { first = true; }); // 100 ms
    output->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first; }, 5s));
    output->stop();

    std::optional<std::int64_t> positionAtSecond;
    output->schedule(silence(328), [&] { positionAtSecond = output->playedFrames(); }); // 10 ms
    output->play();
    EXPECT_LT(*output->playedFrames(), 1'000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return positionAtSecond.has_value(); }, 5s));
    EXPECT_GE(*positionAtSecond, 328);
    EXPECT_LT(*positionAtSecond, 1'500) << "the buffer completes once its own 10 ms have played";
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
