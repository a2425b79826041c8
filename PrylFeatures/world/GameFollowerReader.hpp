#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/WorldRAMReader.hpp"
#include "PrylWorld/world/FollowerAppearance.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace prylfeatures {

// Which Pokémon follows the player: the first of the party, keyed by national number, form, shininess
// and gender. The game's species-to-national table and gender ratios are copied from the image once; a
// frame costs a few small reads and one party record. An immutable value.
class GameFollowerReader {
public:
    // Without an image the internal numbers 0 to 251 stand for themselves.
    GameFollowerReader(const GameProfile& profile, std::optional<std::span<const std::uint8_t>> romData);

    std::optional<prylworld::FollowerAppearance> read(const WorldRAMReader& reader) const;
    std::optional<prylworld::FollowerAppearance> read(const prylcore::MemorySnapshot& memory) const;

    const std::vector<std::int64_t>& nationalSpecies() const { return m_nationalSpecies; }
    const std::optional<std::vector<std::uint8_t>>& genderRatios() const { return m_genderRatios; }

private:
    // Whether the player stands idle on a map whose party is the player's own.
    bool idleOnOwnMap(const WorldRAMReader& reader) const;

    GameProfile m_profile;
    std::vector<std::int64_t> m_nationalSpecies;
    std::optional<std::vector<std::uint8_t>> m_genderRatios;
    bool m_enabled = false;
    std::set<GameProfile::MapKey> m_borrowedMaps;
};

} // namespace prylfeatures
