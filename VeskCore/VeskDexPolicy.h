#ifndef VESK_DEX_POLICY_H
#define VESK_DEX_POLICY_H

/* The dex policy of the hack cartridges: the National Pokédex is on for every caller but the game's own
 * exempt ones, the character's shared Pokédex is merged into the game's seen and caught flags, and two
 * hacks get fast text. The next load, reset or destroy undoes it. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VESK_DEX_FLAGS_SIZE = 62,
};

/* 96 bytes; every field after the generation is zero while no policy is applied. */
typedef struct VeskDexPolicyStatus {
    uint64_t generation;
    uint64_t value;
    uint64_t national_forced;
    uint64_t national_left_alone;
    uint64_t merges;
    uint64_t merged_bits;
    uint32_t seen_total;
    uint32_t caught_total;
    uint8_t row_id;
    uint8_t installed;
    uint8_t shared_record_set;
    uint8_t identifier[32];
    uint8_t reserved[5];
} VeskDexPolicyStatus;

/* value must be non-zero; generation is the one the status reports. 1 for a cartridge without a dex row,
 * 2 when its code differs, another hook sits at one of its sites or the policy is applied already. */
VeskResult vesk_core_apply_dex_policy(VeskCore* handle, uint64_t generation, uint64_t value);
/* The shared seen and caught flags (VESK_DEX_FLAGS_SIZE bytes each, national numbers 1 to 493); generation
 * and value as the status reports them. */
VeskResult vesk_core_set_shared_dex(VeskCore* handle, uint64_t generation, uint64_t value,
    const uint8_t* seen, const uint8_t* caught, uint64_t length);
VeskResult vesk_core_dex_policy_status(const VeskCore* handle, VeskDexPolicyStatus* record);

#ifdef __cplusplus
}
#endif

#endif
