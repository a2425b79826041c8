/*
 * Copies what the world renderer's reader finds in a SoulSilver image into the app's own plain
 * struct, so callers need no renderer type.
 */
#include "SoulSilverFollowerArtwork.hpp"

#include "PrylWorld/follower/FollowerSpriteBook.hpp"

namespace quorhost {

FollowerSpriteBook readSoulSilverFollowerArtwork(std::span<const std::uint8_t> romData)
{
    const auto book = prylworld::FollowerSpriteBook::loadSoulSilver(romData);
    FollowerSpriteBook artwork;
    artwork.sheetCount = book.sheetCount();
    artwork.speciesCount = book.speciesCount();
    artwork.packData = book.packData();
    // A book without this pack yields an empty vector, so absent and empty look alike to callers.
    artwork.legacyGenerationThreePackData
        = book.legacyGenerationThreePackData().value_or(std::vector<std::uint8_t> {});
    return artwork;
}

} // namespace quorhost
