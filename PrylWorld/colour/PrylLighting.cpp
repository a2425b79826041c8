/*
 * Works out how one 16-colour palette was turned into another, and replays the result on further
 * palettes. identify runs each candidate map through mapped, then solves for a blend coefficient
 * and target; apply goes the same way forward, map first and blend second. blendTint and
 * applyingHardwareTint form a separate pair for blends without a map, in which each channel may
 * have its own coefficient. Both searches undo the arithmetic of blend, so a change to its
 * rounding must be carried into lowestTarget as well. Memo puts a cache in front of identify.
 */
#include "PrylWorld/colour/PrylLighting.hpp"

#include <algorithm>

namespace prylworld::PrylLighting {
namespace {

constexpr std::size_t paletteSize = 16;
// One entry for each 12-bit index that droughtColour builds, four bits per channel.
constexpr std::size_t droughtStageSize = 4096;
constexpr int channelMaximum = 31;

// C++ division rounds toward zero, so a negative quotient with a remainder is lowered by one: -7 /
// 4 gives -1, and the floor is -2. Blends toward a darker target depend on this.
int floorDivision(int numerator, int denominator)
{
    const int quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1 : quotient;
}

int ceilingDivision(int numerator, int denominator)
{
    return -floorDivision(-numerator, denominator);
}

int channel(const Channels& colour, int which)
{
    return which == 0 ? colour.r : which == 1 ? colour.g : colour.b;
}

Palette withoutBit15(Palette palette)
{
    for (auto& colour : palette)
        colour &= 0x7FFF;
    return palette;
}

Palette mappedChannels(const Palette& palette, const ColorMap& map)
{
    Palette result;
    result.reserve(palette.size());
    for (const auto colour : palette) {
        const Channels c = channels(colour);
        result.push_back(pack(map[c.r], map[c.g], map[c.b]));
    }
    return result;
}

std::uint16_t droughtColour(std::uint16_t colour, DroughtTable stage)
{
    // The lowest bit of each channel is dropped and the upper four bits are joined, red lowest and
    // blue highest. White, 0x7FFF, gives index 4095, so the index always lies within one stage.
    const int index = ((colour >> 1) & 0xF) | ((colour >> 6) & 0xF) << 4 | ((colour >> 11) & 0xF) << 8;
    return stage[static_cast<std::size_t>(index)] & 0x7FFF;
}

// A lightening that keeps red and blue below the game's fog ceiling.
int fogLightened(int value, int ceiling)
{
    // A channel moves three quarters of the way to its ceiling, and a value above the ceiling
    // comes down to it. With ceiling 28, 0 becomes 21 and 31 becomes 31 + floor(-9 / 4) = 28.
    return value + floorDivision(3 * (ceiling - value), 4);
}

// The order matters, because identify returns the first map that fits: the plain map comes before
// the contrast maps, and the fog map is the last resort.
std::vector<Transform::Map> candidateMaps(bool withDrought)
{
    std::vector<Transform::Map> maps { Transform::None {} };
    for (int number = 1; number <= colorMapCount; ++number)
        maps.emplace_back(Transform::Contrast { number });
    for (int number = 1; number <= colorMapCount; ++number)
        maps.emplace_back(Transform::DarkenedContrast { number });
    if (withDrought)
        for (int stage = 1; stage <= 6; ++stage)
            maps.emplace_back(Transform::Drought { stage });
    maps.emplace_back(Transform::FogLighten {});
    return maps;
}

// The lowest target of one channel that turns every mapped colour into its faded colour with
// coefficient k, if any target does.
std::optional<int> lowestTarget(const Palette& mapped, const Palette& faded, int which, int k)
{
    int lowest = 0;
    int highest = channelMaximum;
    for (std::size_t index = 0; index < paletteSize; ++index) {
        const int m = channel(channels(mapped[index]), which);
        const int difference = channel(channels(faded[index]), which) - m;
        // blend gives the faded value exactly when 16 * difference <= (target - m) * k <= 16 *
        // difference + 15, and these two lines solve that for the target. With m 10, faded value
        // 12 and k 8 the bounds are 14 and 15. Each entry narrows the range further; k must be at
        // least 1, as it divides.
        lowest = std::max(lowest, m + ceilingDivision(16 * difference, k));
        highest = std::min(highest, m + floorDivision(16 * difference + 15, k));
    }
    if (lowest > highest)
        return std::nullopt;
    return lowest;
}

struct Evidence {
    Channels base;
    Channels tinted;
};

// The middle one of the targets t (0-31) with tinted = blend(base, t, k) for every pair.
std::optional<int> chosenTarget(const std::vector<Evidence>& evidence, int which, int k)
{
    std::vector<int> candidates;
    for (int target = 0; target <= channelMaximum; ++target)
        if (std::all_of(evidence.begin(), evidence.end(), [&](const Evidence& pair) {
                return channel(pair.tinted, which) == blend(channel(pair.base, which), target, k);
            }))
            candidates.push_back(target);
    if (candidates.empty())
        return std::nullopt;
    // With an even count this is the upper of the two middle ones: of 14 and 15 it takes 15.
    return candidates[candidates.size() / 2];
}

// Coefficient 0 stands for a channel the tint leaves alone, whatever the target.
struct ChannelTint {
    int target = 0;
    int coefficient = 0;
};

std::optional<ChannelTint> channelTint(const std::vector<Evidence>& evidence, int which)
{
    const bool differs = std::any_of(evidence.begin(), evidence.end(),
        [&](const Evidence& pair) { return channel(pair.base, which) != channel(pair.tinted, which); });
    if (!differs)
        return ChannelTint {};
    // Halving is tested before the search because dark values also fit weaker blends. A lone pair
    // 1 to 0 fits target 0 with coefficient 1, which the loop below would return instead of 8.
    const bool halves = std::all_of(evidence.begin(), evidence.end(), [&](const Evidence& pair) {
        return channel(pair.tinted, which) == blend(channel(pair.base, which), 0, 8);
    });
    if (halves)
        return ChannelTint { 0, 8 };
    for (int k = 1; k <= 16; ++k)
        if (const auto target = chosenTarget(evidence, which, k))
            return ChannelTint { *target, k };
    return std::nullopt;
}

} // namespace

const Transform Transform::identity { Transform::None {}, 0, 0 };

BlendTint::BlendTint(int red, int green, int blue, int coefficient)
    : BlendTint(red, green, blue, coefficient, coefficient, coefficient)
{
}

// The names in parentheses are the parameters, which hide the fields of the same name, so the
// maximum does not depend on the order in which the fields are set.
BlendTint::BlendTint(
    int red, int green, int blue, int redCoefficient, int greenCoefficient, int blueCoefficient)
    : red(red)
    , green(green)
    , blue(blue)
    , coefficient(std::max({ redCoefficient, greenCoefficient, blueCoefficient }))
    , redCoefficient(redCoefficient)
    , greenCoefficient(greenCoefficient)
    , blueCoefficient(blueCoefficient)
{
}

Channels channels(std::uint16_t colour)
{
    return { colour & 0x1F, (colour >> 5) & 0x1F, (colour >> 10) & 0x1F };
}

std::uint16_t pack(int r, int g, int b)
{
    // Values out of range wrap instead of being clamped: 32 becomes 0. Results of blend need no
    // clamping, since with 5-bit inputs and a coefficient of 0 to 16 they stay between the value
    // and the target.
    return static_cast<std::uint16_t>((r & 0x1F) | (g & 0x1F) << 5 | (b & 0x1F) << 10);
}

int blend(int value, int toward, int by)
{
    // Rounding down makes a blend toward 0 with coefficient 8 an exact halving: 31 + floor(-248 /
    // 16) = 15.
    return value + floorDivision((toward - value) * by, 16);
}

std::uint16_t bgr555(std::uint32_t fromColour)
{
    // Red moves from the highest byte of the three to the lowest five bits. 0xFFFF8000 has
    // channels 255, 128 and 0, which become 31, 16 and 0.
    return pack(static_cast<int>((fromColour >> 19) & 0x1F), static_cast<int>((fromColour >> 11) & 0x1F),
        static_cast<int>((fromColour >> 3) & 0x1F));
}

ColorMaps buildColorMaps(bool darkened)
{
    ColorMaps maps {};
    for (int i = 0; i < 32; ++i) {
        // 16-bit brightness values (channel x 256), as the game computes them.
        const auto delta = static_cast<std::uint16_t>(darkened ? 16 * i : 0);
        auto brightness = static_cast<std::uint16_t>(256 * i);
        // The first three maps darken by a sixteenth of the input each when asked to, so 16
        // becomes 15, 14 and 13. Without darkening they leave every value as it is.
        for (int map = 0; map < 3; ++map) {
            brightness = static_cast<std::uint16_t>(brightness - delta);
            maps[map][i] = static_cast<std::uint8_t>(brightness / 256);
        }
        const std::uint16_t base = brightness;
        // 7936 is 31 * 256, so the 16 remaining maps climb evenly from the base to full
        // brightness. An undarkened 16 has base 4096 and step 240, and reaches 31 in the last map.
        const auto step = static_cast<std::uint16_t>((7936 - base) / 16);
        for (int map = 3; map < colorMapCount; ++map) {
            brightness = static_cast<std::uint16_t>(brightness + step);
            const auto above = static_cast<std::int16_t>(brightness - base);
            // Dark inputs keep only half of their rise after each step, so they level off about
            // one step above the base. An undarkened 0 has step 496 and never gets past output 1.
            if (i < 12 && above > 0)
                brightness = static_cast<std::uint16_t>(brightness - (above >> 1));
            maps[map][i] = std::min(static_cast<std::uint8_t>(brightness / 256), std::uint8_t { 31 });
        }
    }
    return maps;
}

const ColorMaps& contrastMaps()
{
    static const ColorMaps maps = buildColorMaps(false);
    return maps;
}

const ColorMaps& darkenedContrastMaps()
{
    static const ColorMaps maps = buildColorMaps(true);
    return maps;
}

std::optional<Palette> mapped(const Palette& palette, const Transform::Map& map, DroughtTable drought)
{
    // Clearing bit 15 first lets identify compare the result directly with the displayed palette,
    // whose bit 15 it clears too.
    const Palette colours = withoutBit15(palette);
    if (std::holds_alternative<Transform::None>(map))
        return colours;
    if (const auto* contrast = std::get_if<Transform::Contrast>(&map)) {
        if (contrast->number < 1 || contrast->number > colorMapCount)
            return std::nullopt;
        return mappedChannels(colours, contrastMaps()[contrast->number - 1]);
    }
    if (const auto* contrast = std::get_if<Transform::DarkenedContrast>(&map)) {
        if (contrast->number < 1 || contrast->number > colorMapCount)
            return std::nullopt;
        return mappedChannels(colours, darkenedContrastMaps()[contrast->number - 1]);
    }
    if (const auto* droughtMap = std::get_if<Transform::Drought>(&map)) {
        const int stage = droughtMap->stage;
        // Only the stages up to the requested one must be present, so a table of 8,192 colours
        // serves stages 1 and 2 and gives nothing for stage 3.
        if (stage < 1 || stage > 6 || drought.size() < static_cast<std::size_t>(stage) * droughtStageSize)
            return std::nullopt;
        const DroughtTable table = drought.subspan((stage - 1) * droughtStageSize, droughtStageSize);
        Palette result;
        for (const auto colour : colours)
            result.push_back(droughtColour(colour, table));
        return result;
    }
    // Only FogLighten is left here; a new alternative in Transform::Map needs its own branch
    // above, or it would be treated as fog.
    Palette result;
    for (const auto colour : colours) {
        const Channels c = channels(colour);
        result.push_back(pack(fogLightened(c.r, 28), fogLightened(c.g, 31), fogLightened(c.b, 28)));
    }
    return result;
}

std::optional<Transform> identify(const Palette& base, const Palette& faded, DroughtTable drought)
{
    if (base.size() != paletteSize || faded.size() != paletteSize)
        return std::nullopt;
    const Palette shown = withoutBit15(faded);
    for (const auto& map : candidateMaps(!drought.empty())) {
        const auto candidate = mapped(base, map, drought);
        if (!candidate)
            continue;
        // An exact match is settled before the search, which starts at coefficient 1 because
        // lowestTarget divides by it.
        if (*candidate == shown)
            return Transform { map, 0, 0 };
        // At coefficient 16 every colour equals the target, so a palette faded to one single
        // colour fits the plain map at the latest here, and the maps after it are never tried.
        for (int k = 1; k <= 16; ++k) {
            const auto red = lowestTarget(*candidate, shown, 0, k);
            const auto green = lowestTarget(*candidate, shown, 1, k);
            const auto blue = lowestTarget(*candidate, shown, 2, k);
            if (red && green && blue)
                return Transform { map, k, pack(*red, *green, *blue) };
        }
    }
    return std::nullopt;
}

std::optional<Palette> apply(const Transform& transform, const Palette& palette, DroughtTable drought)
{
    auto result = mapped(palette, transform.map, drought);
    if (!result || transform.coefficient == 0)
        return result;
    const Channels target = channels(transform.target);
    const int k = transform.coefficient;
    for (auto& colour : *result) {
        const Channels c = channels(colour);
        colour = pack(blend(c.r, target.r, k), blend(c.g, target.g, k), blend(c.b, target.b, k));
    }
    return result;
}

std::optional<BlendTint> blendTint(const Palette& from, const Palette& to)
{
    if (from.size() != paletteSize || to.size() != paletteSize || from == to)
        return std::nullopt;
    std::vector<Evidence> evidence;
    for (std::size_t index = 0; index < paletteSize; ++index) {
        if (from[index] != 0)
            evidence.push_back({ channels(from[index]), channels(to[index]) });
        else if (to[index] != 0)
            return std::nullopt; // colour 0 is never tinted
    }
    // One coefficient shared by all channels is preferred. It can fail when a channel is
    // untouched: no target keeps both 0 and 31 in place with a coefficient of 1 or more, so the
    // channels are then solved one by one.
    for (int k = 1; k <= 16; ++k) {
        const auto red = chosenTarget(evidence, 0, k);
        const auto green = chosenTarget(evidence, 1, k);
        const auto blue = chosenTarget(evidence, 2, k);
        if (red && green && blue)
            return BlendTint(*red, *green, *blue, k);
    }
    const auto red = channelTint(evidence, 0);
    const auto green = channelTint(evidence, 1);
    const auto blue = channelTint(evidence, 2);
    if (!red || !green || !blue)
        return std::nullopt;
    return BlendTint(
        red->target, green->target, blue->target, red->coefficient, green->coefficient, blue->coefficient);
}

Palette applyingHardwareTint(const std::optional<BlendTint>& tint, const Palette& palette)
{
    if (!tint)
        return palette;
    Palette result = palette;
    for (auto& colour : result) {
        if ((colour & 0x7FFF) == 0)
            continue;
        const Channels c = channels(colour);
        colour = pack(blend(c.r, tint->red, tint->redCoefficient),
            blend(c.g, tint->green, tint->greenCoefficient), blend(c.b, tint->blue, tint->blueCoefficient));
    }
    return result;
}

std::optional<Palette> liquidCrystalTint(const Palette& palette, std::uint8_t mode)
{
    if (mode == 0)
        return palette;
    if (mode > 4)
        return std::nullopt;
    const auto evenBits = [](int value) { return value & ~1; };
    const auto halved = [](int value) { return value >> 1; };
    Palette result;
    for (const auto colour : palette) {
        const Channels c = channels(colour);
        // Each channel is either halved or only loses its lowest bit. White becomes 30, 30, 15 in
        // mode 1, 30, 15, 15 in mode 2, 15, 15, 15 in mode 3 and 15, 15, 30 in mode 4.
        const int red = mode >= 3 ? halved(c.r) : evenBits(c.r);
        const int green = mode == 1 ? evenBits(c.g) : halved(c.g);
        const int blue = mode == 4 ? evenBits(c.b) : halved(c.b);
        result.push_back(pack(red, green, blue));
    }
    return result;
}

// A missing table is stored as an empty one, for which identify tries no drought maps. The table
// is not part of the cache key, so it must not change while results are held.
Memo::Memo(std::optional<std::vector<std::uint16_t>> drought)
    : drought_(std::move(drought).value_or(std::vector<std::uint16_t> {}))
{
}

std::optional<Transform> Memo::transform(const Palette& base, const Palette& faded)
{
    Palette key = base;
    key.insert(key.end(), faded.begin(), faded.end());
    if (const auto stored = found_.find(key); stored != found_.end())
        return stored->second;
    const auto result = identify(base, faded, drought_);
    // A full cache is emptied as a whole, so the 65th pair leaves one entry behind. This happens
    // only after a miss; hits never discard anything.
    if (found_.size() >= capacity)
        found_.clear();
    found_.emplace(std::move(key), result);
    return result;
}

} // namespace prylworld::PrylLighting
