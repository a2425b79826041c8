#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace prylfeatures {

// Little-endian values inside bytes already read; the caller keeps the offset inside the bytes.
inline std::uint16_t halfAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(halfAt(bytes, offset))
        | (static_cast<std::uint32_t>(halfAt(bytes, offset + 2)) << 16);
}

} // namespace prylfeatures
