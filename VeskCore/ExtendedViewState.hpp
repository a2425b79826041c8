// The extended view of one bridge handle: its buffers, the verdict and fade of the last frame, and the
// frame whose middle the canvas holds. Created by the first successful configuration, freed with the
// handle. Only the handle's owner thread touches it: configuration, borrowing and the per-frame work
// inside the bridge's frame-ended callback.
#pragma once

#include "VeskCore/ExtendedViewGate.hpp"
#include "VeskCore/ExtendedViewObjects.hpp"
#include "VeskCore/ExtendedViewProfiles.hpp"
#include "VeskCore/patches/FollowerShift.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace veskcore {

// The handheld's screen, whose picture the extended view surrounds.
constexpr uint32_t screenWidth = 240;
constexpr uint32_t screenHeight = 160;

struct ExtendedViewState {
    const ExtendedViewProfile* profile = nullptr;
    const uint8_t* romData = nullptr;
    uint64_t romLength = 0;
    bool profileResolved = false;

    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t top = 0;
    uint32_t bottom = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bandLevel = 0;
    uint32_t mismatchCount = 0;

    std::unique_ptr<uint32_t[]> canvas;
    std::unique_ptr<uint32_t[]> rawCanvas;
    std::unique_ptr<uint32_t[]> spriteRow;
    std::unique_ptr<uint8_t[]> occlusion;

    uint64_t generation = 0;
    uint64_t sequence = 0;
    uint32_t emulatorFrame = 0;
    bool ready = false;
    bool occlusionValid = false;
    bool gameWaiting = false;
    ExtendedViewVerdict verdict {};
    // The hack's following Pokémon as the difficulty policy spaces it this frame.
    std::optional<FollowerShift> followerShift;

    // The canvas's bands are redone only when the raw bands or the level changed since the last fade, and
    // the plane's band bytes cleared only once while the gate fails.
    uint32_t fadedBandLevel = 0;
    bool rawBandsChanged = false;
    bool bandOcclusionCleared = true;

    BandScene scene;
    ExtendedViewObjects objects;

    bool hasCanvas() const { return canvas != nullptr; }
};

// The frame just finished, as the bridge captured it.
struct CapturedFrame {
    const uint8_t* pixels = nullptr; // 160 rows of 240, bytes red, green, blue, spare
    const uint8_t* occlusion = nullptr; // 160 rows of 240
    uint64_t generation = 0;
    uint64_t sequence = 0;
    uint32_t emulatorFrame = 0;
    bool occlusionValid = false;
};

// Where the CPU stands at a frame end, for telling whether the game waits for the vertical blank.
struct CpuPosition {
    uint32_t programCounter = 0; // as the CPU holds it, two instructions ahead
    bool thumb = false;
    bool systemMode = false;
    uint32_t supervisorLinkRegister = 0;
};

// Reset of the view: gated (2), band level 0, not ready, buffers zeroed.
void resetExtendedView(ExtendedViewState& view);
// Frees the buffers and clears the margins; the profile stays chosen.
void releaseExtendedView(ExtendedViewState& view);

// Frame end, before the bridge captures the frame: gate, bands, fade.
void extendedViewBeforeCapture(ExtendedViewState& view, const GameMemory& memory, uint64_t capturedSequence,
    const ExtendedViewVideo& video);
// Frame end, after the capture: the middle of the canvas and the frame identity.
void extendedViewAfterCapture(ExtendedViewState& view, const CapturedFrame& frame);
// Whether the game waits for the vertical blank in its main loop (the profile's 48-byte window).
bool extendedViewGameWaiting(
    const ExtendedViewProfile& profile, const CpuPosition& cpu, const GameMemory& memory);

} // namespace veskcore
