#ifndef VESK_OPERATOR_TOOLS_H
#define VESK_OPERATOR_TOOLS_H

/* Operator tools: authorised cheat programs that write plain values into work RAM at the end of every
 * frame. Emulator thread only, like every other entry point. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Formats of a cheat program. */
enum {
    VESK_CHEATS_GAMESHARK = 1,
    VESK_CHEATS_ACTION_REPLAY = 2,
    VESK_CHEATS_CODEBREAKER = 3,
    VESK_CHEATS_RAW = 4, /* address:value with 2, 4 or 8 value digits */
};

/* Results of the cheat entry points. */
enum {
    VESK_CHEATS_VALID = 0,
    VESK_CHEATS_INVALID_FORMAT = 1,
    VESK_CHEATS_INVALID_SYNTAX = 2,
    VESK_CHEATS_TOO_LARGE = 3,
    VESK_CHEATS_INCOMPLETE = 4,
    VESK_CHEATS_UNSUPPORTED_OPERATION = 5,
    VESK_CHEATS_UNSUPPORTED_ROM = 6,
    VESK_CHEATS_INVALID_OWNER = 7,
    VESK_CHEATS_ALLOCATION_FAILED = 8,
};

typedef struct VeskCheatReceipt {
    uint32_t lines;
    uint32_t writes;
    uint32_t failing_line; /* 1-based; 0 on success */
} VeskCheatReceipt;

/* At most 4,096 bytes, 64 lines and 256 codes; lines end with a line feed (a carriage return before it
 * is dropped). */
int32_t vesk_core_validate_cheats(
    uint32_t format, const char* text, uint64_t text_length, VeskCheatReceipt* receipt);
/* Replaces the authorised program of the running game; the previous one stays when this one is refused. */
int32_t vesk_core_replace_cheats(VeskCore* handle, uint64_t generation, uint32_t format, const char* text,
    uint64_t text_length, VeskCheatReceipt* receipt);
int32_t vesk_core_clear_cheats(VeskCore* handle, uint64_t generation);

typedef struct VeskWildStatus {
    uint64_t generation;
    uint64_t revision;
    uint32_t state; /* 0 off, 1 pending, 2 consumed, 3 cancelled */
} VeskWildStatus;

/* The next wild Pokémon the game creates becomes this national species at this level (1 to 386, 1 to
 * 100), shiny or not; species 0 and level 0 with the shiny flag keep the game's choice and make it shiny.
 * trainer_id: 4 bytes, the trainer ID the running game must carry. */
VeskResult vesk_core_arm_wild(VeskCore* handle, uint64_t generation, uint64_t revision,
    uint16_t national_species, uint8_t level, uint8_t shiny, uint32_t personality_entropy,
    const uint8_t* trainer_id, uint64_t trainer_id_length);
VeskResult vesk_core_clear_wild(VeskCore* handle, uint64_t generation);
VeskResult vesk_core_wild_status(const VeskCore* handle, VeskWildStatus* status);

/* Leased battle control, slot 0: the next ball thrown at a wild Pokémon catches it; slot 1: party
 * Pokémon gain five times the experience until the slot is cleared (vesk_core_clear_battle_admin). */
enum {
    VESK_BATTLE_ADMIN_NEXT_CATCH = 0,
    VESK_BATTLE_ADMIN_EXPERIENCE = 1,
};

typedef struct VeskBattleAdminStatus {
    uint64_t generation;
    uint64_t revision;
    uint64_t applications;
    uint32_t state; /* 0 off, 1 pending, 2 consumed, 3 cancelled */
} VeskBattleAdminStatus;

/* trainer_id: 4 bytes, the trainer ID the running game must carry; revision above the slot's last. */
VeskResult vesk_core_arm_battle_admin(VeskCore* handle, uint32_t slot, uint64_t generation, uint64_t revision,
    const uint8_t* trainer_id, uint64_t trainer_id_length);
VeskResult vesk_core_battle_admin_status(
    const VeskCore* handle, uint32_t slot, VeskBattleAdminStatus* status);

#ifdef __cplusplus
}
#endif

#endif
