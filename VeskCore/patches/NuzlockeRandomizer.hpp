#pragma once

// The nuzlocke randomizer of the hack cartridges: starters and wild species drawn once after the load, and
// trainer Pokémon replaced as the game creates them.

#include "VeskCore/patches/HackProfiles.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"

#include <cstdint>

struct VeskCore;

namespace veskcore {

// The species a trainer's party slot gets: the same in every battle of the run.
std::uint16_t nzr_trainer_species(const VeskCore& handle, const HackProfile& profile, std::uint16_t opponentA,
    std::uint16_t opponentB, std::uint32_t slot);
// Radical Red's rival: its starter line from the new starters; 0 when the rule does not apply.
std::uint16_t nzr_rr_rival_species(VeskCore& handle, const HackProfile& profile, std::uint16_t trainer,
    std::uint32_t slot, std::uint16_t species, std::uint32_t level);

namespace runrules {

// Hooks 9 and 10 and the trainer-moves step of a trainer battle's start.
void nzr_trainer_field(const HookRun& run, CheatHook& hook, const RunRuleHookSlot& slot);
void nzr_trainer_created(const HookRun& run);
void nzr_trainer_moves(const HookRun& run);

} // namespace runrules

} // namespace veskcore
