/* Occlusion map recorded by the GBA software renderer: for every screen pixel, which background
 * priority hides sprites there. Only the thread that runs the core calls these: the bridge switches
 * recording on in its reset of the core and copies the map in its frame-ended callback. */
#ifndef VESK_OCCLUSION_RENDERER_H
#define VESK_OCCLUSION_RENDERER_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct GBAVideoRenderer;

enum {
    VESK_OCCLUSION_WIDTH = 240,
    VESK_OCCLUSION_HEIGHT = 160,
    VESK_OCCLUSION_SIZE = VESK_OCCLUSION_WIDTH * VESK_OCCLUSION_HEIGHT
};

/* Switches recording on or off. False for a null renderer or one that is not the software renderer. */
bool GBAVideoSoftwareRendererSetOcclusion(struct GBAVideoRenderer* renderer, bool enabled);

/* Copies the map of the last finished frame (exactly VESK_OCCLUSION_SIZE bytes). False, writing
 * nothing, unless recording is on and the whole last frame was drawn in order in background mode 0. */
bool GBAVideoSoftwareRendererCopyOcclusion(struct GBAVideoRenderer* renderer, void* destination, size_t size);

#ifdef __cplusplus
}
#endif

#endif
