/*
 * Recolours palettes and tints names by hue, going from RGB to HSV and back. A palette is changed
 * in a copy, where a coloured entry takes the hue its caller's rule gives and keeps its alpha and,
 * up to rounding, its saturation and brightness. Hues are degrees, wrapped to one turn before they
 * reach rgb; the other components run from 0 to 1.
 */
#include "PrylWorld/colour/PrylColourBook.hpp"

#include <algorithm>
#include <cmath>

namespace prylworld::PrylColourBook {
namespace {

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325;
constexpr std::uint64_t fnvPrime = 0x100000001b3;

double normalisedDegrees(double degrees)
{
    // fmod keeps the sign of its input, so a negative remainder needs a full turn added: -30
    // becomes 330, and 750 becomes 30.
    const double reduced = std::fmod(degrees, 360.0);
    return reduced < 0 ? reduced + 360.0 : reduced;
}

std::uint32_t channelByte(double value)
{
    // The clamp keeps a slight overshoot from spilling into the next channel once the byte is
    // shifted.
    return static_cast<std::uint32_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// Rebuilds every entry from index 1 that is coloured enough (not transparent, not grey, not near black)
// with the hue that `newHue` gives for the entry's own hue.
template <typename NewHue>
std::vector<std::uint32_t> recolouredEntries(std::vector<std::uint32_t> palette, NewHue newHue)
{
    for (std::size_t index = 1; index < palette.size(); ++index) {
        const std::uint32_t colour = palette[index];
        if ((colour >> 24) == 0)
            continue;
        const HSV own
            = hsv(((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
        // Brightness is the strongest channel: 30 (0.118) is left alone, 31 (0.122) can be
        // recoloured.
        if (own.v == 0 || own.v <= 0.12 || own.s <= 0.15)
            continue;
        const RGB moved = rgb(newHue(own.h), own.s, own.v);
        palette[index] = (colour & 0xFF000000) | channelByte(moved.r) << 16 | channelByte(moved.g) << 8
            | channelByte(moved.b);
    }
    return palette;
}

} // namespace

double hue(std::string_view identifier, std::uint64_t salt)
{
    std::uint64_t hash = fnvOffsetBasis;
    for (const char byte : identifier) {
        // char may be signed; without the cast, bytes above 0x7F would flip the hash's upper bits
        // too.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= fnvPrime;
    }
    // The mask gives an index from 0 to 7, so only the salt's low three bits matter.
    return hues[(hash ^ salt) & 7];
}

std::vector<std::uint32_t> recoloured(const std::vector<std::uint32_t>& palette, AssignedHue hue)
{
    if (!std::isfinite(hue.degrees) || palette.size() < 2)
        return palette;
    const double assigned = normalisedDegrees(hue.degrees);
    // Ignores the entry's own hue, so recoloured entries differ only in saturation, brightness and
    // alpha.
    return recolouredEntries(palette, [assigned](double) { return assigned; });
}

std::vector<std::uint32_t> recoloured(const std::vector<std::uint32_t>& palette, HueShift shift)
{
    if (!std::isfinite(shift.degrees) || palette.size() < 2)
        return palette;
    // Keeps the hues' distances from one another: 350 shifted by 40 lands on 30.
    return recolouredEntries(palette, [shift](double own) { return normalisedDegrees(own + shift.degrees); });
}

std::uint32_t nameColour(double assignedHue)
{
    if (!std::isfinite(assignedHue))
        return 0xFFFFFFFF;
    const RGB colour = rgb(normalisedDegrees(assignedHue), 0.45, 1.0);
    // Drops the fraction, where channelByte rounds: at hue 0, green is 0.55 * 255 = 140.25 and
    // becomes 140.
    const auto truncated = [](double channel) { return static_cast<std::uint32_t>(channel * 255.0); };
    return 0xFF000000 | truncated(colour.r) << 16 | truncated(colour.g) << 8 | truncated(colour.b);
}

RGB rgb(double h, double s, double v)
{
    const double c = s * v;
    // The middle channel, between the strongest (c) and the weakest (0) before m lifts all three.
    // For h = 90, s = v = 1, x is 1 - |1.5 - 1| = 0.5, giving (0.5, 1, 0).
    const double x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1));
    RGB prime;
    if (h < 60)
        prime = { c, x, 0 };
    else if (h < 120)
        prime = { x, c, 0 };
    else if (h < 180)
        prime = { 0, c, x };
    else if (h < 240)
        prime = { 0, x, c };
    else if (h < 300)
        prime = { x, 0, c };
    else
        prime = { c, 0, x };
    const double m = v - c;
    return { prime.r + m, prime.g + m, prime.b + m };
}

HSV hsv(double r, double g, double b)
{
    const double v = std::max({ r, g, b });
    const double delta = v - std::min({ r, g, b });
    // Black would otherwise divide 0 by 0.
    const double s = v == 0 ? 0 : delta / v;
    double h = 0;
    if (delta != 0) {
        if (v == r)
            h = 60 * std::fmod((g - b) / delta, 6.0);
        else if (v == g)
            h = 60 * ((b - r) / delta + 2);
        else
            h = 60 * ((r - g) / delta + 4);
        // Only the red case can be negative: (1, 0, 0.5) gives -30, which becomes 330.
        if (h < 0)
            h += 360;
    }
    return { h, s, v };
}

} // namespace prylworld::PrylColourBook
