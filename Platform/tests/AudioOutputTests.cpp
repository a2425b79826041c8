#include "Platform/AudioOutput.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr double rate = 32'768;

std::vector<float> silence(std::size_t frames)
{
    return std::vector<float>(frames * 2, 0.0f);
}

TEST(NullAudioOutput, PlaysScheduledBuffersInOrderAtItsRate)
{
    auto output = platform::makeNullAudioOutput();
    output->open(rate);
    std::vector<int> consumed;
    output->schedule(silence(328), [&] { consumed.push_back(1); }); // 10 ms
    output->schedule(silence(328), [&] { consumed.push_back(2); });
    EXPECT_FALSE(output->playedFrames());
    output->play();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::waitUntil([&] { return consumed.size() == 2; }, 2s));
    EXPECT_EQ(consumed, (std::vector<int> { 1, 2 }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 19ms);
    EXPECT_GE(*output->playedFrames(), 656);
}

TEST(NullAudioOutput, PositionRunsPastTheQueueWhenItRunsDry)
{
    auto output = platform::makeNullAudioOutput();
    output->open(rate);
    output->schedule(silence(33), {});
    output->play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return *output->playedFrames() > 33 * 3; }, 2s));
}

TEST(NullAudioOutput, StopDropsScheduledBuffersWithoutCompletingThem)
{
    auto output = platform::makeNullAudioOutput();
    output->open(rate);
    bool completed = false;
    output->schedule(silence(164), [&] { completed = true; });
    output->play();
    output->stop();
    EXPECT_FALSE(output->isPlaying());
    EXPECT_FALSE(output->playedFrames());
    EXPECT_FALSE(testsupport::waitUntil([&] { return completed; }, 50ms));
}

TEST(NullAudioOutput, RefusesARateThatIsNotPositive)
{
    auto output = platform::makeNullAudioOutput();
    EXPECT_THROW(output->open(0), platform::AudioOutputError);
    EXPECT_FALSE(output->isOpen());
}

TEST(NullAudioOutput, KeepsItsVolume)
{
    auto output = platform::makeNullAudioOutput();
    output->setVolume(0.25f);
    EXPECT_FLOAT_EQ(output->volume(), 0.25f);
}

} // namespace
