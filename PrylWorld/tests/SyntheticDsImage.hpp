#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylworld::testing {

// Byte offsets inside a synthetic follower texture file, for tests that damage one field.
struct SyntheticTextureOffsets {
    static constexpr std::size_t section = 20;
    static constexpr std::size_t textureInformation = section + 60;
    static constexpr std::size_t textureCount = textureInformation + 1;
    static constexpr std::size_t textureParameters(std::size_t index)
    {
        return textureInformation + 48 + 8 * index;
    }
    static constexpr std::size_t textureName(std::size_t index)
    {
        return textureInformation + 112 + 16 * index;
    }
    static constexpr std::size_t paletteInformation = textureInformation + 240;
    static constexpr std::size_t textureData = paletteInformation + 64;
};

// A texture file of 8 textures of `size` (32 or 64) pixels and a normal and shiny palette; `seed` varies
// every pixel and colour.
std::vector<std::uint8_t> syntheticFollowerTexture(int size, std::uint8_t seed);
// The file-texture frame `index` as the reader must decode it, one palette index per pixel.
std::vector<std::uint8_t> syntheticTexturePixels(int size, std::uint8_t seed, int index);
std::uint16_t syntheticPaletteColour(std::uint8_t seed, int palette, int colour);

// The 863 members of the follower archive: small placeholders before member 297, then textures (member m
// has seed m, and 64 pixels where `largeMember` says so).
std::vector<std::vector<std::uint8_t>> syntheticFollowerMembers(std::size_t largeMember = 0);
std::vector<std::uint8_t> syntheticNarc(const std::vector<std::vector<std::uint8_t>>& members);

struct SyntheticEntry {
    std::string name;
    std::optional<std::uint16_t> directory; // the directory's index; nothing for a file
};
struct SyntheticDirectory {
    std::uint16_t firstFile = 0;
    std::vector<SyntheticEntry> entries;
};
// The image's tree: "x" at the root, and "a/0/8" holding files "0" and "1" (file id 2).
std::vector<SyntheticDirectory> soulSilverDirectories();
std::vector<std::uint8_t> syntheticNameTable(const std::vector<SyntheticDirectory>& directories);

struct SyntheticDsImage {
    std::vector<std::uint8_t> bytes;
    std::size_t allocationTable = 0;
    std::size_t archive = 0;
};
// A DS image header of Pokémon SoulSilver (USA, revision 0), the name table, an allocation table whose
// files before `archiveFileId` hold 4 bytes, and the archive as file `archiveFileId`.
SyntheticDsImage syntheticSoulSilverImage(const std::vector<std::uint8_t>& archive,
    const std::vector<std::uint8_t>& nameTable, std::uint16_t archiveFileId = 2);

void putU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

} // namespace prylworld::testing
