#ifndef VESK_NUZLOCKE_H
#define VESK_NUZLOCKE_H

/* The nuzlocke run-rules layer on a loaded core: its native events, the answers the app gives them and the
 * lists of dead Pokémon and pending catches. Emulator thread only, like every other entry point. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VESK_NUZLOCKE_EVENT_SIZE = 768,
    VESK_NUZLOCKE_BOXED_RECORD_SIZE = 80,
    VESK_NUZLOCKE_DEAD_IDENTITY_SIZE = 9,
    VESK_NUZLOCKE_PARTY_SIZE = 600,
    VESK_NUZLOCKE_BOXES_SIZE = 33600,
    VESK_NUZLOCKE_CHECKPOINT_SIZE = 196608,
    VESK_NUZLOCKE_CHECKPOINT_INFO_SIZE = 360,
    VESK_NUZLOCKE_SAVE_IMAGE_SIZE = 131072,
    VESK_NUZLOCKE_RECOVERED_RECORD_SIZE = 232,
};

/* Values of the kind field (offset 28) of an event record. */
enum {
    VESK_NUZLOCKE_WILD_START = 1,
    VESK_NUZLOCKE_CAUGHT = 2,
    VESK_NUZLOCKE_DEATH = 3,
    VESK_NUZLOCKE_WIPE = 4,
    VESK_NUZLOCKE_ENCOUNTER_END = 5,
    VESK_NUZLOCKE_CAPTURE_DELIVERED = 6,
};

/* 40 bytes; without a layer every field but the generation is 0. */
typedef struct VeskNuzlockeStatus {
    uint64_t generation;
    uint64_t battle_serial;
    uint64_t next_event_sequence;
    uint32_t queued_events;
    uint32_t dead_count;
    uint8_t attached;
    uint8_t failed;
    uint8_t permission_set;
    uint8_t capture_allowed;
    uint32_t reserved;
} VeskNuzlockeStatus;

/* Attaches the layer to the cartridge loaded under `generation` (read from the status): 1 for a cartridge
 * the run rules do not cover, 2 when its hook sites or free space differ from what they expect. */
VeskResult vesk_core_nuzlocke_attach(VeskCore* handle, uint64_t generation);
VeskResult vesk_core_nuzlocke_status(const VeskCore* handle, VeskNuzlockeStatus* record);
/* Copies the oldest queued event (VESK_NUZLOCKE_EVENT_SIZE bytes) without removing it; 5 when none waits. */
VeskResult vesk_core_nuzlocke_peek(const VeskCore* handle, uint8_t* buffer);
VeskResult vesk_core_nuzlocke_capture_permission(
    VeskCore* handle, uint64_t generation, uint64_t battle_serial, uint8_t allowed);
VeskResult vesk_core_nuzlocke_ack(VeskCore* handle, uint64_t generation, uint64_t sequence);

/* Dead Pokémon as boxed records or as their 9-byte identities, merged into the dead list. */
VeskResult vesk_core_nuzlocke_restore_dead(
    VeskCore* handle, uint64_t generation, const uint8_t* records, uint64_t length);
VeskResult vesk_core_nuzlocke_restore_dead_identities(
    VeskCore* handle, uint64_t generation, const uint8_t* identities, uint64_t length);
/* Replaces the catches still waiting for the service (boxed records). */
VeskResult vesk_core_nuzlocke_set_pending_catches(
    VeskCore* handle, uint64_t generation, const uint8_t* records, uint64_t length);

/* Party, party count and the 14 boxes, copied at a safe point of the overworld (else 2). */
VeskResult vesk_core_nuzlocke_storage_snapshot(VeskCore* handle, uint64_t generation, uint8_t* party,
    uint64_t party_length, uint8_t* party_count, uint8_t* boxes, uint64_t boxes_length);
/* Moves dead Pokémon out of the party as planned from a snapshot: written only when the game still holds the
 * snapshot (else 2) and the layer's own plan gives exactly the party and boxes asked for (else 1). */
VeskResult vesk_core_nuzlocke_apply_quarantine(VeskCore* handle, uint64_t generation,
    const uint8_t* party_before, uint8_t party_count_before, const uint8_t* party_after,
    uint8_t party_count_after, uint64_t party_length, const uint8_t* boxes_before, const uint8_t* boxes_after,
    uint64_t boxes_length);

/* A self-checking image of everything needed to rebuild the game's save as of the oldest queued event
 * (VESK_NUZLOCKE_CHECKPOINT_SIZE bytes); copying it lets that event be acknowledged. */
VeskResult vesk_core_nuzlocke_copy_checkpoint(VeskCore* handle, uint64_t generation, uint64_t sequence,
    uint8_t* buffer, uint64_t capacity, uint64_t* length);
/* Readers of a checkpoint image; both refuse an image that does not validate with 1. */
VeskResult vesk_core_nuzlocke_checkpoint_info(const uint8_t* image, uint64_t length, uint8_t* record);
VeskResult vesk_core_nuzlocke_checkpoint_battery(
    const uint8_t* image, uint64_t length, uint8_t* buffer, uint64_t capacity, uint64_t* battery_length);

/* Rebuild the battery save of a checkpoint (VESK_NUZLOCKE_SAVE_IMAGE_SIZE bytes into `buffer`) on a scratch
 * core with the game's own save routine, dead Pokémon (9-byte identities) at 0 HP, and describe it in a
 * VESK_NUZLOCKE_RECOVERED_RECORD_SIZE record. Recovery replays what the event's battle left behind;
 * projection gives the save the game would hold had it saved at the start of the pending wild battle. */
VeskResult vesk_core_nuzlocke_recover_save(VeskCore* handle, const uint8_t* image, uint64_t length,
    const uint8_t* dead_identities, uint64_t dead_length, uint8_t* buffer, uint64_t capacity,
    uint64_t* result_length, uint8_t* record);
VeskResult vesk_core_nuzlocke_project_held_save(VeskCore* handle, const uint8_t* image, uint64_t length,
    const uint8_t* dead_identities, uint64_t dead_length, uint8_t* buffer, uint64_t capacity,
    uint64_t* result_length, uint8_t* record);
/* Installs a projected save of the pending wild battle as the running game's save, once proven against a
 * fresh checkpoint and projection of that event. */
VeskResult vesk_core_nuzlocke_apply_recovery_baseline(VeskCore* handle, uint64_t generation,
    uint64_t sequence, const uint8_t* image, uint64_t length, const uint8_t* save, uint64_t save_length);

/* Randomizes a hack cartridge's starters and wild encounters from the configured seed, once per load: 1 for
 * a cartridge it does not cover, 2 without a seed, when already applied, or when the cartridge is not as
 * expected (nothing is then written). */
VeskResult vesk_core_apply_nuzlocke_randomizer(VeskCore* handle);

#ifdef __cplusplus
}
#endif

#endif
