#pragma once

#include "PrylWorld/colour/PrylLighting.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace prylworld {

struct PicturePoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const PicturePoint&) const = default;
};

// The game's overworld state for one emulated frame, as the world session reads it from memory. Every
// field starts at its "nothing there" value so a builder can fill it field by field.
struct WorldFrameSnapshot {
    // Captured at the end of the game's frame work; incomplete snapshots are never used for meeting.
    bool complete = false;
    // For a game whose picture lags behind its memory: the origin of the picture actually shown.
    std::optional<PicturePoint> verifiedPresentationOrigin;
    std::uint32_t frameCounter = 0;
    // Map coordinates of the player.
    std::int64_t playerX = 0;
    std::int64_t playerY = 0;
    std::int64_t mapGroup = 0;
    std::int64_t mapNum = 0;
    // The camera's pixel offset within the current step.
    std::int64_t cameraX = 0;
    std::int64_t cameraY = 0;
    std::int64_t panH = 0;
    std::int64_t panV = 0;
    // 1 south, 2 north, 3 west, 4 east.
    std::int64_t playerFacing = 0;
    std::int64_t playerGraphicsId = 0;
    std::int64_t flashLevel = 0;
    std::uint32_t callback2 = 0;
    bool isOverworld = false;
    bool inBattle = false;
    bool fieldControlsLocked = false;
    std::uint8_t messageBoxType = 0;
    // 255: no start menu open.
    std::uint8_t startMenuWindowId = 255;
    bool paletteFadeActive = false;
    // Keys newly pressed this frame, bit 0 = A.
    std::uint16_t newKeys = 0;
    bool saveBlockValid = false;
    // The player sprite's 16 colours as shown (after the game's tint), 0xAARRGGBB.
    std::vector<std::uint32_t> playerPalette;
    // The same colours before the game's tint, where the game keeps an untinted copy.
    std::optional<std::vector<std::uint16_t>> playerPaletteBeforeTint;
    std::uint8_t tintMode = 0;
    std::optional<PrylLighting::BlendTint> hardwareTint;
    bool helpScreenOpen = false;
    bool saveFailedScreen = false;
    bool questLogPlaying = false;
    bool spritesDisabled = false;
    bool battleStarting = false;
    bool hideTaskActive = false;
    bool onIsolatedMap = false;

    // Where picture pixel (0, 0) lies in map pixels, negated: the picture's origin in map space.
    std::int64_t originX() const;
    std::int64_t originY() const;
    // The top-left corner of a 16 x 32 sprite standing on a grid tile (map tile + 7).
    PicturePoint screenPosition(std::int64_t gridX, std::int64_t gridY) const;

    // 16, 0 or -16 by the sign of v.
    static std::int64_t sign16(std::int64_t v);

    bool operator==(const WorldFrameSnapshot&) const = default;
};

} // namespace prylworld
