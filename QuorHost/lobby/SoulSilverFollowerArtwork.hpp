#pragma once

#include "QuorHost/lobby/FollowerSpriteBook.hpp"

namespace quorhost {

// The app's follower artwork loader: the world renderer's SoulSilver reader, measured for the store of
// the image. Throws the reader's errors for an image it cannot read.
FollowerSpriteBook readSoulSilverFollowerArtwork(std::span<const std::uint8_t> romData);

} // namespace quorhost
