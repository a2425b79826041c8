/*
 * Replaces byte ranges of the ROM, each guarded by SHA-1 digests of its content before and after
 * the change. Matching compares the ranges with their original digests; applying saves the
 * cartridge bytes, checks the live memory, writes through the core and hashes again.
 */
#include "VeskCore/patches/GuardedPatches.hpp"
#include "VeskCore/internal/Handle.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace veskcore {

namespace {

// Compares by subtraction so that no sum can wrap. With a ROM of 0x1000 bytes, a patch at offset
// 0xFF0 has 0x10 bytes left, so length 0x20 is refused.
bool insideRom(const VeskCore& handle, const GuardedPatch& patch)
{
    return patch.address >= romBase && patch.address - romBase <= handle.rom_size
        && patch.length <= handle.rom_size - (patch.address - romBase);
}

// Reads through the core instead of handle.rom, so it hashes what the game would see, including
// bytes already patched. The caller's scratch buffer is reused between patches.
RomDigest liveDigest(const VeskCore& handle, const GuardedPatch& patch, std::vector<std::uint8_t>& scratch)
{
    scratch.resize(patch.length);
    for (std::uint32_t i = 0; i < patch.length; ++i) {
        scratch[i] = static_cast<std::uint8_t>(handle.core->rawRead8(handle.core, patch.address + i, -1));
    }
    return platform::sha1(scratch);
}

} // namespace

bool guardedPatchesMatchRom(const VeskCore& handle, std::span<const GuardedPatch> patches)
{
    return std::ranges::all_of(patches, [&](const GuardedPatch& patch) {
        return insideRom(handle, patch) && regional_hash(handle, patch.address, patch.length, patch.original);
    });
}

std::optional<GuardedPatchCount> applyGuardedPatches(VeskCore& handle, std::span<const GuardedPatch> patches,
    std::span<const std::uint8_t> data, PolicyRecord& record)
{
    // Saved before any check or write, so the record has the cartridge bytes even when this
    // returns nothing.
    for (const GuardedPatch& patch : patches) {
        if (insideRom(handle, patch)) {
            const std::uint8_t* original = handle.rom + (patch.address - romBase);
            record.cartridgeBytes.push_back({ patch.address, { original, original + patch.length } });
        }
    }
    std::vector<std::uint8_t> scratch;
    // Every patch is checked before the first write, so a refusal in this loop leaves the memory
    // untouched.
    for (const GuardedPatch& patch : patches) {
        if (!insideRom(handle, patch) || patch.dataOffset > data.size()
            || patch.length > data.size() - patch.dataOffset) {
            return std::nullopt;
        }
        const RomDigest live = liveDigest(handle, patch, scratch);
        // A range that already holds the replacement also passes, which lets the same patches be
        // applied twice.
        if (live != patch.original && live != patch.replacement) {
            return std::nullopt;
        }
    }
    GuardedPatchCount count;
    for (const GuardedPatch& patch : patches) {
        for (std::uint32_t i = 0; i < patch.length; ++i) {
            handle.core->rawWrite8(
                handle.core, patch.address + i, -1, static_cast<std::int8_t>(data[patch.dataOffset + i]));
        }
        // Failing here comes after writes: this patch and the earlier ones stay in memory.
        if (liveDigest(handle, patch, scratch) != patch.replacement) {
            return std::nullopt;
        }
        ++count.patches;
        count.bytes += patch.length;
    }
    return count;
}

VeskResult policyApplyState(const VeskCore& handle, std::uint64_t generation)
{
    if (!handle.loaded || handle.crashed || generation != handle.packet.generation) {
        return VESK_RESULT_INVALID_STATE;
    }
    return VESK_RESULT_OK;
}

RomDigest loadedRomDigest(const VeskCore& handle)
{
    return handle.rom_sha1_valid ? handle.rom_sha1
                                 : platform::sha1({ handle.rom, static_cast<std::size_t>(handle.rom_size) });
}

} // namespace veskcore
