#pragma once

#include <span>
#include <vector>

namespace platform {

// Converts interleaved stereo float frames from one rate to another by linear interpolation. It keeps
// the last input frame and the fractional position between calls, so a stream cut into buffers
// resamples as one piece.
class AudioResampler {
public:
    AudioResampler(double inputRate, double outputRate);

    // Appends the output frames that `input` completes to `output`.
    void process(std::span<const float> interleavedInput, std::vector<float>& interleavedOutput);
    void reset();

    double inputRate() const { return m_inputRate; }
    double outputRate() const { return m_outputRate; }

private:
    double m_inputRate;
    double m_outputRate;
    double m_step;
    // Position of the next output frame, in input frames, relative to the held frame.
    double m_position = 0;
    float m_heldLeft = 0;
    float m_heldRight = 0;
    bool m_hasHeld = false;
};

} // namespace platform
