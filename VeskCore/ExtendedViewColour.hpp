// Colour arithmetic of the extended view in the renderer's pixel format: red in bits 0-7, green in 8-15,
// blue in 16-23, bits 24-31 zero.
#pragma once

#include <cstdint>

namespace veskcore {

// Applies `mix` to red, green and blue; the result has bits 24-31 clear.
template <typename Mix> uint32_t perChannel(uint32_t colour, Mix mix)
{
    const auto channel
        = [&](int shift) { return static_cast<uint32_t>(mix((colour >> shift) & 0xFF)) << shift; };
    return channel(0) | channel(8) | channel(16);
}

// The hardware's brightness effect by EVY (at most 16): blend mode 2 brightens, 3 darkens, any other mode
// leaves the colour as it is.
inline uint32_t brightnessEffect(uint32_t colour, unsigned blendMode, unsigned evy)
{
    if (blendMode == 2) {
        return perChannel(colour, [&](uint32_t c) { return c + (255 - c) * evy / 16; });
    }
    if (blendMode == 3) {
        return perChannel(colour, [&](uint32_t c) { return c - c * evy / 16; });
    }
    return colour & 0x00FFFFFF;
}

} // namespace veskcore
