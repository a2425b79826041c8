#pragma once

#include <optional>
#include <string>

namespace quorhost {

// Where the following Pokémon of the players are drawn for one cartridge.
struct FollowerPresentation {
    // The world overlay draws followers behind the avatars.
    bool overlayFollowers = false;
    // The player's own presence publishes its follower.
    bool presenceFollower = false;
    bool operator==(const FollowerPresentation&) const = default;
};

// Whether the cartridge of `romID` (none: no cartridge) draws its own following Pokémon: Radical Red and
// Crystal Advance Redux do.
bool drawsNativePokemonFollower(const std::optional<std::string>& romID);

// Radical Red always draws followers in the overlay and publishes its own; Redux publishes its own but draws
// none in the overlay; every other game follows the user's switch.
FollowerPresentation followerPresentation(const std::optional<std::string>& romID, bool followPokemonEnabled);

} // namespace quorhost
