#pragma once

#include "VeskCore/VeskCore.h"
#include "VeskCore/internal/CheatHook.hpp"
#include "VeskCore/internal/RomDigest.hpp"

#include <cstdint>
#include <memory>
#include <span>

struct VeskCore;

namespace veskcore {

struct PolicyRecord;

// One site of the running cartridge that a policy rewrites: the bytes the ROM holds there as loaded and
// what replaces them.
struct CartridgePatchRow {
    std::uint32_t address = 0; // a bus address of the cartridge
    std::span<const std::uint8_t> expected;
    std::span<const std::uint8_t> replacement;
};

// Writes every row into the running cartridge and records the original bytes in `record`, so that
// releasing the record restores them. A row whose ROM bytes are not the expected ones, or whose live
// bytes are neither those nor the replacement, refuses all rows (2) with nothing written; a write that
// does not read back reverts what was written (2).
VeskResult applyCartridgePatches(
    VeskCore& handle, std::span<const CartridgePatchRow> rows, PolicyRecord& record);

// Hooks the instruction at `address` (Thumb) as the set `name`: 2 when another set hooks the instruction
// already, 3 when the cheat device cannot make the set. The hook is kept in `record`.
VeskResult installHook(VeskCore& handle, PolicyRecord& record, const char* name, std::uint32_t address,
    CheatHook::Step step, void* context);

} // namespace veskcore
