#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace prylfeatures {

struct ProgressDigests {
    std::string story;
    std::string progress;
};

// The story digest (story flags without the unwatched ones) and the progress digest (place, belongings,
// story flags, options, Pokédex, party and PC storage), with the game's key removed from what it keeps
// encoded. Throws FireRedAutoSaveError.unsafeWorld when the storage has not moved with block 1, and the
// snapshot's read errors.
ProgressDigests progressDigests(const GameProfile& profile, const prylcore::MemorySnapshot& memory,
    std::uint32_t block1, std::uint32_t block2);

// A save block's address: the word at its pointer, or its fixed address; none when the location would not
// hold the block there. Throws the snapshot's read errors.
std::optional<std::uint32_t> resolvedBlock(
    const prylcore::MemorySnapshot& memory, const profile::BlockLocation& location);

} // namespace prylfeatures
