// The extended view's per-frame gate: whether the game shows its ordinary overworld in a form the
// bands can be rebuilt from, and, when it does, everything the band drawing needs. Emulator thread only.
#pragma once

#include "VeskCore/ExtendedViewMap.hpp"
#include "VeskCore/ExtendedViewMemory.hpp"
#include "VeskCore/ExtendedViewProfiles.hpp"

#include <array>
#include <cstdint>

struct GBAVideoRenderer;

namespace veskcore {

enum class ExtendedViewStatus : uint32_t { off = 0, ok = 1, gated = 2, unstable = 3, unsupported = 4 };

// The reason codes that come with a status (the first failing check decides).
enum class ExtendedViewReason : uint32_t {
    ok = 0,
    noProfile = 1,
    nothingCaptured = 2,
    notOverworldCallback = 3,
    notOverworldVBlank = 4,
    saveBlockBusy = 5,
    stateByte = 6,
    excludedLayout = 7,
    unreadableRecord = 8,
    checkRecord = 9,
    notSoftwareRenderer = 10,
    displayMode = 11,
    backgroundControl = 12,
    windows = 13,
    alphaBlending = 14,
    hblankDma = 15,
    scanlineInterrupt = 16,
    scroll = 17,
    mapData = 18,
    tileMapsDisagree = 19,
};

struct ExtendedViewVerdict {
    ExtendedViewStatus status = ExtendedViewStatus::gated;
    ExtendedViewReason reason = ExtendedViewReason::nothingCaptured;
    bool ok() const { return status == ExtendedViewStatus::ok; }
};

// The video hardware as it stands at this frame's end.
struct ExtendedViewVideo {
    const GBAVideoRenderer* renderer = nullptr;
    const uint16_t* io = nullptr; // the I/O registers, indexed by address / 2
    const uint8_t* vram = nullptr; // 96 KiB
    const uint16_t* oam = nullptr; // 1 KiB
};

struct BandLayer {
    unsigned number = 0; // 1, 2 or 3
    unsigned priority = 0;
    uint32_t charBase = 0;
    uint32_t screenBase = 0;
    const uint32_t* palette = nullptr; // 256 background colours
};

constexpr int agreementSide = 15;

// What the bands are drawn from, gathered by a passing gate.
struct BandScene {
    std::array<BandLayer, 3> layers {}; // front to back: by priority, ties by number
    uint32_t backdrop = 0;
    uint8_t windowControl = 0xFF;
    bool objectsVisible = false;
    int32_t playerX = 0;
    int32_t playerY = 0;
    uint8_t mapGroup = 0;
    uint8_t mapNumber = 0;
    uint32_t saveBlock = 0;
    uint16_t layoutId = 0;
    int32_t cameraX = 0;
    int32_t cameraY = 0;
    uint8_t xTileOffset = 0;
    uint8_t yTileOffset = 0;
    uint16_t dispcnt = 0;
    uint16_t bldcnt = 0;
    unsigned eva = 0;
    unsigned evb = 0;
    unsigned evy = 0;
    const uint32_t* normalPalette = nullptr; // 512 colours
    const uint32_t* variantPalette = nullptr;
    ExtendedViewMap map;
    std::array<bool, agreementSide * agreementSide> disagrees {};
    uint32_t mismatchCount = 0;

    // The 12 tile entries of block (bx, by): read back from the hardware tile maps where the game's
    // map data disagreed with them, else rebuilt from the map data.
    BlockTiles blockAt(int32_t bx, int32_t by, const uint8_t* vram) const;
    BlockTiles hardwareBlock(int i, int j, const uint8_t* vram) const;
};

ExtendedViewVerdict runExtendedViewGate(const ExtendedViewProfile* profile, const GameMemory& memory,
    uint64_t capturedSequence, const ExtendedViewVideo& video, BandScene& scene);

} // namespace veskcore
