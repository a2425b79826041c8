/*
 * Drives a pacer with hand-picked clock readings in seconds and checks how many frames fall due,
 * what fraction is carried over and which time is remembered. Most tests start from resumedAt,
 * then feed later readings to framesDue, so the order of calls within a test matters: each reading
 * is measured against the last accepted one. The last test covers the bit flags that a clock
 * policy gives for a ROM hash.
 */
#include "PrylCore/FramePacer.hpp"
#include "PrylCore/QuorClock.hpp"

#include "PrylCore/tests/NonFinite.hpp"
#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using prylcore::FramePacer;
using prylcore::FramePacerError;
using prylcore::QuorClock;
using prylcoretests::infinity;
using prylcoretests::notANumber;
using prylcoretests::thrown;

// A refused resume is recorded as a test failure but the pacer is still returned, because the
// fatal ASSERT form cannot be used in a function that returns a value.
FramePacer resumedAt(double time)
{
    FramePacer pacer;
    EXPECT_TRUE(pacer.resume(time));
    return pacer;
}

TEST(FramePacer, StartsPausedAt60FramesPerSecond)
{
    const FramePacer pacer;
    EXPECT_DOUBLE_EQ(pacer.rate(), 60);
    EXPECT_TRUE(pacer.isPaused());
    EXPECT_EQ(pacer.lastAcceptedTime(), std::nullopt);
    EXPECT_EQ(pacer.secondsUntilNextFrame(1), std::nullopt);
}

TEST(FramePacer, RefusesRatesThatAreNotPositiveAndFinite)
{
    // NaN is in the list because it fails every ordered comparison, so a plain "rate <= 0" check
    // would let it through.
    for (double rate : { 0.0, -60.0, infinity, -infinity, notANumber })
        EXPECT_EQ(thrown<FramePacerError>([&] { FramePacer { rate }; }),
            FramePacerError(FramePacerError::Case::invalidFrameRate))
            << rate;
    // The smallest positive double is accepted, so the lower limit is strictly zero and not some
    // small threshold.
    EXPECT_DOUBLE_EQ(FramePacer(std::numeric_limits<double>::denorm_min()).rate(),
        std::numeric_limits<double>::denorm_min());
}

struct DueCase {
    // Elapsed time in frames at the default rate of 60; the test divides by 60 to get seconds.
    double elapsedFrames;
    int frames;
    double fraction;
};

class FramePacerDue : public testing::TestWithParam<DueCase> { };

TEST_P(FramePacerDue, CountsWholeFramesAndDropsABacklogOfThree)
{
    const DueCase& example = GetParam();
    FramePacer pacer = resumedAt(0);
    EXPECT_EQ(pacer.framesDue(example.elapsedFrames / 60), example.frames);
    EXPECT_NEAR(pacer.fractionalFrames(), example.fraction, 1e-6);
}

// A gap of 2.94 frames gives 2 and keeps 0.94, but from 3 frames on the result stays at 2 and the
// fraction is dropped, so a gap of 1000 frames causes no burst.
INSTANTIATE_TEST_SUITE_P(Elapsed, FramePacerDue,
    testing::Values(DueCase { 0, 0, 0 }, DueCase { 0.5, 0, 0.5 }, DueCase { 1, 1, 0 },
        DueCase { 2.5, 2, 0.5 }, DueCase { 2.94, 2, 0.94 }, DueCase { 3, 2, 0 }, DueCase { 1000, 2, 0 }));

TEST(FramePacer, ReadingAHairShortOfABoundaryCountsThatFrame)
{
    FramePacer pacer = resumedAt(0);
    // The reading is rounded up to a whole frame, and the fraction turns slightly negative
    // (0.9999999995 - 1 = -5e-10), so the early time is paid back later.
    EXPECT_EQ(pacer.framesDue(0.9999999995 / 60), 1);
    EXPECT_NEAR(pacer.fractionalFrames(), -5e-10, 1e-12);
}

TEST(FramePacer, CarriesTheFractionFromReadingToReading)
{
    FramePacer pacer = resumedAt(10);
    EXPECT_EQ(pacer.framesDue(10 + 0.6 / 60), 0);
    // 0.6 carried plus 0.6 new makes 1.2: one frame is due and 0.2 stays, which the next 0.8
    // completes.
    EXPECT_EQ(pacer.framesDue(10 + 1.2 / 60), 1);
    EXPECT_EQ(pacer.framesDue(10 + 2.0 / 60), 1);
    EXPECT_NEAR(pacer.fractionalFrames(), 0.0, 1e-6);
}

TEST(FramePacer, ClockGoingBackwardsClearsTheFractionAndKeepsTheOldTime)
{
    FramePacer pacer = resumedAt(10);
    EXPECT_EQ(pacer.framesDue(10 + 0.5 / 60), 0);
    EXPECT_EQ(pacer.framesDue(9), 0);
    EXPECT_EQ(pacer.fractionalFrames(), 0);
    EXPECT_EQ(pacer.lastAcceptedTime(), 10 + 0.5 / 60);
    // Measured from the kept time, 1.5 - 0.5 is exactly one frame; had 9 been stored, this gap
    // would be a backlog of over 60 frames.
    EXPECT_EQ(pacer.framesDue(10 + 1.5 / 60), 1);
}

TEST(FramePacer, InvalidReadingsCountNothing)
{
    for (double reading : { -1.0, notANumber, infinity }) {
        FramePacer pacer = resumedAt(10);
        EXPECT_EQ(pacer.framesDue(10 + 0.5 / 60), 0);
        EXPECT_EQ(pacer.framesDue(reading), 0);
        EXPECT_EQ(pacer.fractionalFrames(), 0);
        EXPECT_EQ(pacer.secondsUntilNextFrame(reading), std::nullopt);
    }
}

TEST(FramePacer, TimeSpentPausedIsNeverCaughtUp)
{
    FramePacer pacer = resumedAt(10);
    pacer.pause();
    EXPECT_EQ(pacer.framesDue(20), 0);
    // A paused pacer still records the reading, although it counts nothing.
    EXPECT_EQ(pacer.lastAcceptedTime(), 20);
    EXPECT_TRUE(pacer.resume(20));
    EXPECT_EQ(pacer.framesDue(20 + 1.0 / 60), 1);
}

TEST(FramePacer, FirstReadingWithoutResumeOnlySetsTheReference)
{
    FramePacer pacer;
    EXPECT_EQ(pacer.framesDue(5), 0);
    EXPECT_EQ(pacer.lastAcceptedTime(), 5);
    // A resume earlier than the stored time 5 is refused, while an equal time is accepted.
    EXPECT_FALSE(pacer.resume(4));
    EXPECT_TRUE(pacer.resume(5));
}

TEST(FramePacer, FailedResumeStaysPausedWithNoFraction)
{
    for (double reading : { -1.0, notANumber, infinity }) {
        FramePacer pacer = resumedAt(10);
        EXPECT_EQ(pacer.framesDue(10 + 0.5 / 60), 0);
        EXPECT_FALSE(pacer.resume(reading));
        EXPECT_TRUE(pacer.isPaused());
        EXPECT_EQ(pacer.fractionalFrames(), 0);
    }
    // Negative zero passes as a valid time, and 0 does not count as earlier than it.
    EXPECT_TRUE(resumedAt(-0.0).resume(0));
}

TEST(FramePacer, SecondsUntilNextFrame)
{
    FramePacer pacer = resumedAt(10);
    EXPECT_DOUBLE_EQ(*pacer.secondsUntilNextFrame(10), 1.0 / 60);
    EXPECT_NEAR(*pacer.secondsUntilNextFrame(10 + 0.25 / 60), 0.75 / 60, 1e-12);
    // The same tolerance as in framesDue applies, so a caller is not told to wait for a frame that
    // is already due.
    EXPECT_EQ(pacer.secondsUntilNextFrame(10 + 0.9999999995 / 60), 0.0);
    EXPECT_EQ(pacer.secondsUntilNextFrame(11), 0.0);
    EXPECT_EQ(pacer.secondsUntilNextFrame(9), std::nullopt);
    pacer.pause();
    EXPECT_EQ(pacer.secondsUntilNextFrame(11), std::nullopt);
}

TEST(QuorClock, PoliciesByExactROM)
{
    EXPECT_EQ(QuorClock::nightTint, 1u);
    EXPECT_EQ(QuorClock::realTime, 2u);
    EXPECT_EQ(QuorClock::timeEncounters, 4u);
    // 7 is 1 + 2 + 4, all three flags. The lookup is case-sensitive: the uppercase spelling of a
    // listed hash gives 0, as an unlisted hash does.
    EXPECT_EQ(QuorClock::policy("207ed266cf2ebd209da0c0076eeda9c828d880f1"), 7u);
    EXPECT_EQ(QuorClock::policy("891496dd316484c2bc99d63abe64b35a13ba34ce"), 4u);
    EXPECT_EQ(QuorClock::policy("891496DD316484C2BC99D63ABE64B35A13BA34CE"), 0u);
    // FireRed (USA) 1.0.
    EXPECT_EQ(QuorClock::policy("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"), 0u);
}

} // namespace
