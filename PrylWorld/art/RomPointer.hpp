#pragma once

#include <cstdint>

namespace prylworld {

// A cartridge pointer as the art tables hold them: a bus address from 0x08000000 up to 0x0A000000
// (its top seven bits 0000100). Whether it lies inside the image is left to the read.
constexpr bool isRomPointer(std::uint32_t value)
{
    return (value >> 25) == 0b0000100;
}

} // namespace prylworld
