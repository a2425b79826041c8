#ifndef VESK_SAVE_H
#define VESK_SAVE_H

/* Validation of third-generation Pokémon flash saves (FireRed, Emerald and hacks built on them).
 * Pure and reentrant: any thread may call it. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VESK_SAVE_IMAGE_SIZE = 131072,
    VESK_SAVE_SECTION_COUNT = 14,
};

/* Values of VeskSaveValidationResult.status, in the order the checks are made. */
enum {
    VESK_SAVE_VALID = 0,
    VESK_SAVE_NULL_ARGUMENT = 1,
    VESK_SAVE_BAD_IMAGE_LENGTH = 2,
    VESK_SAVE_BAD_SECTION_SIZES = 3,
    VESK_SAVE_NO_SIGNATURE = 4,
    VESK_SAVE_UNORDERED_COUNTERS = 5,
    VESK_SAVE_NO_INTACT_SLOT = 6,
};

typedef struct VeskSaveValidationResult {
    int32_t status;
    uint32_t save_counter; /* the chosen copy's counter; 0 unless status is VESK_SAVE_VALID */
    int64_t slot; /* 0 or 1; -1 unless status is VESK_SAVE_VALID */
} VeskSaveValidationResult;

/* Finds the complete, intact copy with the newest save counter in a 131,072-byte image.
 * section_sizes holds the payload length of each section id 0 to 13 (4 to 4,084, multiples of 4).
 * Only reads the image and allocates nothing. */
VeskSaveValidationResult vesk_save_validate(
    const uint8_t* image, size_t image_length, const uint64_t* section_sizes, size_t section_size_count);

#ifdef __cplusplus
}
#endif

#endif
