#ifndef VESK_LIQUID_CRYSTAL_WARP_H
#define VESK_LIQUID_CRYSTAL_WARP_H

/* Liquid Crystal's geography for a Johto character: warps, saved return warps and the entrance script
 * that lead into Kanto are turned away, and a loaded save standing in Kanto is moved back on continue.
 * Emulator thread only, like every other entry point. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { VESK_LC_WARP_DIGEST_SIZE = 32 };

typedef struct VeskLcWarpPolicyStatus {
    uint64_t generation;
    uint64_t revision;
    uint64_t blocked_lookups;
    /* The last access turned away. transition: a warp index (0 to 249), 250 continue repaired, 251 saved
     * return warp rewritten, 252 flight cancelled, 253 ship declined, 254 entrance script ended, 255 border
     * blocked. */
    uint8_t source_group;
    uint8_t source_number;
    uint8_t transition;
    uint8_t destination_group;
    uint8_t destination_number;
    uint32_t state; /* 0 off, 1 active, 2 retired, 3 failed */
    uint32_t continue_phase; /* 0 none, 1 armed, 2 unchanged, 3 repaired */
    uint64_t silver_wing_rewards;
    uint64_t silver_wing_bag_full;
    uint8_t mt_silver_allowed;
} VeskLcWarpPolicyStatus;

/* scope: 32 bytes, not all zero; catalog: the bytes of vesk_geography_catalog; name: 8 bytes with a 0xFF
 * terminator; gender 0 or 1; trainer_id: 4 bytes. The running game must carry the identity. A re-apply in
 * the same generation needs the same scope and a higher revision. */
VeskResult vesk_core_apply_lc_static_warp_policy(VeskCore* handle, uint64_t generation, const uint8_t* scope,
    uint64_t scope_length, const uint8_t* catalog, uint64_t catalog_length, uint64_t revision,
    const uint8_t* name, uint64_t name_length, uint8_t gender, const uint8_t* trainer_id,
    uint64_t trainer_id_length);
/* The same policy armed on a save loaded with the cartridge, before its first frame: the game's continue
 * step moves a player out of a blocked map, and the blocking starts once it ran. */
VeskResult vesk_core_arm_lc_continue_policy(VeskCore* handle, uint64_t generation, const uint8_t* scope,
    uint64_t scope_length, const uint8_t* catalog, uint64_t catalog_length, uint64_t revision,
    const uint8_t* name, uint64_t name_length, uint8_t gender, const uint8_t* trainer_id,
    uint64_t trainer_id_length);
/* allowed: Mt. Silver's flag reads as set. Needs the active policy's generation, revision and scope. */
VeskResult vesk_core_set_lc_mt_silver_permission(VeskCore* handle, uint64_t generation, uint64_t revision,
    const uint8_t* scope, uint64_t scope_length, uint8_t allowed);
VeskResult vesk_core_retire_lc_static_warp_policy(
    VeskCore* handle, uint64_t generation, uint64_t revision, const uint8_t* scope, uint64_t scope_length);
VeskResult vesk_core_lc_static_warp_policy_status(const VeskCore* handle, VeskLcWarpPolicyStatus* status);

#ifdef __cplusplus
}
#endif

#endif
