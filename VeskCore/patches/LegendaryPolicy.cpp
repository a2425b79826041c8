/*
 * Patches a cartridge and hooks four points in its code, so that listed species get a fixed flags
 * value, a rewritten catch register or a zeroed egg result. vesk_core_apply_legendary_policy finds
 * the cartridge's row by SHA-1 and hands installLegendaryPolicy to the shared apply code; the
 * patches go in before the hooks. Each hook gets the policy as its context, asks legendary_owner
 * whether that policy still counts, and leaves the game's registers alone when a read fails. The
 * counters raised by the hooks are what the status call copies out.
 */
#include "VeskCore/patches/LegendaryPolicy.hpp"
#include "VeskCore/VeskLegendaryPolicy.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CartridgePatch.hpp"
#include "VeskCore/patches/GuardedPatches.hpp"
#include "VeskCore/patches/PolicyApply.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace veskcore {

namespace {

// When this bit is set, legendary_catch_refresh gives up, so the catch change applies outside
// trainer battles only.
constexpr std::uint32_t legendaryTrainerBattle = 1u << 3;
// Bytes from the first day-care record to the second. The same step is used when a register
// supplies the address.
constexpr std::uint32_t dayCareEntrySize = 140;

// Where the growth substructure sits, by personality mod 24 (`legendary_species.growth_slot`).
constexpr std::array<std::uint8_t, 24> legendaryGrowthSlot { 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 2, 3, 1, 1, 2, 3,
    2, 3, 1, 1, 2, 3, 2, 3 };

CartridgeRows<LegendaryRow> legendaryRows;

// The hooks keep a raw pointer to this record as their context, so it must stay at one address for
// as long as they can run.
struct LegendaryPolicy : PolicyRecord {
    VeskCore* handle = nullptr;
    LegendaryRow row;
    std::uint64_t generation = 0;
    std::uint64_t value = 0;
    std::uint64_t flagHits = 0;
    std::uint64_t catchHits = 0;
    std::uint64_t eggBlocks = 0;
    std::uint32_t patchesApplied = 0;
    std::uint8_t installed = 0;
};

// `legendary_owner`: the policy the hook belongs to, installed under the current generation.
LegendaryPolicy* legendary_owner(void* context)
{
    auto* policy = static_cast<LegendaryPolicy*>(context);
    const VeskCore& handle = *policy->handle;
    // A hook does nothing once the handle holds another policy, while this one isn't marked
    // installed, or when the packet generation differs from the one it was applied under.
    if (handle.policies.legendary.get() != policy || !policy->installed
        || policy->generation != handle.packet.generation) {
        return nullptr;
    }
    return policy;
}

bool listed(const std::vector<std::uint16_t>& list, std::uint32_t species)
{
    // Without the range test the cast would let 0x10019 match a listed 0x0019. The binary search
    // relies on the row's lists being sorted.
    return species <= 0xFFFF && std::ranges::binary_search(list, static_cast<std::uint16_t>(species));
}

ARMCore& legendaryCpu(const VeskCore& handle)
{
    return *static_cast<ARMCore*>(handle.core->cpu);
}

// `legendary_species`: the species of the Pokémon record at `address`.
std::optional<std::uint16_t> legendary_species(
    VeskCore& handle, const LegendaryRow& row, std::uint32_t address)
{
    std::array<std::uint32_t, 20> words {};
    if (vesk_core_read_memory(&handle, address, words.data(), sizeof words) != VESK_RESULT_OK) {
        return std::nullopt;
    }
    // An unencrypted record has its species in the low half of word 8, at byte 32.
    if (!row.encrypted) {
        return static_cast<std::uint16_t>(words[8]);
    }
    const std::uint32_t personality = words[0];
    // A substructure is 3 words long and the first starts at word 8. Personality 8 gives slot 2,
    // so growth starts at word 8 + 3 × 2 = 14; its low half is the species once the personality
    // and word 1 are XORed out.
    const std::uint32_t growth = words[8 + 3 * legendaryGrowthSlot[personality % 24]];
    return static_cast<std::uint16_t>(growth ^ personality ^ words[1]);
}

void legendary_flag_refresh(CheatHook&, void* context)
{
    LegendaryPolicy* policy = legendary_owner(context);
    if (!policy) {
        return;
    }
    ARMCore& cpu = legendaryCpu(*policy->handle);
    // r4 is taken as the species and r0 as the flags; for a species that isn't listed, r0 keeps
    // the game's value.
    if (listed(policy->row.forced, static_cast<std::uint32_t>(cpu.gprs[4]))) {
        cpu.gprs[0] = static_cast<std::int32_t>(policy->row.flagsValue);
        ++policy->flagHits;
    }
}

void legendary_catch_refresh(CheatHook&, void* context)
{
    LegendaryPolicy* policy = legendary_owner(context);
    if (!policy) {
        return;
    }
    VeskCore& handle = *policy->handle;
    const LegendaryRow& row = policy->row;
    std::uint32_t flags = 0;
    std::uint8_t battler = 0;
    std::uint16_t slot = 0;
    // The order matters: battler is bounded to 0–3 before it indexes the 2-byte party indices, and
    // slot to 0–5 before it picks a 100-byte party record. Slot 2, for example, lies 200 bytes
    // into the opponent's party.
    if (vesk_core_read_memory(&handle, row.battleTypeFlags, &flags, 4) != VESK_RESULT_OK
        || (flags & legendaryTrainerBattle)
        || vesk_core_read_memory(&handle, row.targetBattler, &battler, 1) != VESK_RESULT_OK || battler > 3
        || vesk_core_read_memory(&handle, row.partyIndices + 2u * battler, &slot, 2) != VESK_RESULT_OK
        || slot > 5) {
        return;
    }
    const std::optional<std::uint16_t> species
        = legendary_species(handle, row, row.opponentParty + 100u * slot);
    if (species && listed(row.legendary, *species)) {
        ARMCore& cpu = legendaryCpu(handle);
        const auto value = static_cast<std::uint32_t>(cpu.gprs[row.catchRegister]);
        // Bits set in catchMask survive and catchValue is ORed in. With mask 0xFFFFFF00 and value
        // 0x03, 0x1234 becomes 0x1203.
        cpu.gprs[row.catchRegister] = static_cast<std::int32_t>((value & row.catchMask) | row.catchValue);
        ++policy->catchHits;
    }
}

// Accepts a null policy, so both wrappers can pass on legendary_owner's answer unchecked. The
// wrappers exist because a hook step isn't told which egg hook fired.
void legendary_egg_refresh(LegendaryPolicy* policy, unsigned hook)
{
    if (!policy) {
        return;
    }
    VeskCore& handle = *policy->handle;
    const LegendaryRow& row = policy->row;
    ARMCore& cpu = legendaryCpu(handle);
    std::uint32_t source = 0;
    if (row.eggSources[hook] == legendaryDayCareSource) {
        std::uint32_t saveBlock = 0;
        if (vesk_core_read_memory(&handle, row.saveBlock1Pointer, &saveBlock, 4) != VESK_RESULT_OK) {
            return;
        }
        // The save block's address is read from its pointer on every run, so the day care is found
        // wherever the block lies at that moment.
        source = saveBlock + row.dayCare;
    } else {
        source = static_cast<std::uint32_t>(cpu.gprs[row.eggSources[hook]]);
    }
    const std::optional<std::uint16_t> first = legendary_species(handle, row, source);
    const std::optional<std::uint16_t> second = legendary_species(handle, row, source + dayCareEntrySize);
    if (!first || !second) {
        return;
    }
    // One forbidden parent is enough. An r0 that is already 0 is left uncounted, so eggBlocks
    // counts only results that were really changed.
    if ((listed(row.forbidden, *first) || listed(row.forbidden, *second)) && cpu.gprs[0] != 0) {
        cpu.gprs[0] = 0;
        ++policy->eggBlocks;
    }
}

void legendary_egg_refresh_first(CheatHook&, void* context)
{
    legendary_egg_refresh(legendary_owner(context), 0);
}

void legendary_egg_refresh_second(CheatHook&, void* context)
{
    legendary_egg_refresh(legendary_owner(context), 1);
}

VeskResult installLegendaryPolicy(VeskCore& handle, LegendaryPolicy& policy)
{
    const LegendaryRow& row = policy.row;
    std::vector<CartridgePatchRow> patches;
    for (const LegendaryPatch& patch : row.patches) {
        patches.push_back({ patch.address, patch.expected, patch.replacement });
    }
    // Any patch failure is reported as INVALID_STATE, whatever the cause, and no hook is tried
    // after it.
    if (applyCartridgePatches(handle, patches, policy) != VESK_RESULT_OK) {
        return VESK_RESULT_INVALID_STATE;
    }
    policy.patchesApplied = static_cast<std::uint32_t>(patches.size());
    const std::array<std::pair<std::uint32_t, CheatHook::Step>, 4> hooks { {
        { row.flagsHook, &legendary_flag_refresh },
        { row.catchHook, &legendary_catch_refresh },
        { row.eggHooks[0], &legendary_egg_refresh_first },
        { row.eggHooks[1], &legendary_egg_refresh_second },
    } };
    constexpr std::array<const char*, 4> names { "Quor legendary flags", "Quor legendary catch",
        "Quor legendary eggs", "Quor legendary eggs" };
    for (std::size_t index = 0; index < hooks.size(); ++index) {
        // The context must be the LegendaryPolicy pointer itself, since legendary_owner casts the
        // void pointer straight back to that type.
        const VeskResult hooked
            = installHook(handle, policy, names[index], hooks[index].first, hooks[index].second, &policy);
        if (hooked != VESK_RESULT_OK) {
            return hooked;
        }
    }
    return VESK_RESULT_OK;
}

} // namespace

std::optional<LegendaryRow> legendaryRow(const RomDigest& romSHA1)
{
    // The hacks' expected patch bytes and code digests are taken from the cartridges themselves; until
    // they are, only added rows exist.
    return legendaryRows.find(romSHA1, {});
}

void addLegendaryRow(const LegendaryRow& row)
{
    legendaryRows.add(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_apply_legendary_policy(VeskCore* handle, uint64_t generation, uint64_t value)
{
    if (!handle || value == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    return applyCartridgePolicy<LegendaryPolicy>(*handle, generation, handle->policies.legendary,
        legendaryRow, rowCodeChecks(*handle), keepHandleAndValue(*handle, value),
        [handle](LegendaryPolicy& policy) { return installLegendaryPolicy(*handle, policy); });
}

extern "C" VeskResult vesk_core_legendary_policy_status(
    const VeskCore* handle, VeskLegendaryPolicyStatus* record)
{
    if (!handle || !record) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Clearing first means that a handle without a policy still answers OK, with everything but
    // the generation at 0. That generation is the packet's current one, not the policy's own.
    std::memset(record, 0, sizeof *record);
    record->generation = handle->packet.generation;
    const auto* policy = static_cast<const LegendaryPolicy*>(handle->policies.legendary.get());
    if (!policy) {
        return VESK_RESULT_OK;
    }
    record->value = policy->value;
    record->flag_hits = policy->flagHits;
    record->catch_hits = policy->catchHits;
    record->egg_blocks = policy->eggBlocks;
    record->patches_applied = policy->patchesApplied;
    record->row_value = policy->row.rowValue;
    record->row_id = policy->row.rowId;
    record->installed = policy->installed;
    return VESK_RESULT_OK;
}
