#pragma once

#include "PrylRuntime/library/PatchFormats.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

    // The UPS or BPS patch with its source and patch checksums made to match, so that mutated inputs
    // reach the parser of the patch body instead of stopping at the checksums.
    std::vector<std::uint8_t> sealedPatch() const
    {
        std::vector<std::uint8_t> sealed(patch.begin(), patch.end());
        if (sealed.size() < 16)
            return sealed;
        auto put = [&](std::size_t at, std::uint32_t value) {
            for (std::size_t i = 0; i < 4; ++i)
                sealed[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        put(sealed.size() - 12, prylruntime::CRC32::checksum(source));
        put(sealed.size() - 4, prylruntime::CRC32::checksum(std::span(sealed).first(sealed.size() - 4)));
        return sealed;
    }
};
