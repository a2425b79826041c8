/*
 * Answers address questions about save blocks and sprites from the constants in a profile, without
 * reading emulated memory.
 */
#include "PrylFeatures/profiles/GameProfileLayouts.hpp"

#include "PrylFeatures/profiles/Overloaded.hpp"

#include <stdexcept>

namespace prylfeatures::profile {

std::optional<Address> BlockLocation::pointer() const
{
    return std::visit(
        Overloaded {
            [](const RandomisedPointer& location) -> std::optional<Address> { return location.pointer; },
            [](const ConstantPointer& location) -> std::optional<Address> { return location.pointer; },
            [](const Fixed&) -> std::optional<Address> { return std::nullopt; },
        },
        value);
}

// For a randomised block this is the lowest place it can occupy, not where it is now.
Address BlockLocation::block() const
{
    return std::visit([](const auto& location) { return location.block; }, value);
}

bool BlockLocation::canBe(Address at) const
{
    if (const auto* randomised = std::get_if<RandomisedPointer>(&value)) {
        if (at < randomised->block)
            return false;
        // The sum is taken in 64 bits so it cannot wrap. With block 0x1000 and slack 0x80, 0x1000
        // and 0x1080 pass, 0x1002 and 0x1084 do not.
        return at % 4 == 0 && std::uint64_t { at } <= std::uint64_t { randomised->block } + randomised->slack;
    }
    return at == block();
}

Address WorldLayout::spriteByte(std::int64_t spriteId, std::uint32_t field) const
{
    // Sprite 3, field 5 lies 3 × 68 + 5 = 209 bytes in.
    if (spriteId < 0 || spriteId > std::int64_t { 0xFFFFFFFF } / spriteStride)
        throw std::logic_error("A sprite id outside the sprite array was passed to a sprite getter.");
    return addressPlus(sprites, static_cast<std::uint64_t>(spriteId * spriteStride) + field);
}

} // namespace prylfeatures::profile
