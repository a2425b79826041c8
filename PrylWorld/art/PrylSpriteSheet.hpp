#pragma once

#include "PrylWorld/world/WorldConfiguration.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace prylworld {

class WorldROM;

// One player-avatar object graphic decoded from the cartridge: every animation frame as palette indices,
// its palette, and the rules that pick a frame for a facing and gait.
struct PrylSpriteSheet {
    using Run = WorldConfiguration::PlayerArt::Run;
    using StateKind = WorldConfiguration::PlayerArt::StateKind;

    // The game's direction numbers.
    enum class Facing { south = 1, north = 2, west = 3, east = 4 };
    static std::optional<Facing> facing(std::int64_t raw);

    // The frame to draw and whether it is drawn mirrored left to right.
    struct Frame {
        int index = 0;
        bool flipped = false;
        bool operator==(const Frame&) const = default;
    };

    int width = 0;
    int height = 0;
    // width × height colour indices 0 to 15 per frame, row by row.
    std::vector<std::vector<std::uint8_t>> frames;
    // Display colours 0xAARRGGBB; entry 0 transparent.
    std::array<std::uint32_t, 16> palette {};
    // The same colours as the cartridge stores them.
    std::array<std::uint16_t, 16> basePalette {};
    Run run = Run::fireRed;

    bool operator==(const PrylSpriteSheet&) const = default;

    // Each 5-bit channel c becomes (c << 3) | (c >> 2); alpha is 0 when transparent, else 0xFF.
    static std::uint32_t colour(std::uint16_t bgr555, bool transparent);
    // 8 x 8 tiles of 4-bit pixels, left pixel in the low nibble, into one index per pixel. Empty unless the
    // sizes are multiples of 8 within 1 to 1,024 and the bytes cover them.
    static std::vector<std::uint8_t> decode4bpp(std::span<const std::uint8_t> bytes, int width, int height);

    // Nothing when any table, record or image of the graphic does not check out.
    static std::optional<PrylSpriteSheet> load(const WorldROM& memory,
        const WorldConfiguration::PlayerArt& art, std::int64_t graphicsId, std::uint32_t basePalette,
        std::int64_t frames, Run run);
    static std::optional<PrylSpriteSheet> load(const WorldROM& memory,
        const WorldConfiguration::PlayerArt& art, const WorldConfiguration::PlayerArt::Character& character);
    // The surfing mount's three 32 x 32 frames (south, north, west) from its sprite template.
    static std::optional<std::array<std::vector<std::uint8_t>, 3>> loadSurfBlob(
        const WorldROM& memory, std::uint32_t templateAddress);

    // Nothing when the sheet has no such frame.
    const std::vector<std::uint8_t>* pixels(const Frame& frame) const;

    // The shared player sheet: standing, walking, or running in this sheet's run layout. The step is the
    // whole pixels walked into the current step, absent when standing.
    Frame frame(Facing facing, std::optional<int> pixelsIntoStep, bool running, int tileParity) const;
    // A look of a sprite book: its layout follows from the state kind, the gait and the wheelie.
    Frame frame(Facing facing, std::optional<StateKind> kind, int gait, std::optional<int> pixelsIntoStep,
        int tileParity, bool wheelie) const;
    // Standing, or the walking frame of an alternating step.
    static Frame frame(Facing facing, std::optional<int> step);
};

} // namespace prylworld
