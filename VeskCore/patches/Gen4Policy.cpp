/*
 * Keeps a process-wide list of cartridges keyed by SHA-1 and applies the matching row's guarded
 * patches to a loaded game. Applying hands the row lookup and three callbacks, for checking the
 * ROM, storing the value and writing the patches, to the shared cartridge policy routine. The
 * resulting record sits in the handle's gen4 slot, where the status call reads it back.
 */
#include "VeskCore/patches/Gen4Policy.hpp"
#include "VeskCore/VeskGen4Policy.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/PolicyApply.hpp"

#include <cstring>
#include <mutex>

namespace veskcore {

namespace {

// The hacks' patch blocks (Inclement Emerald, Crystal Advance Redux, Radical Red) are data taken from the
// cartridges themselves; until they are, those cartridges get no gen4 rows and apply refuses them.
std::mutex addedGen4RowsLock;
std::vector<Gen4PolicyRow> addedGen4Rows;

// The status call casts the slot's base pointer straight to this type without a check, so nothing
// else may be stored in that slot.
struct Gen4Policy : PolicyRecord {
    Gen4PolicyRow row;
    std::uint64_t generation = 0;
    std::uint64_t value = 0;
    GuardedPatchCount written;
    std::uint8_t installed = 0;
};

} // namespace

std::optional<Gen4PolicyRow> gen4PolicyRow(const RomDigest& romSHA1)
{
    std::scoped_lock lock(addedGen4RowsLock);
    for (const Gen4PolicyRow& row : addedGen4Rows) {
        if (row.romSHA1 == romSHA1) {
            // Returns a copy made under the lock, so a later push_back that reallocates the list
            // cannot invalidate it.
            return row;
        }
    }
    return std::nullopt;
}

void addGen4PolicyRow(const Gen4PolicyRow& row)
{
    std::scoped_lock lock(addedGen4RowsLock);
    // Duplicates are kept, but the lookup stops at the first match, so a second row with the same
    // digest is never returned.
    addedGen4Rows.push_back(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_apply_gen4_policy(VeskCore* handle, uint64_t generation, uint64_t value)
{
    if (!handle || value == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    return applyCartridgePolicy<Gen4Policy>(
        *handle, generation, handle->policies.gen4, gen4PolicyRow,
        [handle](const Gen4PolicyRow& row) {
            return guardedPatchesMatchRom(*handle, row.patches) ? VESK_RESULT_OK : VESK_RESULT_INVALID_STATE;
        },
        [value](Gen4Policy& policy) { policy.value = value; },
        [handle](Gen4Policy& policy) { return writeGuardedPatches(*handle, policy, policy.row.data); });
}

extern "C" VeskResult vesk_core_gen4_policy_status(const VeskCore* handle, VeskGen4PolicyStatus* record)
{
    if (!handle || !record) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Cleared first, so a handle with no policy still gets VESK_RESULT_OK, with only the
    // generation filled in.
    std::memset(record, 0, sizeof *record);
    record->generation = handle->packet.generation;
    const auto* policy = static_cast<const Gen4Policy*>(handle->policies.gen4.get());
    if (!policy) {
        return VESK_RESULT_OK;
    }
    record->value = policy->value;
    record->patched_bytes = policy->written.bytes;
    record->patches_applied = policy->written.patches;
    record->patch_count = static_cast<uint32_t>(policy->row.patches.size());
    record->row_id = policy->row.rowId;
    record->installed = policy->installed;
    std::memcpy(record->identifier, policy->row.identifier.data(), sizeof record->identifier);
    return VESK_RESULT_OK;
}
