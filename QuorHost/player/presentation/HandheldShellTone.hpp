#pragma once

#include <optional>
#include <random>
#include <string>

namespace quorhost {

// The colour of the portrait handheld's shell (HSB), never brighter than a fixed relative luminance.
struct HandheldShellTone {
    static constexpr double luminanceLimit = 0.14;
    static constexpr double validityTolerance = 0.140000000001;

    double hue = 0;
    double saturation = 0;
    double brightness = 0;

    double relativeLuminance() const;
    bool isValid() const;
    HandheldShellTone limitingLuminance() const;

    static const HandheldShellTone& fallback();
    static HandheldShellTone random(
        const std::optional<HandheldShellTone>& previous, std::mt19937_64& generator);
    static HandheldShellTone restored(
        const std::optional<std::string>& paletteJson, const std::optional<long long>& legacyIndex);

    // {"brightness":…,"hue":…,"saturation":…}; nothing when the text is not such an object of numbers.
    std::string json() const;
    static std::optional<HandheldShellTone> fromJson(const std::string& text);

    bool operator==(const HandheldShellTone&) const = default;
};

} // namespace quorhost
