#pragma once

#include "PrylWorld/art/PrylSpriteSheet.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace prylworld {

// One sheet per look (each player character and each of its riding, surfing and diving states), for
// games whose characters differ in palette or shape.
struct PrylSpriteBook {
    struct Look {
        PrylSpriteSheet sheet;
        // Absent for the plain walking look.
        std::optional<PrylSpriteSheet::StateKind> kind;
        std::int64_t gender = 0;
    };

    static constexpr std::size_t droughtColourCount = 24'576;

    // Keyed by object graphics id.
    std::map<std::int64_t, Look> looks;
    // The graphics id of each gender's walking look.
    std::map<std::int64_t, std::int64_t> walking;
    // The surfing mount facing south, north and west, 32 x 32 each.
    std::optional<std::array<std::vector<std::uint8_t>, 3>> surfBlob;
    // Six stages of 4,096 colours, for the lighting's drought transform.
    std::optional<std::vector<std::uint16_t>> drought;
    // The distinct base palettes of all looks, in loading order.
    std::vector<std::array<std::uint16_t, 16>> basePalettes;

    std::size_t sheetCount() const { return looks.size(); }
    std::size_t characterCount() const { return walking.size(); }

    // Nothing when a character's walking sheet cannot be loaded; a state that cannot is left out.
    static std::optional<PrylSpriteBook> load(
        const WorldROM& memory, const WorldConfiguration::PlayerArt& art);

    const Look* look(std::int64_t graphicsId) const;
    // The avatar's own look when known, else the gender's walking look, else gender 0's.
    const Look* look(std::optional<std::int64_t> avatar, std::int64_t gender) const;

    // Vertical offsets in pixels over the game's frame counter: surfing bobs up, diving down.
    static int surfBob(std::uint32_t frame);
    static int diveBob(std::uint32_t frame);
};

} // namespace prylworld
