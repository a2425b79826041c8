/*
 * Turns the case stored in each error into a fixed English sentence for what().
 */
#include "FollowerArtworkErrors.hpp"

namespace prylworld {

const char* FollowerPackError::what() const noexcept
{
    // The texts are string literals, so the returned pointer stays valid after the exception
    // object is gone.
    switch (m_case) {
    case Case::invalidPack:
        return "The follower pack is malformed.";
    case Case::excessiveSize:
        return "The follower pack is too large.";
    case Case::duplicateAppearance:
        return "The follower pack holds one appearance twice.";
    }
    // Reached only when m_case holds none of the listed values.
    return "The follower pack cannot be read.";
}

const char* SoulSilverImportError::what() const noexcept
{
    switch (m_case) {
    case Case::unsupportedROM:
        return "The image is not Pokémon SoulSilver (USA, revision 0).";
    case Case::invalidROM:
        return "The image's file system is damaged.";
    case Case::invalidArtwork:
        return "The image's follower artwork is not in the expected form.";
    case Case::excessiveSize:
        return "A part of the image exceeds its size limit.";
    }
    return "The image cannot be read.";
}

} // namespace prylworld
