/*
 * Converts a cadence to and from its stored name and gives the frame rate and audio playback rate
 * that go with it.
 */
#include "PrylRuntime/session/EmulationCadence.hpp"

namespace prylruntime {

std::string_view rawValue(EmulationCadence cadence)
{
    return cadence == EmulationCadence::hardware ? "hardware" : "display60Hz";
}

std::optional<EmulationCadence> emulationCadenceFromRawValue(std::string_view raw)
{
    for (EmulationCadence cadence : allEmulationCadences) {
        if (rawValue(cadence) == raw)
            return cadence;
    }
    return std::nullopt;
}

double framesPerSecond(EmulationCadence cadence)
{
    return cadence == EmulationCadence::hardware ? hardwareFramesPerSecond : 60.0;
}

double effectiveSampleRate(EmulationCadence cadence, std::uint32_t sampleRate)
{
    if (cadence == EmulationCadence::hardware)
        return static_cast<double>(sampleRate);
    // For example, 32,768 Hz becomes 32,768 × 60 × 280,896 / 2^24 = 32,917.5 Hz, about 0.46%
    // faster.
    return static_cast<double>(sampleRate) * 60.0 * 280'896.0 * (1.0 / 16'777'216.0);
}

} // namespace prylruntime
