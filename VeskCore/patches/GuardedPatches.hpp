#pragma once

#include "VeskCore/VeskCore.h"
#include "VeskCore/internal/Patches.hpp"
#include "VeskCore/internal/RomDigest.hpp"

#include <cstdint>
#include <optional>
#include <span>

struct VeskCore;

namespace veskcore {

// A span of the cartridge that a policy rewrites, proven by digests rather than by the bytes themselves:
// the SHA-1 of the bytes as loaded and of what replaces them (at `dataOffset` in the row's patch data).
struct GuardedPatch {
    std::uint32_t address = 0; // a bus address of the cartridge
    std::uint32_t length = 0;
    std::uint32_t dataOffset = 0;
    RomDigest original {};
    RomDigest replacement {};
};

// What a block of guarded patches did to the running cartridge.
struct GuardedPatchCount {
    std::uint32_t patches = 0;
    std::uint64_t bytes = 0;
};

// True when every span lies at 0x08000000 or above, inside the ROM as loaded, and hashes there to its
// original digest.
bool guardedPatchesMatchRom(const VeskCore& handle, std::span<const GuardedPatch> patches);

// Writes every replacement into the running cartridge after checking that each live span holds either its
// original or its replacement bytes, and proves each written span by its replacement digest. Every span is
// kept in `record` first (as the ROM holds it), so that releasing the record writes the ROM's bytes back
// over all of them. Nothing when a check fails; the caller then releases the record.
std::optional<GuardedPatchCount> applyGuardedPatches(VeskCore& handle, std::span<const GuardedPatch> patches,
    std::span<const std::uint8_t> data, PolicyRecord& record);

// The checks every policy apply makes first: 2 (invalid state) unless a cartridge is loaded, the emulator
// has not stopped and `generation` is the current one; else 0.
VeskResult policyApplyState(const VeskCore& handle, std::uint64_t generation);

// The loaded image's SHA-1: the one the load recorded, else hashed from the image now.
RomDigest loadedRomDigest(const VeskCore& handle);

} // namespace veskcore
