/*
 * Interpolates linearly between neighbouring stereo frames, moving through the input by the input
 * rate over the output rate for each output frame. process() treats the held frame and the new
 * input as one run, then keeps the last frame and the leftover position for the next call. reset()
 * drops both, so the next input starts a fresh stream.
 */
#include "Platform/AudioResampler.hpp"

#include <stdexcept>

namespace platform {

AudioResampler::AudioResampler(double inputRate, double outputRate)
    : m_inputRate(inputRate)
    , m_outputRate(outputRate)
    , m_step(inputRate / outputRate)
{
    // Written as a negated test so that NaN is refused too.
    if (!(inputRate > 0) || !(outputRate > 0))
        throw std::invalid_argument("Audio rates must be positive.");
}

void AudioResampler::reset()
{
    m_position = 0;
    m_hasHeld = false;
}

void AudioResampler::process(std::span<const float> input, std::vector<float>& output)
{
    const std::size_t frames = input.size() / 2;
    if (frames == 0)
        return;
    // Frame k of the virtual stream: k == 0 is the held frame (or the first input frame when none is
    // held), k >= 1 are the input frames after it.
    const std::size_t offset = m_hasHeld ? 1 : 0;
    const std::size_t available = frames + offset;
    auto left = [&](std::size_t k) { return k < offset ? m_heldLeft : input[2 * (k - offset)]; };
    auto right = [&](std::size_t k) { return k < offset ? m_heldRight : input[2 * (k - offset) + 1]; };

    // Interpolation also reads frame index + 1, so a position on the last frame waits for the next
    // call.
    while (m_position + 1 < static_cast<double>(available)) {
        const auto index = static_cast<std::size_t>(m_position);
        const float fraction = static_cast<float>(m_position - static_cast<double>(index));
        output.push_back(left(index) + (left(index + 1) - left(index)) * fraction);
        output.push_back(right(index) + (right(index + 1) - right(index)) * fraction);
        m_position += m_step;
    }
    m_heldLeft = input[2 * (frames - 1)];
    m_heldRight = input[2 * (frames - 1) + 1];
    m_hasHeld = true;
    // Makes the held frame the new origin: for a first input of 2 frames at step 0.5, outputs fall
    // at 0 and 0.5, and the leftover 1.0 becomes 0.
    m_position -= static_cast<double>(available - 1);
}

} // namespace platform
