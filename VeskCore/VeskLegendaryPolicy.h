#ifndef VESK_LEGENDARY_POLICY_H
#define VESK_LEGENDARY_POLICY_H

/* The legendary policy of the hack cartridges: cartridge patches and hooks that keep restricted species
 * out of the game's starters, catches and day-care eggs. The next load, reset or destroy undoes it. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 56 bytes; every field after the generation is zero while no policy is applied. */
typedef struct VeskLegendaryPolicyStatus {
    uint64_t generation;
    uint64_t value;
    uint64_t flag_hits;
    uint64_t catch_hits;
    uint64_t egg_blocks;
    uint32_t patches_applied;
    uint16_t row_value; /* the row's second patch figure */
    uint8_t row_id;
    uint8_t installed;
    uint8_t reserved[8];
} VeskLegendaryPolicyStatus;

/* value must be non-zero; generation is the one the status reports. 1 for a cartridge without a legendary
 * row, 2 when its code or patched bytes differ, another hook sits at one of its sites, or the policy is
 * applied already. */
VeskResult vesk_core_apply_legendary_policy(VeskCore* handle, uint64_t generation, uint64_t value);
VeskResult vesk_core_legendary_policy_status(const VeskCore* handle, VeskLegendaryPolicyStatus* record);

#ifdef __cplusplus
}
#endif

#endif
