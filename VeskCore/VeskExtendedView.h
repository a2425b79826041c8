/* The extended view: the emulated picture widened by bands that the bridge rebuilds from the game's
 * own map data. Only the handle's owner thread (the session's emulator thread) calls these. */
#ifndef VESK_EXTENDED_VIEW_H
#define VESK_EXTENDED_VIEW_H

#include "VeskCore/VeskCore.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VESK_EXTENDED_VIEW_MAX_HORIZONTAL = 192,
    VESK_EXTENDED_VIEW_MAX_VERTICAL = 128,
    VESK_EXTENDED_VIEW_FADE_FRAMES = 12,
};

/* status: 0 off (never produced), 1 ok, 2 gated, 3 unstable, 4 unsupported. */
enum {
    VESK_EXTENDED_STATUS_OFF = 0,
    VESK_EXTENDED_STATUS_OK = 1,
    VESK_EXTENDED_STATUS_GATED = 2,
    VESK_EXTENDED_STATUS_UNSTABLE = 3,
    VESK_EXTENDED_STATUS_UNSUPPORTED = 4,
};

/* One widened frame. canvas: height rows of width pixels, red in bits 0-7, green 8-15, blue 16-23;
 * occlusion: one byte a pixel in the occlusion map's format. Both stay valid until the next frame, the
 * next configuration or the release. */
typedef struct VeskExtendedFrame {
    uint64_t generation;
    uint64_t sequence;
    uint32_t emulator_frame;
    uint32_t status;
    uint32_t reason;
    uint32_t width;
    uint32_t height;
    uint32_t left;
    uint32_t top;
    uint32_t right;
    uint32_t bottom;
    uint32_t band_level;
    uint32_t mismatch_count;
    uint8_t occlusion_valid;
    const uint32_t* canvas;
    const uint8_t* occlusion;
} VeskExtendedFrame;

/* Margins up to 192 left and right, 128 top and bottom; all 0 releases the view. generation is the
 * cartridge generation the caller believes loaded. */
VeskResult vesk_core_configure_extended_view(
    VeskCore* handle, uint64_t generation, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom);

VeskResult vesk_core_borrow_extended_frame(VeskCore* handle, VeskExtendedFrame* descriptor);

#ifdef __cplusplus
}
#endif

#endif
