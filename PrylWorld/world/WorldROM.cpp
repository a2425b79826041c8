/*
 * Gives bounds-checked access to a shared, immutable cartridge image. read takes a bus address and
 * copies the range out, while the integer readers take a plain offset into a byte span.
 */
#include "PrylWorld/world/WorldROM.hpp"

namespace prylworld {
namespace {

bool holds(std::span<const std::uint8_t> bytes, std::int64_t offset, std::int64_t size)
{
    // Taking the size from the length avoids an offset + size sum that could overflow. For a
    // 1-byte span and size 2 the limit is -1, so no offset passes.
    return offset >= 0 && offset <= static_cast<std::int64_t>(bytes.size()) - size;
}

} // namespace

WorldROM::WorldROM(std::vector<std::uint8_t> bytes)
    : m_image(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)))
{
}

WorldROM::WorldROM(std::shared_ptr<const std::vector<std::uint8_t>> image)
    : m_image(std::move(image))
{
}

std::optional<std::vector<std::uint8_t>> WorldROM::read(std::uint32_t address, std::int64_t size) const
{
    // The base check must come first: the subtraction is unsigned and would wrap for a lower
    // address.
    if (address < base || size <= 0 || !holds(bytes(), address - base, size))
        return std::nullopt;
    const auto first = bytes().begin() + (address - base);
    return std::vector<std::uint8_t>(first, first + size);
}

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::int64_t offset)
{
    if (!holds(bytes, offset, 2))
        return 0;
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t u32(std::span<const std::uint8_t> bytes, std::int64_t offset)
{
    if (!holds(bytes, offset, 4))
        return 0;
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8
        | static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::int64_t s16(std::span<const std::uint8_t> bytes, std::int64_t offset)
{
    // The cast restores the sign, so 0xFFFE reads as -2.
    return static_cast<std::int16_t>(u16(bytes, offset));
}

} // namespace prylworld
