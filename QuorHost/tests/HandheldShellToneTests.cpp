/*
 * Exercises HandheldShellTone in three ways: random picks must stay valid and clearly change hue,
 * an over-bright colour must be darkened to a luminance limit, and stored JSON or an older index
 * must turn back into a tone. When neither source is usable, restoring ends at the same fallback
 * tone that also starts the random sequence.
 */
#include "QuorHost/player/presentation/HandheldShellTone.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorhost {
namespace {

TEST(HandheldShellTone, RandomTonesAreValidAndStepAwayFromThePrevious)
{
    // The fixed seed makes all 2000 rounds repeatable, so a failure comes back on the next run.
    std::mt19937_64 generator(7);
    HandheldShellTone previous = HandheldShellTone::fallback();
    for (int round = 0; round < 2000; ++round) {
        const HandheldShellTone tone = HandheldShellTone::random(previous, generator);
        ASSERT_TRUE(tone.isValid()) << tone.json();
        // Hue is a circle, so the difference is wrapped into 0 to 1; adding 2 keeps the fmod
        // argument positive. A step from 0.95 to 0.05 gives 1.1 and then 0.1, which would fail as
        // too close.
        const double distance = std::fmod(tone.hue - previous.hue + 2, 1.0);
        EXPECT_GE(distance, 0.12 - 1e-9);
        EXPECT_LE(distance, 0.88 + 1e-9);
        previous = tone;
    }
}

TEST(HandheldShellTone, ABrightYellowIsDarkenedToTheLimitKeepingHueAndSaturation)
{
    const HandheldShellTone limited = HandheldShellTone { 0.16, 0.78, 0.83 }.limitingLuminance();
    EXPECT_LE(limited.relativeLuminance(), 0.14);
    EXPECT_GT(limited.relativeLuminance(), 0.139);
    EXPECT_EQ(limited.hue, 0.16);
    EXPECT_EQ(limited.saturation, 0.78);
    EXPECT_LT(limited.brightness, 0.83);
}

TEST(HandheldShellTone, RestoringPrefersAValidPaletteThenTheLegacyIndex)
{
    const HandheldShellTone stored { 0.66, 0.6, 0.5 };
    ASSERT_TRUE(stored.isValid());
    EXPECT_EQ(HandheldShellTone::restored(stored.json(), 3), stored);
    // This palette parses but is not accepted, so index 3 decides the result instead.
    EXPECT_EQ(HandheldShellTone::restored(R"({"hue":0.3,"saturation":0.9,"brightness":0.5})", 3),
        (HandheldShellTone { 0.94, 0.63, 0.72 }.limitingLuminance()));
    EXPECT_EQ(HandheldShellTone::restored(std::nullopt, 6), HandheldShellTone::fallback());
    EXPECT_EQ(HandheldShellTone::restored(std::nullopt, -1), HandheldShellTone::fallback());
    EXPECT_EQ(HandheldShellTone::restored("not json", std::nullopt), HandheldShellTone::fallback());
    EXPECT_EQ(HandheldShellTone::fallback(), (HandheldShellTone { 0.75, 0.63, 0.72 }.limitingLuminance()));
}

} // namespace
} // namespace quorhost
