#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

// Makes drawn avatars and followers lit like the game's own sprites: finds which of the game's palette
// transforms turned a known palette into what the game shows, and applies the same transform to other
// palettes. Palettes here are game colours (BGR555: red bits 0-4, green 5-9, blue 10-14); every colour
// built here has bit 15 clear.
//
// A drought colour table holds 6 stages of 4,096 colours. Functions take it as a span; an empty span is
// no table at all (every drought stage needs at least 4,096 entries, so both mean the same).
namespace prylworld::PrylLighting {

using Palette = std::vector<std::uint16_t>;
using DroughtTable = std::span<const std::uint16_t>;

inline constexpr int colorMapCount = 19;

// One output channel value 0-31 per input channel value 0-31.
using ColorMap = std::array<std::uint8_t, 32>;
using ColorMaps = std::array<ColorMap, colorMapCount>;

// A blend of each channel toward a target, in sixteenths 0-16.
struct BlendTint {
    int red = 0;
    int green = 0;
    int blue = 0;
    int coefficient = 0;
    int redCoefficient = 0;
    int greenCoefficient = 0;
    int blueCoefficient = 0;

    BlendTint(int red, int green, int blue, int coefficient);
    // `coefficient` becomes the largest of the three.
    BlendTint(int red, int green, int blue, int redCoefficient, int greenCoefficient, int blueCoefficient);
    bool operator==(const BlendTint&) const = default;
};

struct Transform {
    struct None {
        auto operator<=>(const None&) const = default;
    };
    // Map numbers 1-19.
    struct Contrast {
        int number = 0;
        auto operator<=>(const Contrast&) const = default;
    };
    struct DarkenedContrast {
        int number = 0;
        auto operator<=>(const DarkenedContrast&) const = default;
    };
    // Stages 1-6.
    struct Drought {
        int stage = 0;
        auto operator<=>(const Drought&) const = default;
    };
    struct FogLighten {
        auto operator<=>(const FogLighten&) const = default;
    };
    using Map = std::variant<None, Contrast, DarkenedContrast, Drought, FogLighten>;

    Map map;
    int coefficient = 0;
    std::uint16_t target = 0;

    static const Transform identity;
    auto operator<=>(const Transform&) const = default;
};

struct Channels {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Channels&) const = default;
};

Channels channels(std::uint16_t colour);
// Each channel masked to 5 bits.
std::uint16_t pack(int r, int g, int b);
// value + floor((target - value) * k / 16).
int blend(int value, int toward, int by);
// The top five bits of each 8-bit channel of 0xAARRGGBB.
std::uint16_t bgr555(std::uint32_t fromColour);

// The per-channel blend that turns the game's unfaded palette into the displayed one, if one does.
std::optional<BlendTint> blendTint(const Palette& from, const Palette& to);
// Colours whose low 15 bits are 0 stay as they are.
Palette applyingHardwareTint(const std::optional<BlendTint>& tint, const Palette& palette);

// The first transform (in the game's order of candidates, smallest coefficient first) that turns `base`
// into `faded`; nothing unless both hold 16 colours and one fits.
std::optional<Transform> identify(const Palette& base, const Palette& faded, DroughtTable drought);
// Nothing when the transform's map cannot be applied (bad map number, missing drought stage).
std::optional<Palette> apply(const Transform& transform, const Palette& palette, DroughtTable drought);
// The game's own tint modes 0-4; nothing for another mode.
std::optional<Palette> liquidCrystalTint(const Palette& palette, std::uint8_t mode);

// Built once, on first use.
const ColorMaps& contrastMaps();
const ColorMaps& darkenedContrastMaps();
ColorMaps buildColorMaps(bool darkened);
std::optional<Palette> mapped(const Palette& palette, const Transform::Map& map, DroughtTable drought);

// Identification is costly (up to 46 candidates x 16 coefficients), so each renderer keeps the results
// of the palette pairs it has seen, failures included.
class Memo {
public:
    explicit Memo(std::optional<std::vector<std::uint16_t>> drought);

    std::optional<Transform> transform(const Palette& base, const Palette& faded);

    // The cached results by base palette followed by faded palette.
    const std::map<Palette, std::optional<Transform>>& found() const { return found_; }

private:
    static constexpr std::size_t capacity = 64;

    std::vector<std::uint16_t> drought_;
    std::map<Palette, std::optional<Transform>> found_;
};

} // namespace prylworld::PrylLighting
