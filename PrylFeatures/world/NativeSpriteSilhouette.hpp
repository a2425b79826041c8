#pragma once

#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace prylfeatures {

// The exact pixels one of the game's own sprites covers in its current animation frame, rebuilt from the
// sprite's record and the frame image its animation shows rather than from video memory, so a sprite the
// game hid or moved off the screen can be outlined too. Pure; every failure is "no result".
namespace NativeSpriteSilhouette {

// The coverage of the sprite's pieces of one hardware priority (0 frontmost).
struct Layer {
    // Width x height bytes, row by row from the frame box's top-left corner: 0 transparent, otherwise 1
    // or, when asked for, the pixel's palette index.
    std::vector<std::uint8_t> coverage;
    std::int64_t priority = 0;

    bool operator==(const Layer&) const = default;
};

// The handheld's object size (width, height) of a shape (square, wide, tall) and size 0 to 3; nothing for
// shape 3 or a size out of range.
std::optional<std::pair<std::int64_t, std::int64_t>> objectSize(std::int64_t shape, std::int64_t size);

// The layers of the sprite record at `address`, by ascending priority, drawn into a frame box of
// `width` x `height`. Graphics in the cartridge area come from `rom` when it is given, otherwise from the
// snapshot's copy of the cartridge.
std::optional<std::vector<Layer>> decode(const prylcore::MemorySnapshot& memory,
    std::optional<std::span<const std::uint8_t>> rom, std::uint32_t address, std::int64_t width,
    std::int64_t height, bool paletteIndices, bool allowInvisible);

} // namespace NativeSpriteSilhouette

} // namespace prylfeatures
