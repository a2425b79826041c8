/*
 * Changes how a running game treats its Pokédex through two hooks and an optional patch of its
 * text loop. One hook forces r0 to 1 unless the caller lies in an exempt range; the other adds
 * shared seen and caught flags to the tables in the game's memory. vesk_core_apply_dex_policy must
 * come first, since vesk_core_set_shared_dex needs an installed policy of the same generation and
 * value. The shared flags wait in the policy until the merge hook fires, and the counters kept
 * along the way are read through the status call.
 */
#include "VeskCore/patches/DexPolicy.hpp"
#include "VeskCore/VeskDexPolicy.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CartridgePatch.hpp"
#include "VeskCore/patches/PolicyApply.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace veskcore {

namespace {

constexpr std::uint32_t fastTextLimit = 512;

CartridgeRows<DexRow> dexRows;

using DexFlags = std::array<std::uint8_t, dexFlagsSize>;

// The hooks receive a pointer to this record, so it has to stay at one address while they are
// installed.
struct DexPolicy : PolicyRecord {
    VeskCore* handle = nullptr;
    DexRow row;
    std::uint64_t generation = 0;
    std::uint64_t value = 0;
    std::uint64_t nationalForced = 0;
    std::uint64_t nationalLeftAlone = 0;
    std::uint64_t merges = 0;
    std::uint64_t mergedBits = 0;
    DexFlags sharedSeen {};
    DexFlags sharedCaught {};
    // Numbers seen or caught, since a caught one counts as seen.
    std::uint32_t seenTotal = 0;
    std::uint32_t caughtTotal = 0;
    std::uint8_t installed = 0;
    std::uint8_t sharedSet = 0;
};

DexPolicy* dexPolicy(const VeskCore& handle)
{
    return static_cast<DexPolicy*>(handle.policies.dex.get());
}

// `dex_live`: the policy the hook belongs to, installed under the current generation.
DexPolicy* dex_live(void* context)
{
    auto* policy = static_cast<DexPolicy*>(context);
    const VeskCore& handle = *policy->handle;
    // A hook that fires for a policy since replaced, not yet installed or from another generation
    // gets null and does nothing.
    if (dexPolicy(handle) != policy || !policy->installed || policy->generation != handle.packet.generation) {
        return nullptr;
    }
    return policy;
}

void dex_national_refresh(CheatHook&, void* context)
{
    DexPolicy* policy = dex_live(context);
    if (!policy) {
        return;
    }
    ARMCore& cpu = *static_cast<ARMCore*>(policy->handle->core->cpu);
    // The word on top of the game's stack is taken as the return address, which tells who asked.
    std::uint32_t caller = 0;
    if (vesk_core_read_memory(policy->handle, static_cast<std::uint32_t>(cpu.gprs[ARM_SP]), &caller, 4)
        != VESK_RESULT_OK) {
        return;
    }
    // Bit 0 marks Thumb code in a return address and is not part of the location.
    caller &= ~1u;
    // A range left at its default runs from 0 to 0 and matches nothing, as no address is below 0.
    const bool exempt = std::ranges::any_of(policy->row.exempt,
        [caller](const auto& range) { return caller >= range.first && caller < range.second; });
    if (exempt) {
        ++policy->nationalLeftAlone;
    } else if (cpu.gprs[0] != 1) {
        cpu.gprs[0] = 1;
        ++policy->nationalForced;
    }
}

// Adds the bits of `shared` that `game` lacks; the number of bits added.
std::uint32_t addFlags(DexFlags& game, const DexFlags& shared)
{
    std::uint32_t added = 0;
    for (std::size_t i = 0; i < game.size(); ++i) {
        // Bits are added and never cleared: game 0010 with shared 0110 is missing 0100, so one bit
        // is counted and the byte becomes 0110.
        const auto missing = static_cast<std::uint8_t>(shared[i] & ~game[i]);
        added += static_cast<std::uint32_t>(std::popcount(missing));
        game[i] = static_cast<std::uint8_t>(game[i] | missing);
    }
    return added;
}

void dex_merge_refresh(CheatHook&, void* context)
{
    DexPolicy* policy = dex_live(context);
    if (!policy || !policy->sharedSet) {
        return;
    }
    VeskCore& handle = *policy->handle;
    const DexRow& row = policy->row;
    // Without a save block pointer the base stays 0. Otherwise the pointer is read afresh each
    // time and must lie between the start of EWRAM and 0x02038000 before anything is read through
    // it.
    std::uint32_t base = 0;
    if (row.saveBlockPointer != 0
        && (vesk_core_read_memory(&handle, row.saveBlockPointer, &base, 4) != VESK_RESULT_OK
            || base < ewramBase || base > 0x02038000)) {
        return;
    }
    // Both tables are read before either is written, so a failed read changes nothing.
    DexFlags seen {};
    DexFlags caught {};
    if (vesk_core_read_memory(&handle, base + row.seen, seen.data(), seen.size()) != VESK_RESULT_OK
        || vesk_core_read_memory(&handle, base + row.caught, caught.data(), caught.size())
            != VESK_RESULT_OK) {
        return;
    }
    DexFlags seenShared {};
    DexFlags caughtShared {};
    for (std::size_t i = 0; i < seenShared.size(); ++i) {
        // A caught number is also merged as seen. The row's unmergedCaught bits are held back from
        // the caught table alone, so those numbers still become seen.
        seenShared[i] = static_cast<std::uint8_t>(policy->sharedSeen[i] | policy->sharedCaught[i]);
        const std::uint8_t unmerged = row.unmergedCaught ? (*row.unmergedCaught)[i] : 0;
        caughtShared[i] = static_cast<std::uint8_t>(policy->sharedCaught[i] & ~unmerged);
    }
    const std::uint32_t seenAdded = addFlags(seen, seenShared);
    const std::uint32_t caughtAdded = addFlags(caught, caughtShared);
    if (seenAdded) {
        vesk_core_write_memory(&handle, base + row.seen, seen.data(), seen.size());
    }
    if (caughtAdded) {
        vesk_core_write_memory(&handle, base + row.caught, caught.data(), caught.size());
    }
    if (seenAdded + caughtAdded > 0) {
        ++policy->merges;
        policy->mergedBits += seenAdded + caughtAdded;
    }
}

// `fast_text_apply`: the replacement text loop, its bytes proven against the profile's digests.
bool fast_text_apply(VeskCore& handle, DexPolicy& policy)
{
    if (!policy.row.fastText) {
        return true;
    }
    const FastTextProfile& profile = *policy.row.fastText;
    for (const GuardedPatch& patch : profile.patches) {
        // The offset is compared with the data size before the subtraction, which would wrap
        // around for an offset past the end. With 100 data bytes, offset 90 allows a length of at
        // most 10.
        if (patch.length > fastTextLimit || patch.dataOffset > profile.data.size()
            || patch.length > profile.data.size() - patch.dataOffset
            || platform::sha1(std::span(profile.data).subspan(patch.dataOffset, patch.length))
                != patch.replacement) {
            return false;
        }
    }
    // Reached once every replacement has matched its digest, so one bad patch stops them all
    // before the first write.
    return guardedPatchesMatchRom(handle, profile.patches)
        && applyGuardedPatches(handle, profile.patches, profile.data, policy).has_value();
}

VeskResult installDexPolicy(VeskCore& handle, DexPolicy& policy)
{
    // The text patches come last, so a hook that fails to install leaves the text loop unpatched.
    VeskResult hooked = installHook(
        handle, policy, "Quor dex (National mode)", policy.row.nationalHook, &dex_national_refresh, &policy);
    if (hooked == VESK_RESULT_OK) {
        hooked = installHook(
            handle, policy, "Quor dex (shared record)", policy.row.mergeHook, &dex_merge_refresh, &policy);
    }
    if (hooked != VESK_RESULT_OK) {
        return hooked;
    }
    return fast_text_apply(handle, policy) ? VESK_RESULT_OK : VESK_RESULT_INVALID_STATE;
}

std::uint32_t countBits(const DexFlags& flags)
{
    std::uint32_t count = 0;
    for (std::uint8_t byte : flags) {
        count += static_cast<std::uint32_t>(std::popcount(byte));
    }
    return count;
}

} // namespace

std::optional<DexRow> dexRow(const RomDigest& romSHA1)
{
    // The hacks' code digests, Redux's caught mask and the fast-text routines are taken from the
    // cartridges themselves; until they are, only added rows exist.
    return dexRows.find(romSHA1, {});
}

void addDexRow(const DexRow& row)
{
    dexRows.add(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_apply_dex_policy(VeskCore* handle, uint64_t generation, uint64_t value)
{
    if (!handle || value == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    return applyCartridgePolicy<DexPolicy>(*handle, generation, handle->policies.dex, dexRow,
        rowCodeChecks(*handle), keepHandleAndValue(*handle, value),
        [handle](DexPolicy& policy) { return installDexPolicy(*handle, policy); });
}

extern "C" VeskResult vesk_core_set_shared_dex(VeskCore* handle, uint64_t generation, uint64_t value,
    const uint8_t* seen, const uint8_t* caught, uint64_t length)
{
    if (!handle || !seen || !caught || length != dexFlagsSize) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    DexPolicy* policy = dexPolicy(*handle);
    // Generation and value must both match the installed policy, so flags meant for an earlier one
    // are refused.
    if (!handle->loaded || !policy || !policy->installed || generation != policy->generation
        || generation != handle->packet.generation || value != policy->value) {
        return VESK_RESULT_INVALID_STATE;
    }
    // The last byte holds national numbers 489 to 496; bits past 493 must be clear.
    if ((seen[dexFlagsSize - 1] & 0xE0) || (caught[dexFlagsSize - 1] & 0xE0)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // The flags are copied, so the caller's buffers are not needed afterwards. The game's own
    // tables change when the merge hook next fires.
    std::copy_n(seen, dexFlagsSize, policy->sharedSeen.begin());
    std::copy_n(caught, dexFlagsSize, policy->sharedCaught.begin());
    DexFlags either {};
    for (std::size_t i = 0; i < either.size(); ++i) {
        // For example, seen 0x01 and caught 0x06 combine to 0x07: three seen, two caught.
        either[i] = static_cast<std::uint8_t>(seen[i] | caught[i]);
    }
    policy->seenTotal = countBits(either);
    policy->caughtTotal = countBits(policy->sharedCaught);
    policy->sharedSet = 1;
    return VESK_RESULT_OK;
}

extern "C" VeskResult vesk_core_dex_policy_status(const VeskCore* handle, VeskDexPolicyStatus* record)
{
    if (!handle || !record) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Cleared first, so that without a policy everything but the generation reads zero and the
    // call still succeeds.
    std::memset(record, 0, sizeof *record);
    record->generation = handle->packet.generation;
    const DexPolicy* policy = dexPolicy(*handle);
    if (!policy) {
        return VESK_RESULT_OK;
    }
    record->value = policy->value;
    record->national_forced = policy->nationalForced;
    record->national_left_alone = policy->nationalLeftAlone;
    record->merges = policy->merges;
    record->merged_bits = policy->mergedBits;
    record->seen_total = policy->seenTotal;
    record->caught_total = policy->caughtTotal;
    record->row_id = policy->row.rowId;
    record->installed = policy->installed;
    record->shared_record_set = policy->sharedSet;
    std::memcpy(record->identifier, policy->row.identifier.data(), sizeof record->identifier);
    return VESK_RESULT_OK;
}
