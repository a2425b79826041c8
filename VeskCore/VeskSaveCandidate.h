/* A copy of the running cartridge's save memory. Only the handle's owner thread calls it. */
#ifndef VESK_SAVE_CANDIDATE_H
#define VESK_SAVE_CANDIDATE_H

#include "VeskCore/VeskCore.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets *length to 0, then copies the save memory into destination and reports its length: 1 when length
 * is null; 2 when nothing is loaded, the trainer identity writer is armed or has failed, or the regional
 * policy failed; 0 with length 0 for a cartridge without save memory; 6 (with the length) when destination
 * is null or smaller than the save. */
VeskResult vesk_core_copy_save_candidate(
    VeskCore* handle, uint8_t* destination, uint64_t capacity, uint64_t* length);

#ifdef __cplusplus
}
#endif

#endif
