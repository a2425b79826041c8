/*
 * Makes a hooked obedience check succeed for listed Pokémon while the expected player is in the
 * running game. The apply call validates its arguments, the cartridge's row and the game's code,
 * then swaps in a new MigrationPolicy with one hook. When the hook fires, migration_refresh checks
 * the generation and the player, and migration_granted ties the attacking battler to a listed
 * party record. Any doubt or failed read leaves the game's own check to run. The retire call needs
 * the exact generation, revision and scope of the policy it removes.
 */
#include "VeskCore/patches/MigrationObedience.hpp"
#include "VeskCore/VeskMigrationObedience.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/GuardedPatches.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <vector>

namespace veskcore {

namespace {

// Thumb "bx lr", run in place of the hooked instruction to leave the game's routine at once.
constexpr std::uint16_t migrationBxLr = 0x4770;
constexpr const char* migrationSetName = "Quor original migration obedience";

// Where the growth and misc parts of the secured data sit, by personality mod 24.
constexpr std::array<std::uint8_t, 24> migrationGrowthSlot { 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 2, 3, 1, 1, 2, 3,
    2, 3, 1, 1, 2, 3, 2, 3 };
// For any remainder this table and the growth table name different slots. Remainder 8 gives growth
// slot 2 and misc slot 3, so words 6 and 9 of the secured data.
constexpr std::array<std::uint8_t, 24> migrationMiscSlot { 3, 2, 3, 2, 1, 1, 3, 2, 3, 2, 1, 1, 3, 2, 3, 2, 1,
    1, 0, 0, 0, 0, 0, 0 };

CartridgeRows<MigrationRow> migrationRows;

using MigrationEntry = std::array<std::uint8_t, VESK_MIGRATION_ENTRY_SIZE>;

struct MigrationPolicy : PolicyRecord {
    VeskCore* handle = nullptr;
    MigrationRow row;
    // Not owned: it points at the hook held in hooks, so that release can reach it.
    CheatHook* hook = nullptr;
    std::uint64_t generation = 0;
    std::uint64_t revision = 0;
    std::uint64_t checks = 0;
    std::uint64_t grants = 0;
    std::array<std::uint8_t, 32> scope {};
    std::array<std::uint8_t, 32> provenance {};
    std::array<std::uint8_t, 8> name {};
    std::uint32_t trainerId = 0;
    std::uint8_t gender = 0;
    std::vector<MigrationEntry> entries;
    // Set by a successful apply alone. Once migration_refresh clears it, only another apply brings
    // grants back.
    std::uint8_t active = 0;

    void release(VeskCore& core) override
    {
        // The last grant may have left "bx lr" in the hook, so the row's instruction goes back
        // before the base class releases anything. Clearing the pointer keeps a second release
        // from touching the hook again.
        if (hook) {
            hook->setInstructionToExecute(row.originalInstruction);
            hook = nullptr;
        }
        PolicyRecord::release(core);
    }
};

MigrationPolicy* migrationPolicy(const VeskCore& handle)
{
    return static_cast<MigrationPolicy*>(handle.policies.migrationObedience.get());
}

// The type of value decides how many bytes are read, so it must be a plain type with the game's
// exact size and layout.
template <typename Value> bool migrationRead(VeskCore& handle, std::uint32_t address, Value& value)
{
    return vesk_core_read_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

bool digestGiven(const std::uint8_t* digest, std::uint64_t length)
{
    // The length is tested before the bytes are walked. A digest made up of zeros counts as not
    // given.
    return digest && length == VESK_MIGRATION_DIGEST_SIZE
        && std::any_of(digest, digest + length, [](std::uint8_t byte) { return byte != 0; });
}

// `migration_identity`: the running game's player is the policy's character.
bool migration_identity(VeskCore& handle, const MigrationPolicy& policy)
{
    const MigrationRow& row = policy.row;
    std::uint32_t saveBlock = 0;
    std::array<std::uint8_t, 14> player {};
    // The save block may start at row.saveBlock2 or up to 124 bytes past it, in steps of 4: +124
    // passes, +126 and +128 don't. This also rejects a pointer the game hasn't set up yet, before
    // anything is read through it.
    if (!migrationRead(handle, row.saveBlock2Pointer, saveBlock) || saveBlock < row.saveBlock2
        || saveBlock > row.saveBlock2 + 124 || saveBlock % 4 != 0
        || !migrationRead(handle, saveBlock, player)) {
        return false;
    }
    std::uint32_t trainerId = 0;
    // Bytes 0–7 are the name, byte 8 the gender and bytes 10–13 the trainer id. Offset 10 isn't
    // aligned for a 32-bit load, hence the copy.
    std::memcpy(&trainerId, &player[10], 4);
    return std::equal(policy.name.begin(), policy.name.end(), player.begin()) && player[8] == policy.gender
        && trainerId == policy.trainerId;
}

// `migration_mon`: the party entry holds a Pokémon (not an egg) whose secured data checks out.
bool migration_mon(const MigrationRow& row, const std::array<std::uint8_t, 100>& mon)
{
    // Bit 1 must be set with bits 0 and 2 clear: 0x02 passes, while 0x03 and 0x06 (an egg) fail.
    if ((mon[19] & 7) != 2) {
        return false;
    }
    std::array<std::uint32_t, 12> secured {};
    std::memcpy(secured.data(), &mon[32], sizeof secured);
    std::uint32_t personality = 0;
    std::uint32_t trainer = 0;
    std::memcpy(&personality, &mon[0], 4);
    std::memcpy(&trainer, &mon[4], 4);
    // Unencrypted rows keep these fixed places, growth at word 0 and misc at word 9, and have no
    // checksum tested.
    std::size_t growth = 0;
    std::size_t misc = 9;
    if (row.encrypted) {
        std::uint16_t sum = 0;
        for (std::uint32_t& value : secured) {
            // Decrypts in place, since the checksum covers the plain halves and the fields below
            // are read from the same words. The sum wraps at 16 bits; a plain word 0x00020001 adds
            // 3.
            value ^= personality ^ trainer;
            sum = static_cast<std::uint16_t>(sum + (value & 0xFFFF) + (value >> 16));
        }
        if (sum != static_cast<std::uint16_t>(mon[28] | mon[29] << 8)) {
            return false;
        }
        growth = 3u * migrationGrowthSlot[personality % 24];
        misc = 3u * migrationMiscSlot[personality % 24];
    }
    // An empty species fails, and so does bit 30 of the second misc word, the egg mark inside the
    // secured data.
    return (secured[growth] & 0xFFFF) != 0 && (secured[misc + 1] >> 30 & 1) == 0;
}

// `migration_granted`: the attacking battler is a listed Pokémon of the player, and the only one with its
// personality and trainer id.
bool migration_granted(VeskCore& handle, const MigrationPolicy& policy)
{
    const MigrationRow& row = policy.row;
    std::uint8_t battler = 0;
    std::uint8_t position = 0;
    std::uint8_t count = 0;
    std::uint16_t index = 0;
    // Each value is bounded before it forms the next address. An odd position belongs to the
    // opponent's side and is refused, and the index must lie within the current party count.
    if (!migrationRead(handle, row.attackingBattler, battler) || battler > 3
        || !migrationRead(handle, row.positions + battler, position) || (position & 1)
        || !migrationRead(handle, row.partyCount, count) || count < 1 || count > 6
        || !migrationRead(handle, row.partyIndices + 2u * battler, index) || index >= count) {
        return false;
    }
    std::array<std::uint8_t, 100> mon {};
    std::array<std::uint8_t, 4> battlePersonality {};
    std::array<std::uint8_t, 4> battleTrainer {};
    const std::uint32_t battleMon = row.battleMons + row.battleMonSize * battler;
    // The battle copy must carry the same personality and trainer id as the party record, bytes
    // 0–3 and 4–7. Otherwise an index that no longer fits the battler could grant obedience to the
    // wrong Pokémon.
    if (!migrationRead(handle, row.playerParty + 100u * index, mon) || !migration_mon(row, mon)
        || !migrationRead(handle, battleMon + row.personalityOffset, battlePersonality)
        || !migrationRead(handle, battleMon + row.trainerIdOffset, battleTrainer)
        || !std::equal(battlePersonality.begin(), battlePersonality.end(), mon.begin())
        || !std::equal(battleTrainer.begin(), battleTrainer.end(), mon.begin() + 4)) {
        return false;
    }
    MigrationEntry entry {};
    std::copy_n(mon.begin(), entry.size(), entry.begin());
    // A linear search, because the entries keep the caller's order.
    if (std::ranges::find(policy.entries, entry) == policy.entries.end()) {
        return false;
    }
    // Two party members with the same key can't be told apart, so neither is granted. A slot that
    // can't be read counts as a possible twin.
    for (std::uint8_t other = 0; other < count; ++other) {
        MigrationEntry key {};
        if (other != index && (!migrationRead(handle, row.playerParty + 100u * other, key) || key == entry)) {
            return false;
        }
    }
    return true;
}

void migration_refresh(CheatHook& hook, void* context)
{
    auto* policy = static_cast<MigrationPolicy*>(context);
    // Comes before every early return: a "bx lr" left by an earlier grant would otherwise skip the
    // game's check for a Pokémon that isn't listed.
    hook.setInstructionToExecute(policy->row.originalInstruction);
    VeskCore& handle = *policy->handle;
    if (!policy->active || migrationPolicy(handle) != policy) {
        return;
    }
    // A changed generation or another player switches the policy off for good instead of skipping
    // this one check, so returning to the first player doesn't revive it.
    if (policy->generation != handle.packet.generation || !migration_identity(handle, *policy)) {
        policy->active = 0;
        return;
    }
    // Counts only checks made for the right player, so checks minus grants is the number turned
    // down by migration_granted.
    ++policy->checks;
    if (!migration_granted(handle, *policy)) {
        return;
    }
    ARMCore& cpu = *static_cast<ARMCore*>(handle.core->cpu);
    // Mode 1 sets r0 to 100 and lets the original instruction run on. Any other mode answers 0 and
    // returns straight away, which needs a hook placed where lr still holds the caller's address
    // and nothing is left on the stack.
    if (policy->row.resultMode == 1) {
        cpu.gprs[0] = 100;
    } else {
        cpu.gprs[0] = 0;
        hook.setInstructionToExecute(migrationBxLr);
    }
    ++policy->grants;
}

bool migrationArgumentsValid(std::uint64_t generation, const std::uint8_t* scope, std::uint64_t scopeLength,
    const std::uint8_t* provenance, std::uint64_t provenanceLength, std::uint64_t revision,
    const std::uint8_t* name, std::uint64_t nameLength, std::uint8_t gender, const std::uint8_t* trainerId,
    std::uint64_t trainerIdLength, const std::uint8_t* entries, std::uint64_t entriesLength)
{
    // The name must contain a 0xFF terminator within its fixed length. Null entries are accepted
    // only with length 0, so an empty list is valid and simply grants nothing.
    if (generation == 0 || !digestGiven(scope, scopeLength) || !digestGiven(provenance, provenanceLength)
        || revision == 0 || !name || nameLength != VESK_MIGRATION_NAME_SIZE
        || std::find(name, name + nameLength, 0xFF) == name + nameLength || gender > 1 || !trainerId
        || trainerIdLength != 4
        || entriesLength > std::uint64_t { VESK_MIGRATION_MAX_ENTRIES } * VESK_MIGRATION_ENTRY_SIZE
        || entriesLength % VESK_MIGRATION_ENTRY_SIZE != 0 || (!entries && entriesLength != 0)) {
        return false;
    }
    std::vector<MigrationEntry> sorted(entriesLength / VESK_MIGRATION_ENTRY_SIZE);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        std::copy_n(entries + VESK_MIGRATION_ENTRY_SIZE * i, VESK_MIGRATION_ENTRY_SIZE, sorted[i].begin());
    }
    // Sorting a copy brings equal entries side by side, so one pass finds a duplicate. The
    // caller's array stays as it was.
    std::ranges::sort(sorted);
    return std::ranges::adjacent_find(sorted) == sorted.end();
}

} // namespace

std::optional<MigrationRow> migrationRow(const RomDigest& romSHA1)
{
    // The hacks' code digests and obedience-check instructions are taken from the cartridges themselves;
    // until they are, only added rows exist.
    return migrationRows.find(romSHA1, {});
}

void addMigrationRow(const MigrationRow& row)
{
    migrationRows.add(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_apply_migration_obedience(VeskCore* handle, uint64_t generation,
    const uint8_t* scope, uint64_t scope_length, const uint8_t* provenance, uint64_t provenance_length,
    uint64_t revision, const uint8_t* name, uint64_t name_length, uint8_t gender, const uint8_t* trainer_id,
    uint64_t trainer_id_length, const uint8_t* entries, uint64_t entries_length)
{
    if (!handle
        || !migrationArgumentsValid(generation, scope, scope_length, provenance, provenance_length, revision,
            name, name_length, gender, trainer_id, trainer_id_length, entries, entries_length)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (const VeskResult state = policyApplyState(*handle, generation); state != VESK_RESULT_OK) {
        return state;
    }
    // Without a valid SHA-1 no row is looked up, and the cartridge is treated as one that isn't
    // covered.
    std::optional<MigrationRow> row = handle->rom_sha1_valid ? migrationRow(handle->rom_sha1) : std::nullopt;
    if (!row) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!regional_hash(*handle, row->checkAddress, row->checkLength, row->checkDigest)) {
        return VESK_RESULT_INVALID_STATE;
    }
    // A policy in place, even one switched off, yields only to the same scope at an equal or
    // higher revision. With revision 5 installed, 4 is refused while 5 and 6 replace it.
    if (const MigrationPolicy* installed = migrationPolicy(*handle); installed
        && (!std::equal(installed->scope.begin(), installed->scope.end(), scope)
            || revision < installed->revision)) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto policy = std::unique_ptr<MigrationPolicy>(new (std::nothrow) MigrationPolicy);
    if (!policy) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    policy->handle = handle;
    policy->row = std::move(*row);
    policy->generation = generation;
    policy->revision = revision;
    std::copy_n(scope, policy->scope.size(), policy->scope.begin());
    std::copy_n(provenance, policy->provenance.size(), policy->provenance.begin());
    std::copy_n(name, policy->name.size(), policy->name.begin());
    policy->gender = gender;
    // Copied the same way as in migration_identity, so both ids have the same byte order when
    // compared.
    std::memcpy(&policy->trainerId, trainer_id, 4);
    policy->entries.resize(entries_length / VESK_MIGRATION_ENTRY_SIZE);
    for (std::size_t i = 0; i < policy->entries.size(); ++i) {
        std::copy_n(
            entries + VESK_MIGRATION_ENTRY_SIZE * i, VESK_MIGRATION_ENTRY_SIZE, policy->entries[i].begin());
    }
    // Every check that can refuse the call stands above this line, so a refusal leaves the earlier
    // policy working. If installing the hook fails below, the handle ends up with no policy.
    migration_obedience_clear(*handle);
    std::unique_ptr<CheatHook> hook = CheatHook::install(
        handle->core, migrationSetName, policy->row.hook, true, &migration_refresh, policy.get());
    if (!hook) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    policy->hook = hook.get();
    // Moving the hook's owner, and later the policy's, doesn't move the objects themselves. The
    // raw hook pointer and the context given to the hook therefore stay valid.
    policy->hooks.push_back(std::move(hook));
    policy->active = 1;
    handle->policies.migrationObedience = std::move(policy);
    return VESK_RESULT_OK;
}

extern "C" VeskResult vesk_core_retire_migration_obedience(
    VeskCore* handle, uint64_t generation, uint64_t revision, const uint8_t* scope, uint64_t scope_length)
{
    if (!handle || !scope || scope_length != VESK_MIGRATION_DIGEST_SIZE) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!handle->loaded) {
        return VESK_RESULT_INVALID_STATE;
    }
    const MigrationPolicy* policy = migrationPolicy(*handle);
    // The caller's generation must match both the packet's and the policy's, so a late request
    // can't remove a policy it wasn't meant for. Retiring twice gives INVALID_STATE the second
    // time.
    if (!policy || generation != handle->packet.generation || generation != policy->generation
        || revision != policy->revision || !std::equal(policy->scope.begin(), policy->scope.end(), scope)) {
        return VESK_RESULT_INVALID_STATE;
    }
    migration_obedience_clear(*handle);
    return VESK_RESULT_OK;
}

extern "C" VeskResult vesk_core_migration_obedience_status(
    const VeskCore* handle, VeskMigrationObedienceStatus* record)
{
    if (!handle || !record) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Without a policy the call still succeeds, with only the generation filled in. A policy that
    // was switched off keeps reporting its entries and counters with active at 0.
    std::memset(record, 0, sizeof *record);
    record->generation = handle->packet.generation;
    const MigrationPolicy* policy = migrationPolicy(*handle);
    if (!policy) {
        return VESK_RESULT_OK;
    }
    record->revision = policy->revision;
    record->checks = policy->checks;
    record->grants = policy->grants;
    record->entry_count = static_cast<uint32_t>(policy->entries.size());
    record->active = policy->active;
    return VESK_RESULT_OK;
}
