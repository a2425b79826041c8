/*
 * Picks, checks, stores and restores a shell colour given as hue, saturation and brightness,
 * keeping it dark enough by its relative luminance. New, legacy and fallback tones pass through
 * limitingLuminance, which lowers only the brightness; a stored palette is instead accepted or
 * refused as it stands by isValid.
 */
#include "QuorHost/player/presentation/HandheldShellTone.hpp"

#include "Platform/JsonReading.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

namespace quorhost {

namespace {

constexpr std::array<double, 6> legacyHues { 0.75, 0.48, 0.61, 0.94, 0.35, 0.10 };
constexpr double legacySaturation = 0.63;
constexpr double legacyBrightness = 0.72;
constexpr int bisectionSteps = 32;

// Undoes the sRGB transfer curve for one channel, because luminance weights apply to linear light:
// 0.5 becomes about 0.214.
double linearised(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

// Converts to RGB by hue sector, then weights the linear channels. Hue 0.75, saturation 0.63 and
// brightness 0.72 give h 4.5, c 0.4536, x 0.2268 and m 0.2664, so red is 0.4932, green 0.2664 and
// blue 0.72.
double HandheldShellTone::relativeLuminance() const
{
    const double h = hue * 6;
    const double c = saturation * brightness;
    const double hMod2 = h - 2 * std::trunc(h / 2);
    const double x = c * (1 - std::abs(hMod2 - 1));
    const double m = brightness - c;
    double r = 0, g = 0, b = 0;
    if (h < 1) {
        r = c, g = x;
    } else if (h < 2) {
        r = x, g = c;
    } else if (h < 3) {
        g = c, b = x;
    } else if (h < 4) {
        g = x, b = c;
    } else if (h < 5) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    return 0.2126 * linearised(r + m) + 0.7152 * linearised(g + m) + 0.0722 * linearised(b + m);
}

bool HandheldShellTone::isValid() const
{
    return std::isfinite(hue) && hue >= 0 && hue < 1 && std::isfinite(saturation) && saturation >= 0.5
        && saturation <= 0.78 && std::isfinite(brightness) && brightness > 0 && brightness <= 0.83
        && relativeLuminance() <= validityTolerance;
}

HandheldShellTone HandheldShellTone::limitingLuminance() const
{
    if (relativeLuminance() <= luminanceLimit)
        return *this;
    double low = 0;
    double high = brightness;
    // Luminance grows with brightness, so halving the interval closes in on the limit. The low end
    // starts at black and moves only to values within the limit, which is why it is returned
    // rather than the last midpoint.
    for (int step = 0; step < bisectionSteps; ++step) {
        const double mid = (low + high) / 2;
        if (HandheldShellTone { hue, saturation, mid }.relativeLuminance() <= luminanceLimit)
            low = mid;
        else
            high = mid;
    }
    return { hue, saturation, low };
}

const HandheldShellTone& HandheldShellTone::fallback()
{
    static const HandheldShellTone tone = HandheldShellTone { 0.75, 0.63, 0.72 }.limitingLuminance();
    return tone;
}

HandheldShellTone HandheldShellTone::random(
    const std::optional<HandheldShellTone>& previous, std::mt19937_64& generator)
{
    double hue;
    // A step of 0.12 to 0.88 round the hue circle keeps the new hue at least 0.12 from the
    // previous one in either direction. From 0.95, a step of 0.30 gives 1.25, which wraps to 0.25.
    if (previous && previous->isValid()) {
        const double step
            = std::uniform_real_distribution<double>(0.12, std::nextafter(0.88, 1.0))(generator);
        const double sum = previous->hue + step;
        hue = sum - std::floor(sum);
    } else {
        hue = std::uniform_real_distribution<double>(0, 1)(generator);
    }
    // The distribution excludes its upper bound, so nextafter makes 0.78 itself reachable; the
    // later min holds the result to the range isValid accepts.
    const double saturation
        = std::uniform_real_distribution<double>(0.5, std::nextafter(0.78, 1.0))(generator);
    const double brightness
        = std::uniform_real_distribution<double>(0.62, std::nextafter(0.83, 1.0))(generator);
    return HandheldShellTone { hue, std::min(saturation, 0.78), std::min(brightness, 0.83) }
        .limitingLuminance();
}

HandheldShellTone HandheldShellTone::restored(
    const std::optional<std::string>& paletteJson, const std::optional<long long>& legacyIndex)
{
    // A palette that does not parse to a valid tone falls through to the legacy index, and an
    // index outside 0 to 5 to the fallback. Index 4 gives hue 0.35.
    if (paletteJson)
        if (auto tone = fromJson(*paletteJson); tone && tone->isValid())
            return *tone;
    if (legacyIndex && *legacyIndex >= 0 && *legacyIndex <= 5)
        return HandheldShellTone { legacyHues[static_cast<std::size_t>(*legacyIndex)], legacySaturation,
            legacyBrightness }
            .limitingLuminance();
    return fallback();
}

std::string HandheldShellTone::json() const
{
    return nlohmann::json {
        { "hue", hue }, { "saturation", saturation }, { "brightness", brightness }
    }.dump();
}

std::optional<HandheldShellTone> HandheldShellTone::fromJson(const std::string& text)
{
    const nlohmann::json value = platform::parseJson(text);
    if (!value.is_object())
        return std::nullopt;
    // Integers pass as numbers too; ranges are not checked here, so callers need isValid.
    for (const char* key : { "hue", "saturation", "brightness" })
        if (!value.contains(key) || !value.at(key).is_number())
            return std::nullopt;
    return HandheldShellTone { value.at("hue").get<double>(), value.at("saturation").get<double>(),
        value.at("brightness").get<double>() };
}

} // namespace quorhost
