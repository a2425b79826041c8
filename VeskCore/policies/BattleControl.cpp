/*
 * Runs two operator controls for battles, a fivefold experience gain and a sure catch, and holds
 * helpers shared by the operator tools. Arming checks the owner, the arguments, the cartridge and
 * the save, then hooks a game routine and fills a slot in the handle's policies. Each time the
 * game reaches that routine, battle_refresh checks the state again before it acts. A successful
 * catch uses its control up, whereas the experience control stays pending and counts its
 * successes.
 */
#include "VeskCore/VeskOperatorTools.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/AdminProfiles.hpp"
#include "VeskCore/policies/AdminTools.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/RomCopy.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cstring>

namespace veskcore {

namespace {

using runrules::readGame;

constexpr const char* battleControlSetName = "Quor leased battle control";
constexpr std::uint16_t safariBall = 5;
// 13,107 times 5 is 65,535, so a multiplied value still fits in 16 bits.
constexpr std::uint32_t highestExperienceToMultiply = 13'107;

// The hook receives this record as its context, so the record must stay at one address for as long
// as the hook exists. It carries its own copy of the profile, which spares the hook a ROM digest
// and a lookup at every hit.
struct BattleControl final : PolicyRecord {
    VeskCore* handle = nullptr;
    unsigned slot = 0;
    AdminProfile row;
    std::array<std::uint8_t, 4> trainerId {};
};

bool ballAllowed(const AdminProfile& row, std::uint16_t ball)
{
    // With the default range of 1 to 12, ball 4 passes, 13 is out of range and 5 falls to the
    // Safari Ball test.
    const bool inRange = std::ranges::any_of(row.balls, [&](const BallRange& range) {
        return range.first != 0 && ball >= range.first && ball <= range.last;
    });
    // A 0 in the excluded list does no harm, because no range admits ball 0.
    return inRange && ball != safariBall
        && std::ranges::find(row.excludedBalls, ball) == row.excludedBalls.end();
}

// Five times the experience a party Pokémon is about to gain.
bool multiplyExperience(VeskCore& handle, const AdminProfile& row)
{
    // The gainer's index lies behind a pointer, so the pointer is read first and a failed read
    // leaves the index empty.
    const std::optional<std::uint32_t> data = readGame<std::uint32_t>(handle, row.battleDataPointer);
    const std::optional<std::uint8_t> index
        = data ? readGame<std::uint8_t>(handle, *data + row.gainerIndexOffset) : std::nullopt;
    // An empty optional compares unequal to 2, so a failed read refuses as well. The index must
    // name one of the six party places.
    if (readGame<std::uint8_t>(handle, row.experienceState + 28) != 2 || !index || *index >= 6) {
        return false;
    }
    // Party records are 100 bytes apart, so index 2 starts 200 bytes into the party.
    const std::uint32_t record = row.playerParty + 100u * *index;
    const std::optional<std::uint8_t> flags = readGame<std::uint8_t>(handle, record + 19);
    const std::optional<std::uint8_t> level = readGame<std::uint8_t>(handle, record + 84);
    const std::optional<std::uint16_t> hp = readGame<std::uint16_t>(handle, record + 86);
    const std::optional<std::uint32_t> experience = readGame<std::uint32_t>(handle, row.experienceValue);
    // Of the two low flag bits, bit 1 must be set and bit 0 clear. A Pokémon that has fainted or
    // reached level 100 is left alone.
    if (!flags || (*flags & 0x03) != 0x02 || !level || *level >= 100 || !hp || *hp == 0 || !experience
        || *experience < 1 || *experience > highestExperienceToMultiply) {
        return false;
    }
    // The cap just checked rules out overflow; 200 becomes 1000.
    const std::uint32_t multiplied = *experience * 5;
    return vesk_core_write_memory(&handle, row.experienceValue, &multiplied, sizeof multiplied)
        == VESK_RESULT_OK;
}

// Whether the ball about to be thrown at a wild Pokémon that can be caught should catch it.
bool sureCatch(VeskCore& handle, const AdminProfile& row)
{
    const std::optional<std::uint8_t> target = readGame<std::uint8_t>(handle, row.targetBattler);
    const std::optional<std::uint8_t> attacker = readGame<std::uint8_t>(handle, row.attackingBattler);
    const std::optional<std::uint16_t> ball = readGame<std::uint16_t>(handle, row.ballItem);
    // Battlers 0 and 2 face 1 and 3, so the only accepted pairs are 0 against 1 and 2 against 3.
    // Every read must succeed, and the guard word must be 0.
    if (readGame<std::uint32_t>(handle, row.catchGuard) != 0 || !target || (*target != 1 && *target != 3)
        || !attacker || (*attacker != 0 && *attacker != 2) || *target != *attacker + 1 || !ball
        || !ballAllowed(row, *ball)) {
        return false;
    }
    // With the default record size of 88, battler 3 starts 264 bytes into the table.
    const std::uint32_t record = row.battleMons + row.battleMonSize * *target;
    const std::optional<std::uint16_t> species = readGame<std::uint16_t>(handle, record);
    const std::optional<std::uint16_t> hp = readGame<std::uint16_t>(handle, record + row.battleMonHPOffset);
    // The species bound is checked before the number is used to index the species table in the
    // ROM.
    if (!species || *species < 1 || *species > row.highestSpecies || !hp || *hp == 0) {
        return false;
    }
    const std::optional<std::span<const std::uint8_t>> catchRate
        = romSpan(handle, romBase + row.speciesInfoOffset + row.speciesInfoSize * *species + 8, 1);
    // A species whose catch rate is 0 is left to the game's own outcome.
    return catchRate && (*catchRate)[0] != 0;
}

void battle_refresh(CheatHook&, void* context)
{
    auto& control = *static_cast<BattleControl*>(context);
    VeskCore& handle = *control.handle;
    ControlSlot& slot = handle.policies.battleControls[control.slot];
    const AdminProfile& row = control.row;
    // The generation is compared at every hit, so a control armed for an earlier one does nothing.
    // The save blocks are checked again too, since they can move after arming.
    if (slot.phase != controlPending || slot.token != handle.packet.generation
        || !admin_save_blocks(handle, row, control.trainerId)) {
        return;
    }
    const std::optional<std::uint8_t> inBattle = readGame<std::uint8_t>(handle, row.inBattle);
    const std::optional<std::uint32_t> flags = readGame<std::uint32_t>(handle, row.battleTypeFlags);
    const std::uint32_t allowed
        = control.slot == VESK_BATTLE_ADMIN_NEXT_CATCH ? row.nextCatchBattleTypes : row.experienceBattleTypes;
    // Each flag that is set must be among the allowed ones: with 0x0C allowed, 0x08 passes and
    // 0x09 does not. A failed read counts as a refusal.
    if (!inBattle || !(*inBattle & 2) || readGame<std::uint8_t>(handle, row.battleOutcome) != 0 || !flags
        || (*flags & ~allowed) != 0) {
        return;
    }
    if (control.slot == VESK_BATTLE_ADMIN_EXPERIENCE) {
        // The result adds 0 or 1, and the phase stays pending, so the next gain is multiplied as
        // well.
        slot.applications += multiplyExperience(handle, row);
        return;
    }
    if (sureCatch(handle, row)) {
        // The register is changed just before the hooked instruction uses it. The phase then
        // leaves pending, so later throws are untouched; a throw that fails sureCatch keeps the
        // control waiting.
        cpuOf(handle).gprs[row.catchRegister] = 255;
        slot.phase = controlConsumed;
        ++slot.applications;
    }
}

} // namespace

bool ownerMayUseTools(const VeskCore& handle, std::uint64_t generation)
{
    return handle.loaded == 1 && !handle.crashed && generation == handle.packet.generation
        && handle.script_count == 0 && handle.held_keys == 0 && !flashBusy(handle);
}

bool admin_save_blocks(VeskCore& handle, const AdminProfile& row, std::span<const std::uint8_t, 4> trainerId)
{
    const std::optional<std::uint32_t> block1 = readGame<std::uint32_t>(handle, row.saveBlock1Pointer);
    const std::optional<std::uint32_t> block2 = readGame<std::uint32_t>(handle, row.saveBlock2Pointer);
    // Both blocks must be at or above their lowest address, or the unsigned subtractions below
    // would wrap to huge shifts.
    if (!block1 || !block2 || *block1 < row.lowestSaveBlock1 || *block2 < row.lowestSaveBlock2) {
        return false;
    }
    const std::uint32_t shift = *block1 - row.lowestSaveBlock1;
    const std::optional<std::array<std::uint8_t, 4>> stored
        = readGame<std::array<std::uint8_t, 4>>(handle, *block2 + 10);
    // If both blocks lie 8 bytes above their lowest address, the shift is accepted; 8 for one and
    // 12 for the other is refused. The largest accepted shift is 124.
    return shift == *block2 - row.lowestSaveBlock2 && shift <= 124 && shift % 4 == 0 && stored
        && std::equal(trainerId.begin(), trainerId.end(), stored->begin());
}

std::unique_ptr<CheatHook> admin_hook_for(
    VeskCore& handle, const char* name, std::uint32_t address, CheatHook::Step step, void* context)
{
    std::unique_ptr<CheatHook> hook;
    if (isHooked(handle.core, address)) {
        // Another set holds the breakpoint: this one runs over it and leaves the instruction to that set.
        std::uint16_t original = 0;
        if (vesk_core_read_memory(&handle, address, &original, sizeof original) != VESK_RESULT_OK) {
            return nullptr;
        }
        hook = CheatHook::adopt(handle.core, name, address, true, original, step, context);
    } else {
        hook = CheatHook::install(handle.core, name, address, true, step, context);
    }
    if (hook) {
        hook->runFirst();
    }
    return hook;
}

std::optional<std::array<std::uint8_t, 4>> operatorTrainerId(
    const std::uint8_t* trainerId, std::uint64_t length)
{
    if (!trainerId || length != 4) {
        return std::nullopt;
    }
    // The ID is copied, so the caller's buffer need not outlive the call.
    std::array<std::uint8_t, 4> id {};
    std::copy_n(trainerId, 4, id.begin());
    return id;
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_arm_battle_admin(VeskCore* handle, uint32_t slot, uint64_t generation, uint64_t revision,
    const uint8_t* trainer_id, uint64_t trainer_id_length)
{
    if (!handle || !ownerMayUseTools(*handle, generation)) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<std::array<std::uint8_t, 4>> trainer
        = operatorTrainerId(trainer_id, trainer_id_length);
    // The slot is tested before it indexes the array, and the order of the conditions keeps it so.
    // Revisions must rise within a slot: after 5, the next must be at least 6.
    if (revision == 0 || slot > 1 || !trainer || revision <= handle->policies.battleControls[slot].revision) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    ControlSlot& control = handle->policies.battleControls[slot];
    // A consumed control still holds its record, because battle_refresh changes only the phase;
    // the slot must be emptied before it can be armed again.
    if (control.hook) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<AdminProfile> row
        = admin_profile(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }));
    const std::uint32_t address = !row         ? 0
        : slot == VESK_BATTLE_ADMIN_NEXT_CATCH ? row->nextCatchHook
                                               : row->experienceHook;
    // Address 0 covers both an unknown cartridge and a profile without this hook, so `row` holds a
    // value from here on.
    if (address == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!admin_save_blocks(*handle, *row, *trainer)) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto battle = std::make_unique<BattleControl>();
    battle->handle = handle;
    battle->slot = slot;
    battle->row = *row;
    battle->trainerId = *trainer;
    // The hook gets the record's raw address, which stays the same when ownership moves into the
    // slot below.
    std::unique_ptr<CheatHook> hook
        = admin_hook_for(*handle, battleControlSetName, address, battle_refresh, battle.get());
    if (!hook) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    battle->hooks.push_back(std::move(hook));
    control.hook = std::move(battle);
    // The slot is filled only once nothing can fail any more, so a refused call leaves its
    // revision and counters as they were.
    control.token = generation;
    control.revision = revision;
    control.applications = 0;
    control.phase = controlPending;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_battle_admin_status(const VeskCore* handle, uint32_t slot, VeskBattleAdminStatus* status)
{
    if (!handle || !status || slot > 1 || handle->loaded != 1) {
        return VESK_RESULT_INVALID_STATE;
    }
    const ControlSlot& control = handle->policies.battleControls[slot];
    *status = {};
    // This is the handle's current generation, not the one the control was armed for.
    status->generation = handle->packet.generation;
    status->revision = control.revision;
    status->applications = control.applications;
    status->state = control.phase;
    return VESK_RESULT_OK;
}

} // extern "C"
