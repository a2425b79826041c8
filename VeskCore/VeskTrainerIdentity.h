#ifndef VESK_TRAINER_IDENTITY_H
#define VESK_TRAINER_IDENTITY_H

/* The trainer identity lease: while armed, a new game's setup stores the character's trainer ID in
 * place of the one it drew. Emulator thread only, like every other entry point. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Values of the state field. */
enum {
    VESK_TRAINER_IDENTITY_IDLE = 0,
    VESK_TRAINER_IDENTITY_ARMED = 1,
    VESK_TRAINER_IDENTITY_COMPLETED = 2,
    VESK_TRAINER_IDENTITY_CANCELLED = 3,
    VESK_TRAINER_IDENTITY_FAILED = 4,
};

typedef struct VeskTrainerIdentityStatus {
    uint64_t generation;
    uint32_t state;
    uint8_t bytes_written;
} VeskTrainerIdentityStatus;

/* name: 8 bytes in the game's encoding with at least one 0xFF; gender 0 or 1; trainer_id: 4 bytes in
 * the order the game stores them. Arms only on a game loaded without a save that has not begun a new
 * game; the lease ends 7,200 frames after arming. */
VeskResult vesk_core_arm_trainer_identity(VeskCore* handle, uint64_t generation, const uint8_t* name,
    uint64_t name_length, uint8_t gender, const uint8_t* trainer_id, uint64_t trainer_id_length);
void vesk_core_cancel_trainer_identity(VeskCore* handle);
VeskResult vesk_core_trainer_identity_status(const VeskCore* handle, VeskTrainerIdentityStatus* status);

#ifdef __cplusplus
}
#endif

#endif
