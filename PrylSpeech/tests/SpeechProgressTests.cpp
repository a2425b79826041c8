/*
 * Checks how the record of one speech request turns its events into a verdict: keep waiting, or
 * fail as too slow, stalled or without connection. The helpers feed it events at chosen times, and
 * it is then asked about an explicit time, so no real clock is involved. Most limits are tried on
 * both sides.
 */
#include "PrylSpeech/SpeechProgress.hpp"

#include <gtest/gtest.h>

namespace {

using prylspeech::SpeechFailure;
using prylspeech::SpeechProgress;
using prylspeech::SpeechProgressEvent;

constexpr double start = 100;
constexpr double deadline = 4.0;

SpeechProgress connectedAt(double latency)
{
    SpeechProgress progress { .started = start };
    progress.receive({ SpeechProgressEvent::Connected { latency } }, start + 0.1);
    return progress;
}

// Receives `bytesPerSecond` from one second after the start up to `until`, in steps of 0.1 s.
SpeechProgress flowing(double bytesPerSecond, double until)
{
    SpeechProgress progress = connectedAt(0.1);
    // Each event carries the running total, not the bytes since the last one: 30,000 a second
    // gives 0 at 101.0 and 3,000 at 101.1. The 1e-9 keeps the last step when rounding puts it a
    // hair past `until`.
    for (int step = 0; start + 1 + step / 10.0 <= until + 1e-9; ++step) {
        const double at = start + 1 + step / 10.0;
        progress.receive(
            { SpeechProgressEvent::Received { static_cast<std::size_t>(step / 10.0 * bytesPerSecond) } }, at);
    }
    return progress;
}

TEST(SpeechProgress, WithoutAudioTooSlowOnlyAfterTheDeadline)
{
    const auto progress = connectedAt(0.1);
    EXPECT_EQ(progress.timeout(start + deadline, deadline), std::nullopt);
    EXPECT_EQ(
        progress.timeout(start + deadline + 0.01, deadline), SpeechFailure(SpeechFailure::Case::tooSlow));
}

TEST(SpeechProgress, FlowingAudioGetsSixMoreSeconds)
{
    const auto progress = flowing(30'000, start + deadline + 6);
    EXPECT_EQ(progress.timeout(start + deadline + 6, deadline), std::nullopt);
    // Audio arrived 0.05 s ago, so this is the limit of 4 + 6 s and not a stall.
    EXPECT_EQ(
        progress.timeout(start + deadline + 6.05, deadline), SpeechFailure(SpeechFailure::Case::tooSlow));
}

TEST(SpeechProgress, SlowOrSilentAudioStalls)
{
    EXPECT_EQ(flowing(10'000, start + 3.5).timeout(start + 3.5, deadline),
        SpeechFailure(SpeechFailure::Case::stalled));
    // Fast enough on average, but silent for more than six seconds.
    const auto silent = flowing(1'000'000, start + 1.5);
    // The 100 s deadline keeps the time limit out of this. The last bytes came at 1.5 s, so 7.5 s
    // is exactly six seconds of silence and still allowed.
    EXPECT_EQ(silent.timeout(start + 7.5, 100), std::nullopt);
    EXPECT_EQ(silent.timeout(start + 7.6, 100), SpeechFailure(SpeechFailure::Case::stalled));
}

TEST(SpeechProgress, ADownConnectionBeforeAudioIsNoConnection)
{
    SpeechProgress progress { .started = start };
    progress.receive({ SpeechProgressEvent::ConnectionDown {} }, start + 0.1);
    EXPECT_EQ(progress.timeout(start + 0.2, deadline), SpeechFailure(SpeechFailure::Case::noConnection));
    EXPECT_TRUE(progress.connectionLooksDead(start + 0.2));
}

TEST(SpeechProgress, JudgesTheConnection)
{
    SpeechProgress checking { .started = start };
    checking.receive({ SpeechProgressEvent::CheckingConnection {} }, start);
    EXPECT_FALSE(checking.connectionLooksDead(start + 1.0));
    EXPECT_TRUE(checking.connectionLooksDead(start + 1.01));
    // A latency of 1.0 s looks dead without any waiting, while a request that has had no event
    // does not look dead even after 100 s.
    EXPECT_TRUE(connectedAt(1.0).connectionLooksDead(start));
    EXPECT_FALSE(SpeechProgress { .started = start }.connectionLooksDead(start + 100));

    const std::string text(50, 'a'); // 1.5 + 1.5 s
    EXPECT_FALSE(connectedAt(0.4).overdueOnGoodConnection(text, start + 3.0));
    EXPECT_TRUE(connectedAt(0.4).overdueOnGoodConnection(text, start + 3.01));
    EXPECT_FALSE(connectedAt(0.5).overdueOnGoodConnection(text, start + 10));

    EXPECT_TRUE(connectedAt(0.4).looksBusyRatherThanBroken(start + 10));
    EXPECT_FALSE(connectedAt(0.6).looksBusyRatherThanBroken(start + 10));
    // Once audio flows its rate matters: both of these connected in 0.1 s, yet 10,000 bytes a
    // second does not pass as busy.
    EXPECT_TRUE(flowing(30'000, start + 3).looksBusyRatherThanBroken(start + 3));
    EXPECT_FALSE(flowing(10'000, start + 3).looksBusyRatherThanBroken(start + 3));
}

} // namespace
