/*
 * Builds digest-guarded patch blocks from a cartridge image and gives byte-by-byte access to the
 * running cartridge. A block's digests come from the image passed in, before and after each
 * replacement, while the two live helpers go through the core's raw reads and writes.
 */
#pragma once

// Digest-guarded patches over spans of the test cartridge, for the policies that write such blocks.

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/GuardedPatches.hpp"

#include "Platform/Digest.hpp"

#include <span>
#include <vector>

namespace veskcore::testing {

struct GuardedSpan {
    std::uint32_t address;
    std::vector<std::uint8_t> replacement;
};

struct GuardedBlock {
    std::vector<GuardedPatch> patches;
    std::vector<std::uint8_t> data;
};

// The block that writes `spans` over `rom`, with digests taken from the image itself.
inline GuardedBlock guardedBlockOf(
    const std::vector<std::uint8_t>& rom, const std::vector<GuardedSpan>& spans)
{
    GuardedBlock block;
    for (const GuardedSpan& span : spans) {
        const auto length = static_cast<std::uint32_t>(span.replacement.size());
        const std::size_t offset = span.address - romBase;
        // The data offset is taken before this span's bytes are appended, so spans of 4 and 2
        // bytes get offsets 0 and 4, in the order given.
        block.patches.push_back({ span.address, length, static_cast<std::uint32_t>(block.data.size()),
            platform::sha1(std::span(rom).subspan(offset, length)), platform::sha1(span.replacement) });
        block.data.insert(block.data.end(), span.replacement.begin(), span.replacement.end());
    }
    return block;
}

inline std::vector<std::uint8_t> liveCartridgeBytes(
    VeskCore* handle, std::uint32_t address, std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The raw read sees patches in the running cartridge, which vesk_core_read_memory does not
        // show.
        bytes[i] = static_cast<std::uint8_t>(
            handle->core->rawRead8(handle->core, static_cast<std::uint32_t>(address + i), -1));
    }
    return bytes;
}

inline void writeLiveCartridge(VeskCore* handle, std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        handle->core->rawWrite8(
            handle->core, static_cast<std::uint32_t>(address + i), -1, static_cast<std::int8_t>(bytes[i]));
    }
}

} // namespace veskcore::testing
