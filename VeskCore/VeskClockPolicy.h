#ifndef VESK_CLOCK_POLICY_H
#define VESK_CLOCK_POLICY_H

/* The clock policy of the day-and-night hacks: a night tint on the picture, the game's clock following the
 * device's time, and wild encounters by the time of day, chosen by flag bits. The per-frame work runs at
 * the end of every frame of the loaded cartridge; the next load, reset or destroy undoes it. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VESK_CLOCK_NIGHT_TINT = 1,
    VESK_CLOCK_REAL_TIME = 2,
    VESK_CLOCK_TIME_ENCOUNTERS = 4,
};

/* 32 bytes; every field after the generation is zero while no policy is applied. tint_kind: 0 none,
 * 1 overworld, 2 battle. encounter_period: 0 none, 1 morning, 2 day, 3 night. */
typedef struct VeskClockPolicyStatus {
    uint64_t generation;
    uint32_t flags;
    uint32_t syncs;
    uint16_t tint_colour;
    uint8_t intensity;
    uint8_t tint_kind;
    uint8_t hours;
    uint8_t minutes;
    uint8_t encounter_period;
    uint8_t reserved0;
    uint32_t encounter_rows; /* when VESK_CLOCK_TIME_ENCOUNTERS is set */
    uint8_t installed;
    uint8_t reserved[3];
} VeskClockPolicyStatus;

/* flags: 1 to 7. 1 for a cartridge without a clock row or flags its row does not allow; 2 when its code
 * differs, an encounter slot is not as loaded, or the policy is applied already. */
VeskResult vesk_core_apply_clock_policy(VeskCore* handle, uint64_t generation, uint32_t flags);
VeskResult vesk_core_clock_policy_status(const VeskCore* handle, VeskClockPolicyStatus* record);

#ifdef __cplusplus
}
#endif

#endif
