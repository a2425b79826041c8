#pragma once

#include "QuorHost/lobby/FollowerSpriteBook.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorhost::testing {

// A stand-in for a SoulSilver image, for tests that only need the store to hold one: the DS header fields the
// store identifies, and at 0x200 a tiny "texture archive" ("SHEETS", sheet count, species count, then sheet
// bytes) that the synthetic artwork reader below turns into a sprite book. Changing any archive byte changes
// the derived pack.
std::vector<std::uint8_t> syntheticSoulSilver(std::uint8_t sheets = 4, std::uint8_t species = 3);

// Derives the book from the synthetic archive; throws when the archive is missing or truncated. The legacy
// pack holds the first half of the sheet bytes.
FollowerSpriteBook readSyntheticFollowers(std::span<const std::uint8_t> image);

// A SoulSilver image in the real format, built here, that the app's artwork reader decodes: the DS header,
// file system and follower archive of the world renderer's tests. `largeMember` (297 to 862) draws that
// member at 64 pixels, so that two values give two images with different artwork; 0 draws none. Each image is
// built once per process; every call returns a copy.
std::vector<std::uint8_t> soulSilverImage(std::size_t largeMember = 0);

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& file);

} // namespace quorhost::testing
