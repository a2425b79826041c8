/*
 * Collects the characters' base palettes in a set to count distinct ones; an empty map gives true,
 * and state palettes are not compared.
 */
#include "PrylWorld/world/WorldConfiguration.hpp"

namespace prylworld {

bool WorldConfiguration::PlayerArt::charactersSharePalette() const
{
    std::set<std::uint32_t> palettes;
    for (const auto& [key, character] : characters)
        palettes.insert(character.basePalette);
    return palettes.size() < 2;
}

} // namespace prylworld
