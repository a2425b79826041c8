#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylworld {

// Where a player's chat bubble attaches: the horizontal centre of the player's sprite at its top edge,
// in overlay pixels, for the map of the frame it was computed for.
struct PrylChatAnchor {
    // The remote player's presence id; absent for the local player.
    std::optional<std::string> playerID;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t mapGroup = 0;
    std::int64_t mapNum = 0;

    bool operator==(const PrylChatAnchor&) const = default;
};

// The renderer's result: RGBA bytes (rows top to bottom) and the anchors in the order the draws were
// composed.
struct WorldOverlay {
    // The game picture's size, and so that of every overlay drawn without an extended canvas.
    static constexpr std::int64_t pictureWidth = 240;
    static constexpr std::int64_t pictureHeight = 160;

    std::vector<std::uint8_t> rgba;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<PrylChatAnchor> chatAnchors;

    WorldOverlay withoutChatAnchors() const { return { rgba, width, height, {} }; }

    bool operator==(const WorldOverlay&) const = default;
};

} // namespace prylworld
