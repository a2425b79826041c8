#ifndef VESK_CORE_H
#define VESK_CORE_H

/* The native emulator bridge: one GBA core behind plain functions.
 * A handle has no lock: only its owner thread (the session's emulator thread) may call these functions,
 * and the library calls the bridge's callbacks on that same thread while a frame runs. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VeskCore VeskCore;

/* One numbering for every vesk_core_* operation; vesk_result_string gives the fixed text. */
typedef int32_t VeskResult;
enum {
    VESK_RESULT_OK = 0,
    VESK_RESULT_INVALID_ARGUMENT = 1,
    VESK_RESULT_INVALID_STATE = 2,
    VESK_RESULT_OUT_OF_MEMORY = 3,
    VESK_RESULT_LOAD_FAILED = 4,
    VESK_RESULT_NO_FRAME = 5,
    VESK_RESULT_BUFFER_TOO_SMALL = 6,
    VESK_RESULT_CRASHED = 7,
    VESK_RESULT_NUZLOCKE_PENDING = 8,
};

enum {
    VESK_SCREEN_WIDTH = 240,
    VESK_SCREEN_HEIGHT = 160,
    VESK_EWRAM_SIZE = 262144,
    VESK_IWRAM_SIZE = 32768,
    VESK_PALETTE_SIZE = 1024,
    VESK_KEY_SCRIPT_MAX_STEPS = 64,
    VESK_DIRECT_SAVE_KEY = 0x8000,
};

/* The last finished frame. pixels: 160 rows of 240 pixels, bytes red, green, blue, spare. */
typedef struct VeskFramePacket {
    uint64_t generation; /* 1 after the first load, +1 per reset */
    uint64_t sequence; /* frames finished since the last reset; the first has 1 */
    uint32_t emulator_frame;
    uint8_t occlusion_valid;
    uint8_t pixels[VESK_SCREEN_WIDTH * VESK_SCREEN_HEIGHT * 4];
    uint8_t ewram[VESK_EWRAM_SIZE];
    uint8_t iwram[VESK_IWRAM_SIZE];
    uint8_t occlusion[VESK_SCREEN_WIDTH * VESK_SCREEN_HEIGHT]; /* one byte a pixel */
    uint8_t palette[VESK_PALETTE_SIZE];
} VeskFramePacket;

/* One key-script step. keys: bits 0-9 are A, B, Select, Start, Right, Left, Up, Down, R, L;
 * 0x8000 is the direct-save pseudo-key. frames: 1 to 600. */
typedef struct VeskKeyStep {
    uint16_t keys;
    uint16_t frames;
} VeskKeyStep;

/* The cartridge clock. version is 1; vesk_core_copy_rtc leaves it 0 for a cartridge without a clock. */
typedef struct VeskRTCState {
    int64_t offset_seconds;
    uint32_t version;
    uint8_t control;
} VeskRTCState;

/* Progress of the latest direct-save attempt; all zero before the first press. */
typedef struct VeskDirectSaveStatus {
    uint64_t request;
    uint64_t armed_frame;
    uint64_t started_frame;
    uint64_t changed_frame;
    uint64_t frame;
    uint32_t baseline_counter;
    uint32_t counter;
    uint16_t attempt_status;
    uint8_t phase; /* 0 idle, 1 armed, 2 running, 3 done, 4 refused, 5 failed */
    uint8_t refusal;
    uint8_t flag_value;
    uint8_t background;
    uint32_t job_frames;
    uint32_t cells_restored;
} VeskDirectSaveStatus;

/* Lifecycle */
VeskCore* vesk_core_create(void);
void vesk_core_destroy(VeskCore** handle);
VeskResult vesk_core_load(
    VeskCore* handle, const uint8_t* rom, uint64_t rom_size, const uint8_t* save, uint64_t save_size);
/* The same for an image the caller shares instead of having it copied: the core reads `rom` in place where
   it can, and calls `release(context)` exactly once, when it no longer reads it (at once when it keeps a
   copy of its own or refuses the load, else when it unloads or is destroyed). The image must not change
   until then. A null `release` is refused. A caller that holds the ROM's SHA-1 (20 bytes) already passes
   it as `rom_sha1`, so that a large image is not hashed a second time; a null digest is taken from the
   image. */
VeskResult vesk_core_load_shared(VeskCore* handle, const uint8_t* rom, uint64_t rom_size,
    const uint8_t* rom_sha1, const uint8_t* save, uint64_t save_size, void (*release)(void* context),
    void* context);
VeskResult vesk_core_reset(VeskCore* handle);
const char* vesk_result_string(VeskResult result);

/* Load options; refused with 2 once the handle is loaded. */
VeskResult vesk_core_configure_trainer_difficulty(VeskCore* handle, uint8_t enabled);
VeskResult vesk_core_configure_randomizer(VeskCore* handle, const uint8_t* seed, uint64_t count);

/* Frames */
VeskResult vesk_core_run_frame(VeskCore* handle);
VeskResult vesk_core_copy_frame(const VeskCore* handle, VeskFramePacket* destination);
/* The last finished frame in place, for a caller that keeps only parts of it: valid until the next frame,
 * load, reset or destruction of the handle. */
VeskResult vesk_core_borrow_frame(const VeskCore* handle, const VeskFramePacket** frame);

/* Keys */
VeskResult vesk_core_set_keys(VeskCore* handle, uint32_t keys);
VeskResult vesk_core_key_script(VeskCore* handle, const VeskKeyStep* steps, uint64_t count);
void vesk_core_release_keys(VeskCore* handle);

/* Work RAM by bus address (read and write) and the ROM as loaded (read only). */
VeskResult vesk_core_read_memory(VeskCore* handle, uint32_t address, void* destination, uint64_t count);
VeskResult vesk_core_write_memory(VeskCore* handle, uint32_t address, const void* source, uint64_t count);

/* Audio: interleaved stereo samples; returns the number of sample frames read. */
uint64_t vesk_core_read_audio(VeskCore* handle, int16_t* destination, uint64_t capacity);
uint32_t vesk_core_audio_rate(const VeskCore* handle);

/* Cartridge clock */
bool vesk_core_has_rtc(const VeskCore* handle);
VeskResult vesk_core_copy_rtc(const VeskCore* handle, VeskRTCState* destination);
VeskResult vesk_core_restore_rtc(VeskCore* handle, const VeskRTCState* source);

/* Save watch */
uint64_t vesk_core_save_notifications(const VeskCore* handle);
uint64_t vesk_core_save_activity(const VeskCore* handle);
bool vesk_core_flash_busy(const VeskCore* handle);

/* Direct save */
bool vesk_core_supports_direct_save(const VeskCore* handle);
VeskResult vesk_core_direct_save_status(const VeskCore* handle, VeskDirectSaveStatus* destination);
VeskResult vesk_core_direct_save_settle(VeskCore* handle);

/* In-game patches: the battle operator control of a kind (0 next catch, 1 battle experience) is removed;
 * its phase becomes cancelled unless it was consumed. token is the current frame packet's generation. */
VeskResult vesk_core_clear_battle_admin(VeskCore* handle, uint32_t kind, uint64_t token);

#ifdef __cplusplus
}
#endif

#endif
