// Records one row of the occlusion map from the software renderer's state right after the library
// drew that row. Called from the occlusion recorder's scanline hook on the thread that runs the core.
#pragma once

#include <array>
#include <cstdint>

struct GBAVideoSoftwareRenderer;

namespace veskcore {

constexpr int occlusionWidth = 240;
constexpr int occlusionHeight = 160;

// Depth codes of a map byte (bits 0-2).
constexpr uint8_t occlusionHidesObjects = 0;
constexpr uint8_t occlusionShowsObjects = 5;

// Everything one row of the map depends on. A row whose inputs equal those it was recorded with keeps
// its bytes, so a redrawn but unchanged row costs one comparison instead of a recomputation.
struct OcclusionScanlineInputs {
    struct Background {
        int32_t enabled = 0;
        bool hostDisabled = false;
        uint32_t priority = 0;
        uint32_t charBase = 0;
        uint32_t screenBase = 0;
        int32_t size = 0;
        int32_t multipalette = 0;
        int32_t mosaic = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        int32_t offsetX = 0;
        int32_t offsetY = 0;
        bool operator==(const Background&) const = default;
    };
    struct Span {
        uint8_t endX = 0;
        uint8_t control = 0;
        bool operator==(const Span&) const = default;
    };

    bool valid = false;
    uint16_t dispcnt = 0;
    bool hostObjectsDisabled = false;
    uint16_t mosaic = 0;
    std::array<Background, 4> backgrounds {};
    int32_t spanCount = 0;
    std::array<Span, 5> spans {};
    // Only set while the object window is on: the sprites that shape it.
    uint8_t objectWindowControl = 0;
    bool hostObjectWindowDisabled = false;
    int16_t objectOffsetX = 0;
    int16_t objectOffsetY = 0;
    uint64_t objectGeneration = 0;
    uint64_t backgroundVramGeneration = 0;

    bool operator==(const OcclusionScanlineInputs&) const = default;
};

// Whether row y of this frame records anything (mode 0, objects on, no forced blank, objects not
// switched off by the host). Rows that do not stay all zero.
bool occlusionRowRecords(const GBAVideoSoftwareRenderer& renderer);

// The library's scanline cache decision, taken before the library draws row y: true when it redraws.
bool occlusionRowRedrawn(const GBAVideoSoftwareRenderer& renderer, int y);

// Inputs of row y; `enabledBefore` holds the background enable counters read before the library drew.
OcclusionScanlineInputs occlusionRowInputs(const GBAVideoSoftwareRenderer& renderer,
    const std::array<int32_t, 4>& enabledBefore, uint64_t backgroundVramGeneration,
    uint64_t objectGeneration);

// Writes the 240 bytes of row y. The renderer's row buffer is the library's scratch and is reused here.
void recordOcclusionRow(
    GBAVideoSoftwareRenderer& renderer, int y, const std::array<int32_t, 4>& enabledBefore, uint8_t* row);

} // namespace veskcore
