#ifndef VESK_REDUX_H
#define VESK_REDUX_H

/* Crystal Advance Redux's policies: its geography (blocked maps, story kept away from them) and the
 * world's level cap. Both are applied once per cartridge generation, right after a load; load, reset and
 * destroy remove them. Emulator thread only, like every other entry point. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VeskReduxGeographyStatus {
    uint64_t generation;
    uint64_t revision;
    uint64_t blocked_lookups;
    /* The last access turned away. transition: a warp index, or 254 for the entrance script ended. */
    uint8_t source_group;
    uint8_t source_number;
    uint8_t transition;
    uint8_t destination_group;
    uint8_t destination_number;
    uint32_t state; /* 0 off, 1 active, 2 retired, 3 failed */
} VeskReduxGeographyStatus;

/* catalog: the VESK_GEOGRAPHY_CATALOG_SIZE bytes of vesk_geography_catalog; revision above the last one
 * applied in this generation. There is no retire: load, reset and destroy retire it. */
VeskResult vesk_core_apply_redux_geography_policy(VeskCore* handle, uint64_t generation, uint64_t revision,
    const uint8_t* catalog, uint64_t catalog_length);
VeskResult vesk_core_redux_geography_policy_status(const VeskCore* handle, VeskReduxGeographyStatus* status);

/* value must not be 0 (the session passes 1). */
VeskResult vesk_core_apply_redux_level_cap(VeskCore* handle, uint64_t generation, uint64_t value);

#ifdef __cplusplus
}
#endif

#endif
