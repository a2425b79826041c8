#ifndef VESK_GEN4_POLICY_H
#define VESK_GEN4_POLICY_H

/* The gen4 policy: a hack cartridge's block of digest-guarded data patches (learnsets and move lists),
 * written into the running cartridge after a load and undone by the next load, reset or destroy. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 72 bytes; every field after the generation is zero while no policy is applied. */
typedef struct VeskGen4PolicyStatus {
    uint64_t generation;
    uint64_t value;
    uint64_t patched_bytes;
    uint32_t patches_applied;
    uint32_t patch_count;
    uint8_t row_id;
    uint8_t installed;
    uint8_t identifier[32];
    uint8_t reserved[6];
} VeskGen4PolicyStatus;

/* value must be non-zero; generation is the one the status reports. 1 for a cartridge without a gen4 row,
 * 2 when the cartridge's bytes are not the ones the row was made for or the policy is applied already. */
VeskResult vesk_core_apply_gen4_policy(VeskCore* handle, uint64_t generation, uint64_t value);
VeskResult vesk_core_gen4_policy_status(const VeskCore* handle, VeskGen4PolicyStatus* record);

#ifdef __cplusplus
}
#endif

#endif
