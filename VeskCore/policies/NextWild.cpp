/*
 * Arms a one-shot change to the next wild Pokémon that the game creates for the operator.
 * vesk_core_arm_wild checks the request, finds the row for the ROM by its SHA-1 and leaves a
 * pending NextWild in the handle's nextWild slot. When the hook fires, wild_refresh either changes
 * the arguments of the creation routine or, on rows with a personality search hook, edits the
 * finished enemy record. A check that fails there leaves the slot pending, so a later encounter
 * can still use it; a successful write marks it consumed.
 */
#include "VeskCore/VeskOperatorTools.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/AdminProfiles.hpp"
#include "VeskCore/policies/AdminTools.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/RomCopy.hpp"
#include "VeskCore/policies/ShinyPersonality.hpp"

#include "Platform/Digest.hpp"

#include <cstring>

namespace veskcore {

namespace {

using runrules::readGame;

constexpr const char* wildSetName = "Quor next wild encounter";
constexpr std::uint16_t highestNationalSpecies = 386;
constexpr std::uint32_t randomIVs = 32;
constexpr std::uint32_t iwramEnd = 0x03008000;
constexpr std::uint32_t searchStackLimit = 0x03007F00;
constexpr std::size_t boxedRecords = 420;

// The hook gets this record as a raw context pointer, so the record must live as long as its hook.
// The slot owns both together.
struct NextWild final : PolicyRecord {
    VeskCore* handle = nullptr;
    AdminProfile row;
    std::uint16_t species = 0; // the game's id; 0 keeps the game's
    std::uint8_t level = 0;
    std::array<std::uint8_t, 4> trainerId {};
    bool shiny = false;
    // Random bits from the caller. wildPersonality adds none of its own, so equal requests give
    // equal personalities.
    std::uint32_t entropy = 0;
};

std::optional<std::uint32_t> wildStackWord(VeskCore& handle, std::uint32_t address)
{
    return readGame<std::uint32_t>(handle, address);
}

// Whether the return addresses from the second stack slot on are the wild-encounter path's.
bool laterReturnsFit(VeskCore& handle, const WildCallChain& chain, std::uint32_t second)
{
    // The second return address tells which of two paths, A or B, the game took. The path then
    // fixes how far up the third one lies and what it may be.
    const std::optional<std::uint32_t> secondReturn = wildStackWord(handle, second);
    if (secondReturn && *secondReturn == chain.secondReturnA) {
        const std::optional<std::uint32_t> third = wildStackWord(handle, second + chain.thirdStepA);
        return third && (*third == chain.thirdReturnsA[0] || *third == chain.thirdReturnsA[1]);
    }
    if (secondReturn && *secondReturn == chain.secondReturnB) {
        // An empty optional is unequal to any value, so a failed read counts as a mismatch.
        return wildStackWord(handle, second + chain.thirdStepB) == chain.thirdReturnB;
    }
    return false;
}

// Whether the stack shows the game's wild-encounter path into the Pokémon-creation routine.
bool wildCallChain(VeskCore& handle, const WildCallChain& chain, const ARMCore& cpu)
{
    const std::uint32_t lr = reg(cpu, ARM_LR);
    // A zero in the second place means that the row has one caller only, so it is ruled out before
    // the comparison. The index found here also picks the offset and return address that belong to
    // that caller.
    const int choice = lr == chain.linkRegister[0]                  ? 0
        : chain.linkRegister[1] != 0 && lr == chain.linkRegister[1] ? 1
                                                                    : -1;
    if (choice < 0) {
        return false;
    }
    const std::uint32_t sp = reg(cpu, ARM_SP);
    // The offset reaches to the end of the word wanted, so 4 comes off: an offset of 0x20 reads
    // the word at sp + 0x1C.
    const std::uint32_t first = sp + chain.firstOffset[static_cast<std::size_t>(choice)] - 4;
    if (wildStackWord(handle, first) != chain.firstReturn[static_cast<std::size_t>(choice)]) {
        return false;
    }
    return laterReturnsFit(handle, chain, first + chain.secondStep);
}

// The same path seen from the caller of the creation routine, once it has returned.
bool searchCallChain(VeskCore& handle, const AdminProfile& row, std::uint32_t sp)
{
    if (wildStackWord(handle, sp + 40) != row.chain.firstReturn[0]) {
        return false;
    }
    // `next` lies one word past the slot to read. With no extra frame, the second slot is sp + 40
    // + secondStep, as far from the first as in wildCallChain.
    std::uint32_t next = sp + 44 + row.chain.secondStep;
    // Zero means that the row has no frame in between. Otherwise that frame's return address must
    // match before its size is stepped over.
    if (row.searchExtraReturn != 0) {
        if (wildStackWord(handle, next - 4) != row.searchExtraReturn) {
            return false;
        }
        next += row.searchExtraStep;
    }
    return laterReturnsFit(handle, row.chain, next - 4);
}

// XORs the four 16-bit halves and calls a result from 0 to 7 shiny. With trainer id 0, personality
// 0x00050000 gives 5 and is shiny, while 0x00080000 gives 8 and is not.
bool shinyFor(std::uint32_t personality, std::uint32_t trainerId)
{
    return ((personality >> 16) ^ (personality & 0xFFFF) ^ (trainerId >> 16) ^ (trainerId & 0xFFFF)) < 8;
}

std::uint32_t wildPersonality(const NextWild& wild)
{
    std::uint32_t trainerId = 0;
    std::memcpy(&trainerId, wild.trainerId.data(), 4);
    if (wild.shiny) {
        // The high half is built so that shinyFor's XOR cancels down to the three bits taken from
        // the entropy. With entropy 0x00051234 and trainer id 0, the high half is 0x1234 ^ 5 =
        // 0x1231, and the XOR of 0x12311234 is 5. No search is needed.
        const std::uint32_t low = wild.entropy & 0xFFFF;
        const std::uint32_t high
            = low ^ (trainerId & 0xFFFF) ^ (trainerId >> 16) ^ ((wild.entropy >> 16) & 7);
        return high << 16 | low;
    }
    // An unwanted shiny value is undone by one bit: bit 19 is bit 3 of the high half, so an XOR of
    // 0 to 7 becomes 8 to 15. A 5, for example, turns into 13.
    return shinyFor(wild.entropy, trainerId) ? wild.entropy ^ (1u << 19) : wild.entropy;
}

// Whether a Pokémon of the party or the boxes already has the personality, or they cannot be read.
bool wild_clash(
    VeskCore& handle, const AdminProfile& row, std::uint32_t saveBlock1, std::uint32_t personality)
{
    const std::optional<std::uint32_t> storage = readGame<std::uint32_t>(handle, row.storagePointer);
    // The storage must have moved from its lowest address by just as much as save block 1 has. If
    // the block sits 0x40 above its lowest place, the storage must too. A mismatch is reported as
    // a clash, so the caller writes nothing.
    if (!storage || *storage < row.lowestStorage
        || *storage - row.lowestStorage != saveBlock1 - row.lowestSaveBlock1) {
        return true;
    }
    // A record that cannot be read counts as a clash. One with bit 0x02 of byte 19 clear does not,
    // whatever its first word holds.
    const auto holds = [&](std::uint32_t address) {
        const std::optional<std::uint32_t> stored = readGame<std::uint32_t>(handle, address);
        const std::optional<std::uint8_t> flags = readGame<std::uint8_t>(handle, address + 19);
        return !stored || !flags || ((*flags & 0x02) && *stored == personality);
    };
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        if (holds(row.playerParty + 100 * slot)) {
            return true;
        }
    }
    // Boxed records take 80 bytes against the party's 100 and start 4 bytes into the storage, so
    // the last, slot 419, lies at storage + 33524.
    for (std::uint32_t slot = 0; slot < boxedRecords; ++slot) {
        if (holds(*storage + 4 + 80 * slot)) {
            return true;
        }
    }
    return false;
}

// Save block 1 of the operator's game while it walks outside battle with the row's flag clear.
std::optional<std::uint32_t> operatorWalking(VeskCore& handle, const NextWild& wild)
{
    const AdminProfile& row = wild.row;
    const std::optional<std::uint32_t> saveBlock1 = readGame<std::uint32_t>(handle, row.saveBlock1Pointer);
    const std::optional<std::uint8_t> inBattle = readGame<std::uint8_t>(handle, row.inBattle);
    // Both reads must succeed before either value is used, and bit 0x02 of the battle byte rules
    // the moment out. The flag further down is addressed from save block 1, so it has to wait for
    // this test.
    if (!admin_save_blocks(handle, row, wild.trainerId) || !saveBlock1 || !inBattle || (*inBattle & 2)) {
        return std::nullopt;
    }
    const std::optional<std::uint8_t> flag = readGame<std::uint8_t>(handle, *saveBlock1 + row.wildFlagOffset);
    if (!flag || (*flag & row.wildFlagMask)) {
        return std::nullopt;
    }
    return saveBlock1;
}

// Shiny only: the game made the Pokémon; a shiny personality that keeps its gender, ability, nature
// and Unown's letter is written into the enemy's record.
void searchPersonality(VeskCore& handle, NextWild& wild, ControlSlot& slot)
{
    const ARMCore& cpu = cpuOf(handle);
    const AdminProfile& row = wild.row;
    const std::uint32_t sp = reg(cpu, ARM_SP);
    // At this hook the routine has returned, so the place is known by register 9 holding the enemy
    // party's address and by the caller's own stack frame. The stack pointer is bounded first
    // because the chain check reads memory relative to it.
    if (sp < iwramBase || sp > searchStackLimit || sp % 4 != 0 || reg(cpu, 9) != row.enemyParty
        || !searchCallChain(handle, row, sp)) {
        return;
    }
    const std::optional<std::uint32_t> saveBlock1 = operatorWalking(handle, wild);
    const std::optional<BoxedMonBytes> record = readGame<BoxedMonBytes>(handle, row.enemyParty);
    std::uint32_t trainerId = 0;
    std::memcpy(&trainerId, wild.trainerId.data(), 4);
    // The record must have bit 0x02 set in byte 19 and carry the operator's trainer id in bytes 4
    // to 7. Anything else is left as the game made it.
    if (!saveBlock1 || !record || ((*record)[19] & 0x02) == 0
        || std::memcmp(record->data() + 4, wild.trainerId.data(), 4) != 0) {
        return;
    }
    // The clash test goes in as a callback, so the search itself can turn down a personality that
    // the party or the boxes already hold.
    const std::optional<std::uint32_t> personality
        = shinyPersonalityFor(*record, { wild.entropy, trainerId, row.unownSpecies },
            [&](std::uint32_t candidate) { return wild_clash(handle, row, *saveBlock1, candidate); });
    if (!personality) {
        return;
    }
    const BoxedMonBytes rewritten = withPersonality(*record, *personality);
    if (vesk_core_write_memory(&handle, row.enemyParty, rewritten.data(), rewritten.size())
        != VESK_RESULT_OK) {
        return;
    }
    // Reached only after a successful write; each earlier return keeps the request pending.
    slot.phase = controlConsumed;
    ++slot.applications;
}

void wild_refresh(CheatHook&, void* context)
{
    auto& wild = *static_cast<NextWild*>(context);
    VeskCore& handle = *wild.handle;
    ControlSlot& slot = handle.policies.nextWild;
    // A consumed slot still has its hook installed, so the phase is what stops a second change.
    // The token drops requests that were armed under another generation.
    if (slot.phase != controlPending || slot.token != handle.packet.generation) {
        return;
    }
    // Such rows are hooked at a different address, after creation, so the register checks below
    // would not fit them.
    if (wild.row.personalitySearchHook != 0) {
        searchPersonality(handle, wild, slot);
        return;
    }
    ARMCore& cpu = cpuOf(handle);
    const AdminProfile& row = wild.row;
    const std::uint32_t sp = reg(cpu, ARM_SP);
    // At the routine's entry, register 0 is the record to fill and register 3 the IV argument. A
    // call with another target or with set IVs is not the wild path and passes unchanged.
    if (sp < iwramBase || sp >= iwramEnd || sp % 4 != 0 || reg(cpu, 0) != row.enemyParty
        || reg(cpu, 3) != randomIVs || !wildCallChain(handle, row.chain, cpu)) {
        return;
    }
    const std::optional<std::uint32_t> saveBlock1 = operatorWalking(handle, wild);
    // With species 0 the game's own species and level stay in registers 1 and 2, so they are
    // range-checked here; otherwise they are about to be replaced. The argument at sp + 8 must be
    // 0 in both cases.
    if (!saveBlock1
        || (wild.species == 0
            && (reg(cpu, 1) < 1 || reg(cpu, 1) > row.highestSpecies || reg(cpu, 2) < 1 || reg(cpu, 2) > 100))
        || wildStackWord(handle, sp + 8) != 0) {
        return;
    }
    const std::uint32_t personality = wildPersonality(wild);
    if (wild_clash(handle, row, *saveBlock1, personality)) {
        return;
    }
    // By the ARM calling convention, arguments after the fourth lie on the stack: the word at sp
    // becomes 1 and the one at sp + 4 the personality.
    const std::array<std::uint32_t, 2> fixed { 1, personality };
    if (vesk_core_write_memory(&handle, sp, fixed.data(), sizeof fixed) != VESK_RESULT_OK) {
        return;
    }
    // The registers change only after the write that can fail, so a failed write leaves the game's
    // species and level in place.
    if (wild.species != 0) {
        cpu.gprs[1] = wild.species;
        cpu.gprs[2] = wild.level;
    }
    slot.phase = controlConsumed;
    ++slot.applications;
}

// The game's species id of a national number: its one position in the game's table, from 1.
std::optional<std::uint16_t> gameSpecies(
    const VeskCore& handle, const AdminProfile& row, std::uint16_t national)
{
    const std::optional<std::span<const std::uint8_t>> table
        = romSpan(handle, romBase + row.speciesToNationalOffset, 2ull * row.speciesToNationalLength);
    if (!table) {
        return std::nullopt;
    }
    std::optional<std::uint16_t> found;
    for (std::uint16_t index = 0; index < row.speciesToNationalLength; ++index) {
        // Entries are little-endian and id 0 has none, so a national number found at index 24
        // gives id 25.
        if (((*table)[2u * index] | (*table)[2u * index + 1] << 8) == national) {
            // A number listed twice has no single id. This is why the scan runs to the end instead
            // of stopping at the first match.
            if (found) {
                return std::nullopt;
            }
            found = static_cast<std::uint16_t>(index + 1);
        }
    }
    return found;
}

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_arm_wild(VeskCore* handle, uint64_t generation, uint64_t revision,
    uint16_t national_species, uint8_t level, uint8_t shiny, uint32_t personality_entropy,
    const uint8_t* trainer_id, uint64_t trainer_id_length)
{
    if (!handle || !ownerMayUseTools(*handle, generation)) {
        return VESK_RESULT_INVALID_STATE;
    }
    // Species 0 and level 0 are accepted only together and only with shiny set; any other use of 0
    // fails the range check below.
    const bool shinyOnly = national_species == 0 && level == 0 && shiny;
    const std::optional<std::array<std::uint8_t, 4>> trainer
        = operatorTrainerId(trainer_id, trainer_id_length);
    ControlSlot& slot = handle->policies.nextWild;
    // Revisions must rise: after 7, another 7 is refused and 8 is accepted. A refused call does
    // not use up its revision, since the slot takes it only at the end.
    if (revision == 0 || !trainer || revision <= slot.revision
        || (!shinyOnly
            && (national_species < 1 || national_species > highestNationalSpecies || level < 1
                || level > 100))) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // A finished request also keeps its hook, so the slot has to be emptied before the next one
    // can be armed.
    if (slot.hook) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<AdminProfile> row
        = admin_profile(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }));
    // A row without the plain hook can only make the game's own Pokémon shiny.
    if (!row || (row->wildHook == 0 && (row->personalitySearchHook == 0 || !shinyOnly))) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::optional<std::uint16_t> species;
    if (!shinyOnly) {
        species = gameSpecies(*handle, *row, national_species);
        if (!species) {
            return VESK_RESULT_INVALID_ARGUMENT;
        }
    }
    if (!admin_save_blocks(*handle, *row, *trainer)) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto wild = std::make_unique<NextWild>();
    wild->handle = handle;
    wild->row = *row;
    wild->species = species.value_or(0);
    wild->level = shinyOnly ? 0 : level;
    wild->trainerId = *trainer;
    wild->shiny = shiny != 0;
    wild->entropy = personality_entropy;
    // The hook gets the raw pointer before ownership moves to the slot. Moving a unique_ptr does
    // not move the object, so the pointer stays good.
    std::unique_ptr<CheatHook> hook = admin_hook_for(*handle, wildSetName,
        row->personalitySearchHook != 0 ? row->personalitySearchHook : row->wildHook, wild_refresh,
        wild.get());
    if (!hook) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    wild->hooks.push_back(std::move(hook));
    // The slot is filled once no failure return is left, so a refused call keeps the previous
    // revision and phase.
    slot.hook = std::move(wild);
    slot.token = generation;
    slot.revision = revision;
    slot.applications = 0;
    slot.phase = controlPending;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_clear_wild(VeskCore* handle, uint64_t generation)
{
    if (!handle || handle->loaded != 1 || generation != handle->packet.generation) {
        return VESK_RESULT_INVALID_STATE;
    }
    clear_wild_hook(*handle);
    // Set after the hook is cleared, so status reports the cancellation. It is set even if nothing
    // was armed.
    handle->policies.nextWild.phase = controlCancelled;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_wild_status(const VeskCore* handle, VeskWildStatus* status)
{
    if (!handle || !status || handle->loaded != 1) {
        return VESK_RESULT_INVALID_STATE;
    }
    *status = {};
    // This is the generation of the loaded game, not the one the request was armed with.
    status->generation = handle->packet.generation;
    status->revision = handle->policies.nextWild.revision;
    status->state = handle->policies.nextWild.phase;
    return VESK_RESULT_OK;
}

} // extern "C"
