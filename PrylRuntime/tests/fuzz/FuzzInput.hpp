#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// Splits one fuzz input into a source image and a patch: two bytes of source length (little-endian),
// the source, then the patch.
struct FuzzInput {
    std::span<const std::uint8_t> source;
    std::span<const std::uint8_t> patch;

    FuzzInput(const std::uint8_t* data, std::size_t size)
    {
        const std::span<const std::uint8_t> all(data, size);
        if (all.size() < 2)
            return;
        const std::size_t length = std::min<std::size_t>(all[0] | all[1] << 8, all.size() - 2);
        source = all.subspan(2, length);
        patch = all.subspan(2 + length);
    }
};
