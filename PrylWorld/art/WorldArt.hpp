#pragma once

#include "PrylWorld/art/PrylSpriteBook.hpp"
#include "PrylWorld/art/PrylSpriteSheet.hpp"

#include <optional>
#include <variant>

namespace prylworld {

// The player art a cartridge's renderer draws with: one sheet that every player shares, or a book with a
// look per character and state.
struct WorldArt {
    std::variant<PrylSpriteSheet, PrylSpriteBook> value;

    // A book when the game draws each character; else the shared sheet of the (gender 0, no region)
    // character when all characters share a palette; else nothing.
    static std::optional<WorldArt> load(
        const WorldROM& rom, const WorldConfiguration::PlayerArt& configuration);

    const PrylSpriteSheet* shared() const { return std::get_if<PrylSpriteSheet>(&value); }
    const PrylSpriteBook* eachCharacter() const { return std::get_if<PrylSpriteBook>(&value); }
};

} // namespace prylworld
