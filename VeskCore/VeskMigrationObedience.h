#ifndef VESK_MIGRATION_OBEDIENCE_H
#define VESK_MIGRATION_OBEDIENCE_H

/* Migration obedience: the listed Pokémon that came from another region obey in the player's party of a
 * hack cartridge, while the game's player is the character the list belongs to. */

#include "VeskCore/VeskCore.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VESK_MIGRATION_DIGEST_SIZE = 32,
    VESK_MIGRATION_NAME_SIZE = 8,
    VESK_MIGRATION_ENTRY_SIZE = 8, /* personality u32, then original trainer id u32 */
    VESK_MIGRATION_MAX_ENTRIES = 756,
};

/* 40 bytes; every field after the generation is zero while no policy is installed. */
typedef struct VeskMigrationObedienceStatus {
    uint64_t generation;
    uint64_t revision;
    uint64_t checks;
    uint64_t grants;
    uint32_t entry_count;
    uint8_t active;
    uint8_t reserved[3];
} VeskMigrationObedienceStatus;

/* Installs, or replaces with a revision at least as new for the same scope, the policy of one character:
 * its native name (8 bytes ending in 0xFF), gender (0 or 1) and trainer id (4 bytes), and the entries of its
 * migrated Pokémon. 1 for bad arguments or a cartridge without a row, 2 for a stale generation, code that
 * differs, another scope or an older revision. */
VeskResult vesk_core_apply_migration_obedience(VeskCore* handle, uint64_t generation, const uint8_t* scope,
    uint64_t scope_length, const uint8_t* provenance, uint64_t provenance_length, uint64_t revision,
    const uint8_t* name, uint64_t name_length, uint8_t gender, const uint8_t* trainer_id,
    uint64_t trainer_id_length, const uint8_t* entries, uint64_t entries_length);
/* Removes the policy applied under this generation, revision and scope; 2 for any other. */
VeskResult vesk_core_retire_migration_obedience(
    VeskCore* handle, uint64_t generation, uint64_t revision, const uint8_t* scope, uint64_t scope_length);
VeskResult vesk_core_migration_obedience_status(const VeskCore* handle, VeskMigrationObedienceStatus* record);

#ifdef __cplusplus
}
#endif

#endif
