/*
 * Resamples a stereo sine in uneven pieces and compares the result with the same sine made
 * directly at the output rate, so lost frames, clicks at piece boundaries and a shifted pitch all
 * show. The helper puts the tone on the left channel and its negation on the right. Constructing
 * with a zero or NaN rate must throw.
 */
#include "Platform/AudioResampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

std::vector<float> tone(double frequency, double rate, std::size_t frames)
{
    std::vector<float> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
        samples.push_back(value);
        samples.push_back(-value);
    }
    return samples;
}

struct Conversion {
    double inputRate;
    double outputRate;
};

class AudioResamplerConversions : public testing::TestWithParam<Conversion> { };

// A tone resampled in uneven pieces has the output's length and stays the same tone at the new rate.
TEST_P(AudioResamplerConversions, KeepsTheToneAcrossBufferBoundaries)
{
    const auto [inputRate, outputRate] = GetParam();
    const double frequency = 440;
    const std::vector<float> input = tone(frequency, inputRate, 20'000);
    platform::AudioResampler resampler(inputRate, outputRate);
    std::vector<float> output;
    std::size_t start = 0;
    // The first five pieces take 3,058 of the 20,000 frames; the last is cut down to the 16,942
    // that remain.
    for (std::size_t piece : { 1, 7, 1000, 2047, 3, 100'000 }) {
        const std::size_t end = std::min(input.size() / 2, start + piece);
        resampler.process(std::span(input).subspan(2 * start, 2 * (end - start)), output);
        start = end;
    }
    // For 32,768 to 48,000 this is 29,296.875 frames, hence a tolerance instead of an exact count.
    const double expectedFrames = 20'000 * outputRate / inputRate;
    EXPECT_NEAR(static_cast<double>(output.size() / 2), expectedFrames, 2.0);
    const std::vector<float> reference = tone(frequency, outputRate, output.size() / 2);
    for (std::size_t i = 0; i < output.size(); i += 2) {
        ASSERT_NEAR(output[i], reference[i], 0.02) << "frame " << i / 2;
        ASSERT_FLOAT_EQ(output[i + 1], -output[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioResamplerConversions,
    testing::Values(Conversion { 32'768, 48'000 }, Conversion { 32'917.5, 44'100 },
        Conversion { 65'536, 48'000 }, Conversion { 48'000, 48'000 }));

TEST(AudioResampler, RefusesRatesThatAreNotPositive)
{
    EXPECT_THROW(platform::AudioResampler(0, 48'000), std::invalid_argument);
    // NaN compares false with everything, so a check written as "rate <= 0" would let it through.
    EXPECT_THROW(platform::AudioResampler(32'768, std::nan("")), std::invalid_argument);
}

} // namespace
