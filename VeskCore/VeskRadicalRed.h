#ifndef VESK_RADICAL_RED_H
#define VESK_RADICAL_RED_H

/* Radical Red's policy: its cheat console, save gate, minimal grinding, starters, trainers' moves,
 * followers and signs follow the world's rules. Applied once per cartridge generation; load, reset and
 * destroy remove it. Emulator thread only, like every other entry point. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VeskRadicalRedPolicyStatus {
    uint64_t generation;
    uint64_t revision;
    uint64_t console_checks;
    uint64_t console_blocks;
    uint64_t console_checks_allowed;
    uint64_t save_gate_closes;
    uint64_t flag_4146_reads;
    uint8_t installed;
    uint8_t admin;
    uint64_t kanto_starter_steers;
} VeskRadicalRedPolicyStatus;

VeskResult vesk_core_apply_radical_red_policy(VeskCore* handle, uint64_t generation, uint64_t revision);
/* In admin mode the in-game cheat console works again. */
VeskResult vesk_core_set_radical_red_admin(
    VeskCore* handle, uint64_t generation, uint64_t revision, uint8_t admin);
VeskResult vesk_core_radical_red_policy_status(const VeskCore* handle, VeskRadicalRedPolicyStatus* status);

#ifdef __cplusplus
}
#endif

#endif
