#ifndef VESK_DIFFICULTY_POLICY_H
#define VESK_DIFFICULTY_POLICY_H

/* The difficulty policy of the hack cartridges: code patches, and hooks that hold experience and Rare
 * Candy at the level cap the badges allow, tell the hack's own cap routine the same cap and return full
 * prices. The next load, reset or destroy undoes it. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 104 bytes; every field after the generation is zero while no policy is applied. */
typedef struct VeskDifficultyPolicyStatus {
    uint64_t generation;
    uint64_t value;
    uint64_t patched_bytes;
    uint64_t exp_clips;
    uint64_t exp_removed;
    uint64_t caps_set;
    uint64_t candy_blocks;
    uint32_t patches_applied;
    uint32_t patch_count;
    uint8_t row_id;
    uint8_t last_cap;
    uint8_t last_level;
    uint8_t installed;
    uint8_t identifier[32];
    uint8_t reserved[4];
} VeskDifficultyPolicyStatus;

/* value must be non-zero; generation is the one the status reports. 1 for a cartridge without a difficulty
 * row, 2 when its code is not the one the row was made for or the policy is applied already. */
VeskResult vesk_core_apply_difficulty_policy(VeskCore* handle, uint64_t generation, uint64_t value);
VeskResult vesk_core_difficulty_policy_status(const VeskCore* handle, VeskDifficultyPolicyStatus* record);

#ifdef __cplusplus
}
#endif

#endif
