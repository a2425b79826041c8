/*
 * Loads either a book or one shared sheet as the configuration asks, and returns nothing when the
 * chosen one fails, without trying the other.
 */
#include "PrylWorld/art/WorldArt.hpp"

namespace prylworld {

std::optional<WorldArt> WorldArt::load(
    const WorldROM& rom, const WorldConfiguration::PlayerArt& configuration)
{
    if (configuration.drawsEachCharacter) {
        auto book = PrylSpriteBook::load(rom, configuration);
        return book ? std::optional(WorldArt { std::move(*book) }) : std::nullopt;
    }
    // A single sheet carries a single palette, so it can serve everyone only when the characters'
    // palettes agree.
    if (!configuration.charactersSharePalette())
        return std::nullopt;
    const auto character = configuration.characters.find({ .gender = 0, .region = std::nullopt });
    if (character == configuration.characters.end())
        return std::nullopt;
    auto sheet = PrylSpriteSheet::load(rom, configuration, character->second);
    return sheet ? std::optional(WorldArt { std::move(*sheet) }) : std::nullopt;
}

} // namespace prylworld
