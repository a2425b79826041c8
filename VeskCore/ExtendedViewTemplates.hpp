// Map objects the game has not spawned because they lie outside its spawn area, turned into sprite
// records from their templates (graphics, first animation frame, palette). Emulator thread only.
#pragma once

#include "VeskCore/ExtendedViewGate.hpp"
#include "VeskCore/ExtendedViewSprites.hpp"

#include <array>
#include <cstdint>

struct GBAVideoSoftwareRenderer;

namespace veskcore {

constexpr int maximumTemplates = 64;
constexpr int maximumTemplatePalettes = 8;

// A palette built from the ROM for a tag no hardware slot holds yet.
struct TemplatePalette {
    uint16_t tag = 0;
    std::array<uint32_t, 16> normal {};
    std::array<uint32_t, 16> variant {};
};

struct TemplateSources {
    const GameMemory& memory;
    const ExtendedViewProfile& profile;
    const BandScene& scene;
    const GBAVideoSoftwareRenderer& renderer;
    const uint8_t* objectEvents; // the game's 16 object events
    int32_t left, right, top, bottom; // the canvas margins
};

struct TemplateCandidates {
    std::array<SpriteRecord, maximumTemplates> records {};
    int count = 0;
};

// The frame's template candidates in template order; palettes they need are built into `palettes`.
void collectTemplateCandidates(const TemplateSources& sources, TemplateCandidates& candidates,
    std::array<TemplatePalette, maximumTemplatePalettes>& palettes, int& paletteCount);

} // namespace veskcore
