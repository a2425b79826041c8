#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace prylworld {

// The cartridge image as the renderer reads it. Addresses are GBA bus addresses (offset + 0x08000000).
struct WorldROM {
    static constexpr std::uint32_t base = 0x08000000;

    std::vector<std::uint8_t> bytes;

    // Nothing unless all `size` bytes lie inside the image.
    std::optional<std::vector<std::uint8_t>> read(std::uint32_t address, std::int64_t size) const;
};

// Little-endian readers that give 0 where the value would not lie wholly inside `bytes`.
std::uint16_t u16(std::span<const std::uint8_t> bytes, std::int64_t offset);
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::int64_t offset);
std::int64_t s16(std::span<const std::uint8_t> bytes, std::int64_t offset);

} // namespace prylworld
