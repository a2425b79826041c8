#pragma once

#include <concepts>
#include <cstdint>
#include <span>

namespace prylfeatures {

// A RAM byte that must hold given bits: it holds when the byte at `address` masked with `mask` equals
// `value`.
struct RAMByteCheck {
    std::uint32_t address = 0;
    std::uint8_t mask = 0;
    std::uint8_t value = 0;

    constexpr bool holds(std::uint8_t byte) const { return (byte & mask) == value; }
    bool operator==(const RAMByteCheck&) const = default;
};

// True when every check holds; `readByte(address)` reads one byte of memory and may throw.
template <std::invocable<std::uint32_t> ReadByte>
bool allHold(std::span<const RAMByteCheck> checks, ReadByte&& readByte)
{
    for (const auto& check : checks) {
        if (!check.holds(static_cast<std::uint8_t>(readByte(check.address))))
            return false;
    }
    return true;
}

} // namespace prylfeatures
