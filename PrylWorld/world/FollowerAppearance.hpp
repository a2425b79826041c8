#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace prylworld {

// Which Pokémon follows a player: species 1 to 493, form 0 to 27. Ordered as the follower pack stores
// its records.
struct FollowerAppearance {
    std::uint16_t species = 1;
    std::uint8_t form = 0;
    bool shiny = false;
    bool female = false;

    // Nothing unless the species is 1 to 493 and the form 0 to 27.
    static std::optional<FollowerAppearance> make(
        std::int64_t species, std::int64_t form, bool shiny, bool female)
    {
        if (!inRange(species, form))
            return std::nullopt;
        return FollowerAppearance { static_cast<std::uint16_t>(species), static_cast<std::uint8_t>(form),
            shiny, female };
    }
    // Whether this one, built field by field, is one that make() gives.
    bool inRange() const { return inRange(species, form); }
    auto operator<=>(const FollowerAppearance&) const = default;

private:
    static bool inRange(std::int64_t species, std::int64_t form)
    {
        return species >= 1 && species <= 493 && form >= 0 && form <= 27;
    }
};

} // namespace prylworld
