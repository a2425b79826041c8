// The current map as the game holds it (backup map, layout, tilesets, border, connections), read for one
// frame of the extended view, and the metatiles of any block around it. Emulator thread only.
#pragma once

#include "VeskCore/ExtendedViewMemory.hpp"
#include "VeskCore/ExtendedViewProfiles.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace veskcore {

inline constexpr int32_t layoutOrigin = 7; // backup block (7, 7) is layout block (0, 0)

// The tile entries of one 16x16 block for backgrounds 1, 2 and 3 (index 0, 1, 2), four quarters each in
// the order top-left, top-right, bottom-left, bottom-right.
struct BlockTiles {
    bool drawable = false;
    std::array<std::array<uint16_t, 4>, 3> layers {};
};

struct MapLayoutView {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* blocks = nullptr;
    uint32_t primaryTileset = 0;
    uint32_t secondaryTileset = 0;
    uint16_t blockAt(int32_t x, int32_t y) const
    {
        return field<uint16_t>(blocks, 2 * (static_cast<size_t>(y) * width + x));
    }
};

class ExtendedViewMap {
public:
    // A map entry of exactly this value stands for a border block; otherwise its low 10 bits are the
    // metatile id (the bits above are collision and elevation).
    static constexpr uint16_t borderBlock = 0x3FF;
    static constexpr uint16_t metatileIdMask = 0x3FF;
    static constexpr int maximumConnections = 8;

    // Reads everything for the frame; false when the map data is unusable.
    bool load(const GameMemory& memory, const ExtendedViewProfile& profile);

    // Metatile id of block (bx, by) in backup-map coordinates; nullopt where there is no block.
    std::optional<uint16_t> metatileAt(int32_t bx, int32_t by) const;
    BlockTiles expand(std::optional<uint16_t> metatile) const;
    BlockTiles blockAt(int32_t bx, int32_t by) const { return expand(metatileAt(bx, by)); }

    int32_t layoutWidth() const { return layout_.width; }
    int32_t layoutHeight() const { return layout_.height; }
    // The backup map's 16-bit entry at (bx, by), or nullopt outside it.
    std::optional<uint16_t> backupEntry(int32_t bx, int32_t by) const
    {
        if (bx < 0 || bx >= backupWidth_ || by < 0 || by >= backupHeight_) {
            return std::nullopt;
        }
        return field<uint16_t>(backupBlocks_, 2 * (static_cast<size_t>(by) * backupWidth_ + bx));
    }

private:
    struct Tileset {
        const uint8_t* metatiles = nullptr;
        const uint8_t* attributes = nullptr;
        uint32_t count = 0;
    };
    struct Connection {
        uint8_t direction = 0;
        int32_t offset = 0;
        MapLayoutView layout;
        bool samePrimary = false;
        bool sameSecondary = false;
    };

    bool loadLayout(
        const GameMemory& memory, uint32_t address, MapLayoutView& layout, int32_t maximumBlocks) const;
    bool loadTileset(const GameMemory& memory, uint32_t pointer, uint32_t count, Tileset& tileset) const;
    std::optional<uint32_t> variantOf(const GameMemory& memory, uint32_t tileset) const;
    bool loadConnections(const GameMemory& memory, uint32_t address);
    uint16_t borderAt(int32_t bx, int32_t by) const;

    const ExtendedViewProfile* profile_ = nullptr;
    int32_t backupWidth_ = 0;
    int32_t backupHeight_ = 0;
    const uint8_t* backupBlocks_ = nullptr;
    MapLayoutView layout_;
    const uint8_t* border_ = nullptr;
    int32_t borderWidth_ = 0;
    int32_t borderHeight_ = 0;
    Tileset primary_;
    Tileset secondary_;
    std::array<Connection, maximumConnections> connections_ {};
    int connectionCount_ = 0;
};

} // namespace veskcore
