/*
 * Pins the sample rates, frame rates and raw names that belong to the emulation cadences.
 */
#include "PrylRuntime/session/EmulationCadence.hpp"

#include <gtest/gtest.h>

namespace {

using prylruntime::EmulationCadence;

TEST(EmulationCadence, EffectiveSampleRates)
{
    EXPECT_DOUBLE_EQ(prylruntime::effectiveSampleRate(EmulationCadence::hardware, 32'768), 32'768.0);
    // Showing 60 frames a second instead of 16,777,216 / 280,896 speeds the sound up by the same
    // ratio, which takes 32,768 to exactly 32,917.5.
    EXPECT_DOUBLE_EQ(prylruntime::effectiveSampleRate(EmulationCadence::display60Hz, 32'768), 32'917.5);
    EXPECT_DOUBLE_EQ(prylruntime::effectiveSampleRate(EmulationCadence::display60Hz, 65'536), 65'835.0);
}

TEST(EmulationCadence, FramesPerSecond)
{
    EXPECT_DOUBLE_EQ(prylruntime::framesPerSecond(EmulationCadence::hardware), 59.72750056960583);
    EXPECT_DOUBLE_EQ(prylruntime::framesPerSecond(EmulationCadence::display60Hz), 60.0);
}

TEST(EmulationCadence, RawValuesRoundTrip)
{
    for (EmulationCadence cadence : prylruntime::allEmulationCadences)
        EXPECT_EQ(prylruntime::emulationCadenceFromRawValue(prylruntime::rawValue(cadence)), cadence);
    EXPECT_EQ(prylruntime::rawValue(EmulationCadence::display60Hz), "display60Hz");
    // An unknown name gives an empty optional, not a default cadence.
    EXPECT_FALSE(prylruntime::emulationCadenceFromRawValue("Hardware"));
}

} // namespace
