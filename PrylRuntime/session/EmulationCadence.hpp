#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace prylruntime {

// The rate at which a session runs emulated frames: the console's own, or the display's 60 Hz.
enum class EmulationCadence { hardware, display60Hz };

// The console's clock of 2^24 Hz divided by 280,896 cycles a frame.
inline constexpr double hardwareFramesPerSecond = 16'777'216.0 / 280'896.0;

inline constexpr std::array<EmulationCadence, 2> allEmulationCadences { EmulationCadence::hardware,
    EmulationCadence::display60Hz };

std::string_view rawValue(EmulationCadence cadence);
std::optional<EmulationCadence> emulationCadenceFromRawValue(std::string_view raw);
double framesPerSecond(EmulationCadence cadence);

// The rate at which audio made at `sampleRate` Hz must play: at display60Hz the core runs faster than
// the console, so its sound does too. Computed as rate × 60 × 280,896 × 2^-24, in that order.
double effectiveSampleRate(EmulationCadence cadence, std::uint32_t sampleRate);

} // namespace prylruntime
