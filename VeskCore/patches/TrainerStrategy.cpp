/*
 * Lets the strategy take over switching decisions of opposing trainers while the game runs.
 * Installation checks the tables and hook sites and then places three hooks that share one
 * callback and one TrainerStrategy, owned by the handle. At each hit the callback first restores
 * the game's own instruction, then resets the battle state or asks trainer_switch_choose for a
 * decision. A decision is carried out by setting CPU registers and replacing the hooked
 * instruction with a branch; without one the game carries on by itself.
 */
#include "VeskCore/patches/TrainerStrategy.hpp"
#include "VeskCore/internal/Handle.hpp"

#include <new>

namespace veskcore {

namespace {

constexpr const char* trainerStrategySetName = "Quor trainer strategy";
// BX takes the processor state from bit 0 of its target, so code addresses loaded for it get 1
// added to stay in Thumb.
constexpr std::uint16_t thumbBxR3 = 0x4718;
constexpr std::uint16_t thumbBxLr = 0x4770;

// Hook index 0, 1 and 2 sit at hooks A, B and C.
constexpr std::array<TrainerProfileEntry, 3> strategyHookSites { decisionHook, pickHook, battleStartHook };

// The table member is an index into the row's profile, whose value there is a ROM offset; length
// is in bytes and serves to check that the table fits in the ROM.
struct StrategyTable {
    TrainerProfileEntry table;
    std::uint32_t length;
};
constexpr std::array<StrategyTable, 4> strategyTables { {
    { typeEffectiveness, 336 },
    { movesTable, 4'260 },
    { baseStatsTable, 11'536 },
    { itemsTable, 16'588 },
} };

// Reads the loaded image without a bounds check, so the caller must have checked the address
// first, as strategySitesIntact does.
std::uint16_t romHalfwordAt(const VeskCore& handle, std::uint32_t address)
{
    const std::uint64_t offset = address - romBase;
    return static_cast<std::uint16_t>(handle.rom[offset] | handle.rom[offset + 1] << 8);
}

// Needs row.expected to hold a value; trainer_switch_profiles returns before this call when it
// does not.
bool strategySitesIntact(const VeskCore& handle, const TrainerStrategyRow& row)
{
    for (const StrategyTable& table : strategyTables) {
        if (std::uint64_t { row.profile[table.table] } + table.length > handle.rom_size) {
            return false;
        }
    }
    for (std::size_t index = 0; index < strategyHookSites.size(); ++index) {
        const std::uint32_t site = row.profile[strategyHookSites[index]];
        const std::uint16_t expected = (*row.expected)[index];
        // The range tests come first because the reads depend on them. The instruction must match
        // in both the loaded image and the running core, so a site changed by another patch is
        // rejected.
        if (site < romBase || site - romBase + std::uint64_t { 2 } > handle.rom_size
            || romHalfwordAt(handle, site) != expected
            || handle.core->rawRead16(handle.core, site, -1) != expected) {
            return false;
        }
    }
    return true;
}

void setRegister(ARMCore& cpu, int index, std::uint32_t value)
{
    cpu.gprs[index] = static_cast<std::int32_t>(value);
}

void decideSwitch(TrainerStrategy& strategy, CheatHook& hook, ARMCore& cpu)
{
    const std::optional<SwitchDecision> decision = trainer_switch_choose(*strategy.handle, strategy, false);
    if (!decision) {
        return;
    }
    const std::array<std::uint32_t, trainerProfileEntries>& profile = strategy.row.profile;
    hook.setInstructionToExecute(thumbBxR3);
    if (decision->slot == noSwitchSlot) {
        setRegister(cpu, 3, profile[noSwitch] + 1);
        return;
    }
    const SwitchDecisionSite& site = decision->site;
    // Emerald has one byte per battler, so battler 1 is at 661; the other rules use a single byte
    // at 146.
    const std::uint32_t target = strategy.row.rules == RandomRules::emerald
        ? site.battleState + 660 + site.battler
        : site.battleState + 146;
    const auto slot = static_cast<std::uint8_t>(decision->slot);
    // The slot is written before any register changes, so on failure it is enough to put the
    // original instruction back and let the game decide.
    if (vesk_core_write_memory(strategy.handle, target, &slot, 1) != VESK_RESULT_OK) {
        hook.setInstructionToExecute((*strategy.row.expected)[0]);
        return;
    }
    setRegister(cpu, 0, 1);
    setRegister(cpu, 1, 2);
    setRegister(cpu, 2, 0);
    setRegister(cpu, 3, profile[sendSwitch] + 1);
    // The branch through r3 does not set the link register, so it is set here to make the send
    // routine return to afterSwitch.
    setRegister(cpu, ARM_LR, profile[afterSwitch] + 1);
    strategy.lastSwitchTurn = site.turn;
    strategy.switched = 1;
    // Records the slot being switched out, not the one coming in.
    strategy.lastSlot = site.partySlot;
    ++strategy.battleSwitches;
    ++strategy.switchesTotal;
}

// Answers in place of the game's routine: r0 carries the chosen slot and BX LR returns to the
// caller at once. If the game already has a pending slot, or no slot was chosen, its own routine
// runs.
void pickSwitchIn(TrainerStrategy& strategy, CheatHook& hook, ARMCore& cpu)
{
    const std::optional<SwitchDecision> decision = trainer_switch_choose(*strategy.handle, strategy, true);
    if (!decision || decision->pendingSlot != noSwitchSlot || decision->slot == noSwitchSlot) {
        return;
    }
    setRegister(cpu, 0, decision->slot);
    hook.setInstructionToExecute(thumbBxLr);
    ++strategy.forcedTotal;
}

void trainer_switch_refresh(CheatHook& hook, void* context)
{
    auto& strategy = *static_cast<TrainerStrategy*>(context);
    std::size_t index = 0;
    while (index < strategyHookSites.size()
        && strategy.row.profile[strategyHookSites[index]] != hook.address()) {
        ++index;
    }
    if (index == strategyHookSites.size()) {
        return;
    }
    // An earlier hit may have left a branch here, so the original is restored before any early
    // return below.
    hook.setInstructionToExecute((*strategy.row.expected)[index]);
    if (strategy.handle->trainer_difficulty != 1) {
        return;
    }
    ARMCore& cpu = *static_cast<ARMCore*>(strategy.handle->core->cpu);
    switch (strategyHookSites[index]) {
    case battleStartHook:
        strategy.battleStateSet = 0;
        strategy.switched = 0;
        strategy.lastSlot = noSwitchSlot;
        strategy.battleSwitches = 0;
        break;
    case decisionHook:
        decideSwitch(strategy, hook, cpu);
        break;
    default:
        pickSwitchIn(strategy, hook, cpu);
        break;
    }
}

} // namespace

void TrainerStrategy::release(VeskCore& core)
{
    // The library writes back the saved instruction, which a decision may have changed.
    for (std::size_t index = 0; index < hooks.size(); ++index) {
        // Hooks were added in the order of strategyHookSites, so the index fits expected even when
        // only some were installed.
        hooks[index]->setInstructionToExecute((*row.expected)[index]);
    }
    PolicyRecord::release(core);
}

void TrainerStrategy::startBattle(std::uint32_t trainer)
{
    battleTrainer = trainer;
    battleStateSet = 1;
    switched = 0;
    lastSlot = noSwitchSlot;
    battleSwitches = 0;
}

std::int32_t trainer_switch_profiles(VeskCore& handle)
{
    if (handle.trainer_strategy) {
        return VESK_RESULT_LOAD_FAILED;
    }
    const std::optional<TrainerStrategyRow> row = trainerStrategyRow(handle.rom_sha1);
    // No row or no known instructions is not an error: loading goes on without hooks.
    if (!row || !row->expected) {
        return VESK_RESULT_OK;
    }
    if (!strategySitesIntact(handle, *row)) {
        return VESK_RESULT_LOAD_FAILED;
    }
    auto strategy = std::unique_ptr<TrainerStrategy>(new (std::nothrow) TrainerStrategy);
    if (!strategy) {
        return VESK_RESULT_LOAD_FAILED;
    }
    strategy->handle = &handle;
    strategy->row = *row;
    for (const TrainerProfileEntry site : strategyHookSites) {
        // The hooks keep a raw pointer to the strategy. It stays valid when ownership moves to the
        // handle, since moving a unique_ptr does not move the object.
        std::unique_ptr<CheatHook> hook = CheatHook::install(handle.core, trainerStrategySetName,
            row->profile[site], true, &trainer_switch_refresh, strategy.get());
        if (!hook) {
            // Takes out the hooks already placed before the strategy they point to is destroyed.
            strategy->release(handle);
            return VESK_RESULT_LOAD_FAILED;
        }
        strategy->hooks.push_back(std::move(hook));
    }
    handle.trainer_strategy = std::move(strategy);
    return VESK_RESULT_OK;
}

} // namespace veskcore
