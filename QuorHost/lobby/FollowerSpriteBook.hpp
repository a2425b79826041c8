#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quorhost {

// The follower artwork derived from a SoulSilver image, as far as the store of that image needs it: its
// pack serialisation (only hashed and measured), its sheet and species counts, and the pack of the
// species below 387 that an earlier derivation kept.
struct FollowerSpriteBook {
    std::size_t sheetCount = 0;
    std::size_t speciesCount = 0;
    std::vector<std::uint8_t> packData;
    std::vector<std::uint8_t> legacyGenerationThreePackData;
};

// Reads the image's file system and the texture archive of the following Pokémon; throws on anything it
// cannot read. The world overlay renderer provides it.
using FollowerArtworkLoader = std::function<FollowerSpriteBook(std::span<const std::uint8_t> romData)>;

} // namespace quorhost
