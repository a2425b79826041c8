// The one place that includes mGBA's software renderer header. Used on the thread that runs the core.
#pragma once

// clang-format off
#include <mgba/flags.h>
#include <mgba/core/core.h>
#include <mgba/internal/gba/gba.h>
#include <mgba/internal/gba/renderers/video-software.h>
// clang-format on
// The installed header ends by opening a second C-linkage block instead of closing the first.
}
}

extern "C" {
// Exported by the library but declared only in its private headers.
int GBAVideoSoftwareRendererPreprocessSprite(
    struct GBAVideoSoftwareRenderer* renderer, struct GBAObj* sprite, int index, int y);
void GBAVideoSoftwareRendererDrawBackgroundMode0(
    struct GBAVideoSoftwareRenderer* renderer, struct GBAVideoSoftwareBackground* background, int y);
}

namespace veskcore {

// Bits of a window's control byte (WININ, WINOUT): what the pixels inside that window may show.
constexpr uint8_t windowAdmitsObjects = 0x10;
constexpr uint8_t windowAdmitsEffects = 0x20;

// True for the library's software renderer, with or without the occlusion recorder installed.
bool isSoftwareRenderer(const GBAVideoRenderer* renderer);

}
