/*
 * Undoes installed policies by removing their hooks and putting overwritten cartridge bytes back.
 * The clear functions hand one record to a shared helper that does nothing for an empty pointer,
 * so they can be repeated; some policies also keep a phase or state that outlives the record.
 * Undoing goes through the handle's core, so it has to happen while that core exists. A ROM span
 * check and the step that makes the ROM digest available are here too.
 */
#include "VeskCore/internal/Patches.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/internal/RomDigest.hpp"

#include "Platform/Digest.hpp"

namespace veskcore {

namespace {

void releaseRecord(VeskCore& handle, std::unique_ptr<PolicyRecord>& record)
{
    if (record) {
        // Destroying the record alone would remove its hooks but leave its cartridge bytes
        // overwritten, so release comes first. Being virtual, it also undoes what an extended
        // record adds.
        record->release(handle);
        record.reset();
    }
}

// A policy without a record keeps its state, so one that is off or failed does not turn into a
// detached one.
void detach(VeskCore& handle, AttachedPolicy& policy)
{
    if (policy.record) {
        releaseRecord(handle, policy.record);
        policy.state = attachmentDetached;
    }
}

} // namespace

void PolicyRecord::release(VeskCore& handle)
{
    // Hooks go first because removing one writes an instruction back. Where a hook and a patch
    // overlap, the original bytes must be the last ones written.
    hooks.clear();
    for (const PatchedBytes& patch : cartridgeBytes) {
        for (std::size_t i = 0; i < patch.original.size(); ++i) {
            const auto address = static_cast<std::uint32_t>(patch.address + i);
            if (handle.core->rawRead8(handle.core, address, -1) != patch.original[i]) {
                handle.core->rawWrite8(handle.core, address, -1, patch.original[i]);
            }
        }
    }
    cartridgeBytes.clear();
}

void clear_battle_hook(VeskCore& handle, unsigned slot)
{
    ControlSlot& control = handle.policies.battleControls.at(slot);
    releaseRecord(handle, control.hook);
}

void redux_level_cap_clear(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.levelCap);
}
void radical_red_block_clear(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.radicalRed);
}
void legendary_policy_clear(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.legendary);
}
void gen4_policy_clear(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.gen4);
}
void difficulty_policy_clear(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.difficulty);
}
void migration_obedience_clear(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.migrationObedience);
}
void dex_policy_clear(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.dex);
}
void clock_policy_clear(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.clock);
}
void clear_wild_hook(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.nextWild.hook);
}
void clear_admin_cheats(VeskCore& handle)
{
    releaseRecord(handle, handle.policies.operatorCheats);
}
void trainer_switch_free(VeskCore& handle)
{
    releaseRecord(handle, handle.trainer_strategy);
}
void regional_detach(VeskCore& handle)
{
    detach(handle, handle.policies.regional);
}
void lc_warp_detach(VeskCore& handle)
{
    detach(handle, handle.policies.lcWarp);
}

void redux_warp_retire(VeskCore& handle)
{
    detach(handle, handle.policies.reduxWarp);
}

// Only the armed phase is ended, so a completed or cancelled identity keeps its result and a
// second call changes nothing.
void end_trainer_identity(VeskCore& handle)
{
    TrainerIdentity& identity = handle.policies.trainerIdentity;
    if (identity.phase == identityArmed) {
        releaseRecord(handle, identity.hook);
        identity.phase = identityFailed;
    }
}

void cancel_trainer_identity(VeskCore& handle)
{
    TrainerIdentity& identity = handle.policies.trainerIdentity;
    if (identity.phase == identityArmed) {
        releaseRecord(handle, identity.hook);
        identity.phase = identity.writtenBytes ? identityFailed : identityCancelled;
    }
}

void clear_battle_controls(VeskCore& handle)
{
    for (unsigned slot = 0; slot < handle.policies.battleControls.size(); ++slot) {
        clear_battle_hook(handle, slot);
        handle.policies.battleControls[slot].phase = controlCancelled;
    }
}

// The battle controls and the trainer strategy record are not covered here; they have functions of
// their own. The next wild encounter ends as cancelled even when none was pending.
void clear_policies(VeskCore& handle)
{
    redux_level_cap_clear(handle);
    radical_red_block_clear(handle);
    legendary_policy_clear(handle);
    gen4_policy_clear(handle);
    difficulty_policy_clear(handle);
    migration_obedience_clear(handle);
    dex_policy_clear(handle);
    clock_policy_clear(handle);
    clear_wild_hook(handle);
    handle.policies.nextWild.phase = controlCancelled;
    clear_admin_cheats(handle);
    cancel_trainer_identity(handle);
    regional_detach(handle);
    lc_warp_detach(handle);
    redux_warp_retire(handle);
}

bool regional_hash(
    const VeskCore& handle, std::uint32_t address, std::uint32_t length, const RomDigest& digest)
{
    // Subtracting instead of adding keeps the check from wrapping. In a ROM of 0x1000000 bytes,
    // address 0x08FFFFF0 leaves 16 bytes: a length of 16 passes and 17 is refused.
    if (address < romBase || address - romBase > handle.rom_size
        || length > handle.rom_size - (address - romBase)) {
        return false;
    }
    return platform::sha1({ handle.rom + (address - romBase), length }) == digest;
}

// The lasting effect is the digest in the handle, so code that looks something up by it has to run
// after this.
bool apply_kanto_encounter_policy(VeskCore& handle)
{
    // The digest keys every per-cartridge table; a loader that holds it already has handed it over. Only
    // FireRed 1.0 has encounter rows to patch, and this build carries none of them, so every cartridge
    // passes untouched.
    if (!handle.rom_sha1_valid) {
        handle.rom_sha1 = platform::sha1({ handle.rom, static_cast<std::size_t>(handle.rom_size) });
        handle.rom_sha1_valid = 1;
    }
    return true;
}

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_clear_battle_admin(VeskCore* handle, uint32_t kind, uint64_t token)
{
    // The kind is checked before it serves as a slot, so at() cannot throw out of this C function.
    // A token from another generation is refused.
    if (!handle || !handle->loaded || kind >= handle->policies.battleControls.size()
        || token != handle->packet.generation) {
        return VESK_RESULT_INVALID_STATE;
    }
    ControlSlot& control = handle->policies.battleControls[kind];
    clear_battle_hook(*handle, kind);
    // A consumed control keeps its phase here, unlike in clear_battle_controls, which marks every
    // slot as cancelled.
    if (control.phase != controlConsumed) {
        control.phase = controlCancelled;
    }
    return VESK_RESULT_OK;
}
