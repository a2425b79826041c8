#pragma once

#include <cstdint>
#include <span>

namespace prylfeatures {

// Up to four bytes as a little-endian value.
inline std::uint32_t littleEndianValue(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte)
        value = value << 8 | *byte;
    return value;
}

} // namespace prylfeatures
