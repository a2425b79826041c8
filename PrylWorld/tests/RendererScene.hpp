#pragma once

// Small scenes for the world renderer's tests: a calm overworld frame, solid sprite sheets and players.

#include "PrylWorld/renderer/WorldRenderer.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace prylworld::testing {

inline constexpr std::int64_t localGridX = 17;
inline constexpr std::int64_t localGridY = 27;

// Colour j of the solid sheets' palette: a grey ramp the lighting leaves alone when the game shows it.
inline std::array<std::uint16_t, 16> rampPalette()
{
    std::array<std::uint16_t, 16> palette {};
    for (std::size_t j = 0; j < palette.size(); ++j)
        palette[j] = static_cast<std::uint16_t>(j * 0x0421);
    return palette;
}

inline std::vector<std::uint32_t> displayed(const std::array<std::uint16_t, 16>& palette)
{
    std::vector<std::uint32_t> colours;
    for (std::size_t j = 0; j < palette.size(); ++j)
        colours.push_back(PrylSpriteSheet::colour(palette[j], j == 0));
    return colours;
}

// A sheet of 18 frames, each filled with one colour index.
inline PrylSpriteSheet solidSheet(std::uint8_t index, int width = 16, int height = 32)
{
    PrylSpriteSheet sheet;
    sheet.width = width;
    sheet.height = height;
    sheet.frames.assign(18, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), index));
    sheet.basePalette = rampPalette();
    const auto colours = displayed(sheet.basePalette);
    std::copy(colours.begin(), colours.end(), sheet.palette.begin());
    return sheet;
}

// The local player on map 3.4 at map tile (10, 20), grid (17, 27), whose sprite's top-left is picture
// pixel (112, 88); the game shows the ramp palette unchanged.
inline WorldFrameSnapshot calmSnapshot()
{
    WorldFrameSnapshot snapshot;
    snapshot.complete = true;
    snapshot.saveBlockValid = true;
    snapshot.isOverworld = true;
    snapshot.playerPalette = displayed(rampPalette());
    snapshot.mapGroup = 3;
    snapshot.mapNum = 4;
    snapshot.playerX = localGridX - 7;
    snapshot.playerY = localGridY - 7;
    snapshot.playerFacing = 1;
    return snapshot;
}

inline PrylPresence presenceAt(
    std::int64_t x, std::int64_t y, std::int64_t mapGroup = 3, std::int64_t mapNum = 4)
{
    PrylPresence presence;
    presence.mapGroup = mapGroup;
    presence.mapNum = mapNum;
    presence.x = x;
    presence.y = y;
    presence.facing = 1;
    presence.inOverworld = true;
    return presence;
}

inline RemotePlayer player(std::string id, PrylPresence presence, std::string name = "ADA",
    bool nuzlocke = false, std::optional<std::int64_t> money = std::nullopt)
{
    return RemotePlayer(std::move(id), std::move(name), std::move(presence), nuzlocke, money);
}

inline std::vector<std::uint8_t> clearOcclusion()
{
    return std::vector<std::uint8_t>(240 * 160, 0);
}

// A follower book with one 32 x 32 sheet per appearance, filled with colour index `index` of the ramp.
inline FollowerSpriteBook followerBook(
    const std::vector<FollowerAppearance>& appearances, std::uint8_t index = 9)
{
    std::map<FollowerAppearance, FollowerSpriteBook::Sheet> sheets;
    const auto ramp = rampPalette();
    for (const auto& appearance : appearances)
        sheets.emplace(appearance,
            FollowerSpriteBook::Sheet(32, 32, std::vector(6, std::vector<std::uint8_t>(32 * 32, index)),
                std::vector<std::uint16_t>(ramp.begin(), ramp.end())));
    return FollowerSpriteBook(std::move(sheets));
}

// The colour 0xAARRGGBB of an overlay pixel.
inline std::uint32_t pixelAt(const WorldOverlay& overlay, std::int64_t x, std::int64_t y)
{
    const auto i = static_cast<std::size_t>((y * overlay.width + x) * 4);
    return static_cast<std::uint32_t>(overlay.rgba[i + 3]) << 24
        | static_cast<std::uint32_t>(overlay.rgba[i]) << 16
        | static_cast<std::uint32_t>(overlay.rgba[i + 1]) << 8 | overlay.rgba[i + 2];
}

inline bool anyPixel(const std::optional<WorldOverlay>& overlay)
{
    if (!overlay)
        return false;
    for (std::size_t i = 3; i < overlay->rgba.size(); i += 4)
        if (overlay->rgba[i] != 0)
            return true;
    return false;
}

} // namespace prylworld::testing
