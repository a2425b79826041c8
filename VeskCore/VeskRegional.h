#ifndef VESK_REGIONAL_H
#define VESK_REGIONAL_H

/* The regional obedience policy: Pokémon that arrived from another region obey like another trainer's,
 * and on Liquid Crystal the rival can follow the starter the player chose. Emulator thread only, like
 * every other entry point. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VESK_REGIONAL_DIGEST_SIZE = 32,
    /* An imported instance: identifier (16, not all zero), a non-zero u64, the Pokémon's native key (24). */
    VESK_REGIONAL_INSTANCE_SIZE = 48,
    VESK_REGIONAL_INSTANCES_MAX_BYTES = 20495,
};

typedef struct VeskRegionalPolicyStatus {
    uint64_t generation;
    uint64_t revision;
    uint64_t obedience_checks;
    uint64_t rival_checks;
    uint32_t state; /* 0 off, 1 active, 2 retired, 3 failed */
} VeskRegionalPolicyStatus;

/* The running game must already carry the identity (name, gender, trainer ID). A re-apply in the same
 * generation needs the same scope and a higher revision. */
VeskResult vesk_core_apply_regional_policy(VeskCore* handle, uint64_t generation, const uint8_t* scope,
    uint64_t scope_length, const uint8_t* provenance, uint64_t provenance_length, uint64_t revision,
    const uint8_t* name, uint64_t name_length, uint8_t gender, const uint8_t* trainer_id,
    uint64_t trainer_id_length, const uint8_t* instances, uint64_t instances_length, uint8_t rival_binding);
VeskResult vesk_core_retire_regional_policy(
    VeskCore* handle, uint64_t generation, uint64_t revision, const uint8_t* scope, uint64_t scope_length);
VeskResult vesk_core_regional_policy_status(const VeskCore* handle, VeskRegionalPolicyStatus* status);

#ifdef __cplusplus
}
#endif

#endif
