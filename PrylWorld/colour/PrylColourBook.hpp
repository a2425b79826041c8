#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Gives every other player a colour of their own: a hue chosen from the player's id and the session's
// salt, sprite palettes moved to that hue, and the matching name-tag colour. Palettes here are display
// colours 0xAARRGGBB; entry 0 is the sprite's transparent slot and is never changed.
namespace prylworld::PrylColourBook {

inline constexpr std::array<double, 8> hues { 200, 320, 30, 265, 160, 0, 230, 290 };

struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RGB&) const = default;
};

// h in degrees 0 to 360, s and v 0 to 1.
struct HSV {
    double h = 0;
    double s = 0;
    double v = 0;
    bool operator==(const HSV&) const = default;
};

// The two ways of recolouring a palette: every coloured entry moved to one hue, or every entry's own hue
// turned by an angle.
struct AssignedHue {
    double degrees = 0;
};
struct HueShift {
    double degrees = 0;
};

// One hue of `hues` per identifier; the salt is fixed for a render session, so a player keeps one colour
// while it lasts.
double hue(std::string_view identifier, std::uint64_t salt);

std::vector<std::uint32_t> recoloured(const std::vector<std::uint32_t>& palette, AssignedHue hue);
std::vector<std::uint32_t> recoloured(const std::vector<std::uint32_t>& palette, HueShift shift);

// Opaque; white for a hue that is not finite.
std::uint32_t nameColour(double assignedHue);

RGB rgb(double h, double s, double v);
HSV hsv(double r, double g, double b);

} // namespace prylworld::PrylColourBook
