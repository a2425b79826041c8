#include "QuorHost/player/PlayerDisplayLink.hpp"

#include "QuorHost/display/DisplayClock.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorhost {
namespace {

TEST(PlayerDisplayLink, RunsAtTheScreensRateCappedAtSixty)
{
    struct Case {
        double screen;
        double expected;
    };
    for (const Case& rate : { Case { 144, 60 }, Case { 120, 60 }, Case { 60, 60 }, Case { 30, 30 },
             Case { 0, 60 }, Case { -1, 60 }, Case { std::nan(""), 60 } })
        EXPECT_EQ(PlayerDisplayLink::preferredFramesPerSecond(rate.screen), rate.expected)
            << "screen " << rate.screen;
}

// Counts the ticks a pacer grants to wake-ups at the given times.
int grantedTicks(FramePacer& pacer, const std::vector<double>& wakeUps)
{
    int ticks = 0;
    for (double now : wakeUps)
        ticks += pacer.take(now) ? 1 : 0;
    return ticks;
}

TEST(PlayerDisplayLink, APacerNeverGrantsMoreThanItsRateHowEverOftenItIsWoken)
{
    struct Case {
        const char* name;
        double wakeUpEvery;
        double span;
    };
    // One second of wake-ups: a 144 Hz window, the old 16 ms timer, wake-ups a little early, a 60 Hz clock.
    for (const Case& clock : { Case { "144 Hz", 1.0 / 144, 1 }, Case { "16 ms", 0.016, 1 },
             Case { "early", 1.0 / 60 - 0.001, 1 }, Case { "60 Hz", 1.0 / 60, 1 } }) {
        FramePacer pacer(60);
        std::vector<double> wakeUps;
        for (double now = 100; now < 100 + clock.span; now += clock.wakeUpEvery)
            wakeUps.push_back(now);
        const int ticks = grantedTicks(pacer, wakeUps);
        EXPECT_LE(ticks, 61) << clock.name;
        EXPECT_GE(ticks, 55) << clock.name << ": frequent wake-ups still get close to the full rate";
    }
}

TEST(PlayerDisplayLink, APacerWokenOnTimeKeepsItsFullRateAndStartsAfreshAfterFallingBehind)
{
    FramePacer pacer(60);
    std::vector<double> onTime;
    for (int frame = 0; frame < 60; ++frame)
        onTime.push_back(10 + frame / 60.0 + 0.0005);
    EXPECT_EQ(grantedTicks(pacer, onTime), 60) << "late wake-ups within a period keep the rhythm";

    // A stall of half a second grants one tick, not the thirty it missed.
    EXPECT_EQ(grantedTicks(pacer, { 11.5, 11.5005, 11.501 }), 1);
    EXPECT_NEAR(pacer.delay(11.5), 1.0 / 60, 1e-9);
}

TEST(PlayerDisplayLink, TheRunningLinkTicksNoFasterThanSixtyASecond)
{
    int ticks = 0;
    double first = 0;
    double last = 0;
    PlayerDisplayLink link(240, [&](double, double) {
        last = displayClockSeconds();
        if (ticks++ == 0)
            first = last;
    });
    EXPECT_TRUE(link.isPaused());
    link.setPaused(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ticks >= 31; }));
    link.setPaused(true);
    // A busy machine only slows the clock; thirty periods can never pass in less than half a second.
    EXPECT_GE(last - first, 30 / 60.0 - 0.002);
    const int stopped = ticks;
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, stopped) << "a paused link does not tick";
}

} // namespace
} // namespace quorhost
