#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace prylworld {

// The cartridge image as the renderer reads it, shared with the image's other readers rather than copied
// (a game is up to 32 MiB). Addresses are GBA bus addresses (offset + 0x08000000).
class WorldROM {
public:
    static constexpr std::uint32_t base = 0x08000000;

    explicit WorldROM(std::vector<std::uint8_t> bytes);
    explicit WorldROM(std::shared_ptr<const std::vector<std::uint8_t>> image);

    std::span<const std::uint8_t> bytes() const { return *m_image; }
    // The buffer itself, for readers that keep it.
    const std::shared_ptr<const std::vector<std::uint8_t>>& image() const { return m_image; }

    // Nothing unless all `size` bytes lie inside the image.
    std::optional<std::vector<std::uint8_t>> read(std::uint32_t address, std::int64_t size) const;

private:
    std::shared_ptr<const std::vector<std::uint8_t>> m_image;
};

// Little-endian readers that give 0 where the value would not lie wholly inside `bytes`.
std::uint16_t u16(std::span<const std::uint8_t> bytes, std::int64_t offset);
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::int64_t offset);
std::int64_t s16(std::span<const std::uint8_t> bytes, std::int64_t offset);

} // namespace prylworld
