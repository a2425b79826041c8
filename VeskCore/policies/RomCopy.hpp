#pragma once

#include "VeskCore/internal/Handle.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace veskcore {

// The bytes of the ROM as loaded at a bus address of the cartridge; none when the span leaves it.
inline std::optional<std::span<const std::uint8_t>> romSpan(
    const VeskCore& handle, std::uint32_t address, std::uint64_t length)
{
    if (address < romBase || address - romBase > handle.rom_size
        || length > handle.rom_size - (address - romBase)) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(handle.rom + (address - romBase), static_cast<std::size_t>(length));
}

inline std::optional<std::uint32_t> romWord(const VeskCore& handle, std::uint32_t address)
{
    const std::optional<std::span<const std::uint8_t>> bytes = romSpan(handle, address, 4);
    if (!bytes) {
        return std::nullopt;
    }
    std::uint32_t word = 0;
    std::memcpy(&word, bytes->data(), sizeof word);
    return word;
}

} // namespace veskcore
