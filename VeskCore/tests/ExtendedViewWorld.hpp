// A synthetic FireRed overworld for the extended view's tests and fuzzer: work RAM, ROM tables, tile maps,
// tiles and palettes laid out the way the game lays them out, small enough to check pixels by hand.
#pragma once

#include "VeskCore/ExtendedViewGate.hpp"
#include "VeskCore/ExtendedViewState.hpp"
#include "VeskCore/OcclusionSoftwareRenderer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace veskcore::testworld {

// Builds a small overworld in plain buffers that are addressed with the game's own addresses,
// taken from this profile. The constructor fills in game state, then map, then video, and leaves a
// world that passes the gate. Tests change it through the put functions, the register accessors
// and the helpers for blocks, neighbours, sprites and trainers. memory() and video() hand out
// pointers into the buffers, so the world must outlive their users. gate() fills the scene that
// scene() returns, and allocateView() prepares a view to draw over the world.
inline const ExtendedViewProfile& fireRed = extendedViewProfiles()[0];

// Tiles in background character block 0 (tile 0 is transparent).
constexpr uint16_t solid1Tile = 1; // every pixel colour index 1
constexpr uint16_t solid2Tile = 2; // every pixel colour index 2
constexpr uint16_t halfTile = 3; // left four pixels index 3, right four transparent
// Bit 10 of a tile map entry mirrors the tile from left to right.
constexpr uint16_t hflip = 0x400;

// The palette bank goes in the top four bits: entry(2, 3) is 0x3002.
constexpr uint16_t entry(uint16_t tile, unsigned bank)
{
    return static_cast<uint16_t>(tile | bank << 12);
}

// Gives each bank and index pair its own colour, so a pixel shows which palette entry it came
// from: colourOf(1, 2) is 0x8488C1. With both arguments at most 15 the channels stay below 0x100.
constexpr uint32_t colourOf(unsigned bank, unsigned index)
{
    return (0x80 + 4 * bank) << 16 | (0x80 + 4 * index) << 8 | 0xC1;
}
// Its low byte isn't 0xC1, so no palette colour made by colourOf can be mistaken for it.
constexpr uint32_t backdrop = 0x00202020;

// Priority is stored plus one so that priority 0 stays distinct from 0, the value that hides
// objects. Background 2 at priority 2 gives 0x23.
constexpr uint8_t occlusionOf(unsigned priority, unsigned background)
{
    return static_cast<uint8_t>((priority + 1) | background << 4);
}

// Metatiles: 1 ground (background 2 shows), 2 tree top (background 1 shows), 3 a half-covered bottom
// layer (layer type 1, so its lower half goes to background 3), 0x281 secondary ground in bank 3.
constexpr uint16_t ground = 1;
constexpr uint16_t tree = 2;
constexpr uint16_t halfBottom = 3;
constexpr uint16_t secondaryGround = 0x281;

constexpr int32_t layoutWidth = 20;
constexpr int32_t layoutHeight = 16;
// Also the first backup map column in the hardware grid. Backup coordinates are 7 ahead of layout
// ones, so the player is in backup column 17, seven blocks to the right of the grid's edge.
constexpr int32_t playerX = 10;
constexpr int32_t playerY = 10;

constexpr uint32_t layoutAddress = 0x08100000;
constexpr uint32_t borderAddress = 0x08100100;
constexpr uint32_t layoutBlocksAddress = 0x08101000;
constexpr uint32_t primaryTilesetAddress = 0x08102000;
constexpr uint32_t secondaryTilesetAddress = 0x08102100;
constexpr uint32_t otherSecondaryTilesetAddress = 0x08102200;
constexpr uint32_t primaryMetatilesAddress = 0x08110000;
constexpr uint32_t primaryAttributesAddress = 0x08120000;
constexpr uint32_t secondaryMetatilesAddress = 0x08130000;
constexpr uint32_t secondaryAttributesAddress = 0x08140000;
constexpr uint32_t connectionsAddress = 0x08150000;
constexpr uint32_t connectionEntriesAddress = 0x08150010;
constexpr uint32_t westLayoutAddress = 0x08160000;
constexpr uint32_t westBlocksAddress = 0x08161000;
constexpr uint32_t westHeaderAddress = 0x08162000;
constexpr uint32_t westGroupAddress = 0x08163000;
constexpr uint32_t saveBlock = 0x202552C;

constexpr uint16_t objectTile = 5;
constexpr uint32_t objectColour = 0x00ABCDEF;
constexpr uint32_t templateColour = 0x00123456;
constexpr uint32_t eventsAddress = 0x08170000;
constexpr uint32_t infoAddress = 0x08180000;
constexpr uint32_t oamAddress = 0x08181000;
constexpr uint32_t animationsAddress = 0x08182000;
constexpr uint32_t commandsAddress = 0x08183000;
constexpr uint32_t framesAddress = 0x08184000;
constexpr uint32_t pixelsAddress = 0x08185000;
// Object templates are kept in the save block, not in ROM, so moving the save block would move
// them too.
constexpr uint32_t templateAddress = saveBlock + 0x8E0;
constexpr uint8_t graphicsId = 7;
constexpr uint8_t trainerElevation = 3;
constexpr uint16_t trainerFlag = 0x20;

class SyntheticOverworld {
public:
    SyntheticOverworld()
        : ewram_(GameMemory::ewramSize)
        , iwram_(GameMemory::iwramSize)
        , rom_(0x400000)
        , vram_(0x18000)
        , renderer_(std::make_unique<GBAVideoSoftwareRenderer>())
    {
        // The gate recognises the software renderer by its functions, so the structure has to be
        // set up by the library before it is used.
        GBAVideoSoftwareRendererCreate(renderer_.get());
        buildGameState();
        buildMap();
        buildVideo();
    }

    // Writes go through at(), which checks the address of the first byte only. Wider values are
    // copied in host byte order, so the host must be little-endian like the game.
    void put8(uint32_t address, uint8_t value) { *at(address) = value; }
    void put16(uint32_t address, uint16_t value) { std::memcpy(at(address), &value, sizeof value); }
    void put32(uint32_t address, uint32_t value) { std::memcpy(at(address), &value, sizeof value); }
    // Takes the register's byte address and halves it: io(0x050) is element 0x28.
    uint16_t& io(uint32_t address) { return io_[address >> 1]; }
    uint16_t& oam(unsigned index) { return oam_[index]; }
    uint8_t* vram() { return vram_.data(); }
    GBAVideoSoftwareRenderer& renderer() { return *renderer_; }

    GameMemory memory() const { return GameMemory(ewram_.data(), iwram_.data(), rom_.data(), rom_.size()); }
    ExtendedViewVideo video() const { return { &renderer_->d, io_.data(), vram_.data(), oam_.data() }; }

    ExtendedViewVerdict gate(const ExtendedViewProfile* profile = &fireRed)
    {
        // The third argument is 1 because 0 would be refused as nothing captured.
        return runExtendedViewGate(profile, memory(), 1, video(), scene_);
    }
    const BandScene& scene() const { return scene_; }

    void setLayoutBlock(int32_t x, int32_t y, uint16_t metatile)
    {
        // Writes the block to the ROM layout, the backup map and the hardware tile maps, which the
        // gate compares. Layout (3, 5) is ROM index 5 * 20 + 3 = 103 and backup index 12 * 35 + 10
        // = 430.
        put16(layoutBlocksAddress + 2 * (y * layoutWidth + x), metatile);
        put16(fireRed.backupMapBlocks + 2 * ((y + 7) * (layoutWidth + 15) + x + 7), metatile);
        writeHardwareBlock(x + 7, y + 7, metatile);
    }

    // Gives the map a western neighbour made of secondary ground, its secondary tileset the current
    // map's or another one.
    void addWestNeighbour(bool sameSecondaryTileset)
    {
        put32(fireRed.mapHeader + 12, connectionsAddress);
        put32(connectionsAddress, 1);
        put32(connectionsAddress + 4, connectionEntriesAddress);
        put8(connectionEntriesAddress, 3); // west
        // Offset 0 lines up the neighbour's first row with the first row of the current layout.
        put32(connectionEntriesAddress + 4, 0);
        put8(connectionEntriesAddress + 8, 1); // group
        put8(connectionEntriesAddress + 9, 2); // number
        // Follows the group and number set above: group 1 is the second pointer in the group
        // table, and map 2 the third in that group's list.
        put32(fireRed.mapGroupTable + 4, westGroupAddress);
        put32(westGroupAddress + 8, westHeaderAddress);
        put32(westHeaderAddress, westLayoutAddress);
        put32(westLayoutAddress, 10);
        put32(westLayoutAddress + 4, 40);
        put32(westLayoutAddress + 12, westBlocksAddress);
        put32(westLayoutAddress + 16, primaryTilesetAddress);
        // This pointer alone separates the two kinds of neighbour, since buildMap gives both
        // secondary tilesets the same metatiles.
        put32(westLayoutAddress + 20,
            sameSecondaryTileset ? secondaryTilesetAddress : otherSecondaryTilesetAddress);
        for (int i = 0; i < 10 * 40; ++i) {
            put16(westBlocksAddress + 2 * i, secondaryGround);
        }
    }

    // Objects: sprites listed in order 0-63, object tile 5 (and the three after it) in colour 7 of
    // object bank 2, and `objectColour` there.
    void prepareSprites()
    {
        for (uint8_t i = 0; i < 64; ++i) {
            put8(fireRed.spriteOrder + i, i);
        }
        // Object tiles begin at 0x10000 in video memory and take 32 bytes each. A byte holds two
        // pixels, so 0x77 sets both to colour 7.
        std::fill_n(vram() + 0x10000 + objectTile * 32, 4 * 32, uint8_t { 0x77 });
        renderer().normalPalette[256 + 2 * 16 + 7] = objectColour;
    }

    // A 16x16 sprite whose top-left corner is at screen (x, y).
    void placeSprite(uint8_t number, int16_t x, int16_t y, unsigned priority, bool invisible)
    {
        // Sprite records are 68 bytes long, and the offsets below are positions within one record.
        const uint32_t at = fireRed.spriteTable + 68u * number;
        put16(at, static_cast<uint16_t>(0x0000 | (y & 0xFF)));
        // x is kept in nine bits, so -24 is stored as 0x1E8. The 0x4000 selects size 1, which
        // makes a square object 16x16.
        put16(at + 2, static_cast<uint16_t>(0x4000 | (x & 0x1FF)));
        put16(at + 4, static_cast<uint16_t>(objectTile | priority << 10 | 2 << 12));
        // The record holds the sprite's centre, and the -8 offsets below lead back to the corner:
        // for x = -24 the centre is -16, and -16 - 8 = -24.
        put16(at + 32, static_cast<uint16_t>(x + 8));
        put16(at + 34, static_cast<uint16_t>(y + 8));
        put8(at + 40, static_cast<uint8_t>(-8));
        put8(at + 41, static_cast<uint8_t>(-8));
        put8(at + 62, static_cast<uint8_t>(0x03 | (invisible ? 0x04 : 0)));
    }

    // The sprite belongs to object event 0, which the game marked off screen.
    void ownByOffScreenObjectEvent(uint8_t number)
    {
        // Bit 0 marks the event as active, and 0x40 in the next byte is the off-screen mark.
        // Without that mark a sprite flagged invisible stays hidden.
        put8(fireRed.objectEvents, 0x01);
        put8(fireRed.objectEvents + 1, 0x40);
        put8(fireRed.objectEvents + fireRed.objectEventSpriteIdOffset, number);
    }

    // A trainer at layout (1, 2), beyond the game's spawn area around the player at (10, 10): a 16x32
    // graphics in hardware palette bank 2 (colour 9 is `templateColour`), first frame of its facing.
    void addUnspawnedTrainer()
    {
        put32(fireRed.mapHeader + 4, eventsAddress);
        put8(eventsAddress, 1);
        put8(templateAddress, 1); // local id
        put8(templateAddress + 1, graphicsId);
        put16(templateAddress + 4, 1);
        put16(templateAddress + 6, 2);
        // The elevation is looked up in the table written below and gives priority 1, which puts
        // the trainer in front of ground on background 2.
        put8(templateAddress + 8, trainerElevation);
        put16(templateAddress + 20, trainerFlag);
        // The template's movement type stays 0, so this entry gives facing 1. The next line maps
        // facing 1 to animation 2, which is why the command list is stored at index 2 further
        // down.
        put8(fireRed.movementInitialFacing + 0, 1);
        put8(fireRed.facingAnimation + 1, 2);
        put8(fireRed.elevationPriority + trainerElevation, 1);
        put32(fireRed.graphicsInfoTable + 4 * graphicsId, infoAddress);
        put16(infoAddress + 2, 0x1103);
        put16(infoAddress + 8, 16);
        put16(infoAddress + 10, 32);
        put8(infoAddress + 12, 2);
        put32(infoAddress + 16, oamAddress);
        put32(infoAddress + 24, animationsAddress);
        put32(infoAddress + 28, framesAddress);
        put8(oamAddress + 1, 0x80); // tall
        put16(oamAddress + 2, 0x8000); // size 2: 16x32
        put32(animationsAddress + 4 * 2, commandsAddress);
        // The animation's first command asks for frame 1, so the picture is stored in the second
        // 8-byte frame record below.
        put32(commandsAddress, 1); // frame 1
        put32(framesAddress + 8, pixelsAddress);
        // 16 * 32 pixels at two to a byte make 256 bytes.
        put16(framesAddress + 12, 256);
        for (uint32_t i = 0; i < 256; ++i) {
            put8(pixelsAddress + i, 0x99);
        }
        renderer().normalPalette[256 + 2 * 16 + 9] = templateColour;
    }

private:
    uint8_t* at(uint32_t address)
    {
        // The bases are tested from the highest down, so an address falls into the last region
        // that starts at or below it. vector::at throws for an offset past a region's end, and
        // also for an address under work RAM, which wraps round to a huge offset.
        if (address >= GameMemory::romBase) {
            return &rom_.at(address - GameMemory::romBase);
        }
        if (address >= GameMemory::iwramBase) {
            return &iwram_.at(address - GameMemory::iwramBase);
        }
        return &ewram_.at(address - GameMemory::ewramBase);
    }

    void buildGameState()
    {
        // The game stores callbacks as Thumb addresses, with the lowest bit set.
        put32(fireRed.mainState + 4, fireRed.overworldMainCallback | 1);
        put32(fireRed.mainState + 12, fireRed.overworldVBlankCallback | 1);
        put32(fireRed.saveBlockPointer, saveBlock);
        put16(saveBlock, playerX);
        put16(saveBlock + 2, playerY);
        put32(fireRed.mapHeader, layoutAddress);
        put16(fireRed.mapHeader + 18, 1);
    }

    // The first four entries are the lower layer and the last four the upper, each in the order
    // top left, top right, bottom left, bottom right. An unknown id gives eight transparent tiles.
    static std::array<uint16_t, 8> metatileEntries(uint16_t id)
    {
        switch (id) {
        case ground:
            return { entry(solid1Tile, 0), entry(solid1Tile, 0), entry(solid1Tile, 0), entry(solid1Tile, 0),
                0, 0, 0, 0 };
        case tree: // its top-right quarter in colour 1
            return { 0, 0, 0, 0, entry(solid2Tile, 1), entry(solid1Tile, 1), entry(solid2Tile, 1),
                entry(solid2Tile, 1) };
        case halfBottom: // the right-hand quarters mirrored
            return { entry(halfTile, 2), entry(halfTile | hflip, 2), entry(halfTile, 2),
                entry(halfTile | hflip, 2), 0, 0, 0, 0 };
        case secondaryGround:
            return { entry(solid2Tile, 3), entry(solid2Tile, 3), entry(solid2Tile, 3), entry(solid2Tile, 3),
                0, 0, 0, 0 };
        default:
            return {};
        }
    }

    // The hardware layers (backgrounds 1, 2, 3) a metatile draws, as the game's own routine puts them.
    static std::array<std::array<uint16_t, 4>, 3> drawnLayers(uint16_t id)
    {
        const std::array<uint16_t, 8> m = metatileEntries(id);
        const std::array<uint16_t, 4> lower { m[0], m[1], m[2], m[3] };
        const std::array<uint16_t, 4> upper { m[4], m[5], m[6], m[7] };
        // Layer type 1 puts the lower half on background 3 and the upper half on background 2,
        // leaving background 1 empty. The other metatiles here use backgrounds 2 and 1.
        if (id == halfBottom) {
            return { std::array<uint16_t, 4> {}, upper, lower };
        }
        return { upper, lower, std::array<uint16_t, 4> { 0x3014, 0x3014, 0x3014, 0x3014 } };
    }

    void writeMetatile(
        uint32_t metatiles, uint32_t attributes, uint16_t index, uint16_t id, uint32_t layerType)
    {
        // `id` picks the tile pattern, while `index` is the place in this tileset's own table. The
        // two differ for secondary metatiles, whose numbering starts after the primary ones.
        const std::array<uint16_t, 8> entries = metatileEntries(id);
        for (int i = 0; i < 8; ++i) {
            put16(metatiles + 16 * index + 2 * i, entries[i]);
        }
        // The layer type goes in the top three bits of the attribute word, so type 1 is
        // 0x20000000.
        put32(attributes + 4 * index, layerType << 29);
    }

    void buildMap()
    {
        // The backup map is 35 by 30 blocks here: the layout plus the surrounding strip, with
        // layout (0, 0) at (7, 7).
        const int32_t backupWidth = layoutWidth + 15;
        const int32_t backupHeight = layoutHeight + 14;
        put32(fireRed.backupMapRecord, backupWidth);
        put32(fireRed.backupMapRecord + 4, backupHeight);
        put32(fireRed.backupMapRecord + 8, fireRed.backupMapBlocks);
        for (int32_t i = 0; i < backupWidth * backupHeight; ++i) {
            // Marks all blocks as border first; the layout is written over the middle below, so
            // this fill has to come before it.
            put16(fireRed.backupMapBlocks + 2 * i, 0x3FF);
        }
        put32(layoutAddress, layoutWidth);
        put32(layoutAddress + 4, layoutHeight);
        put32(layoutAddress + 8, borderAddress);
        put32(layoutAddress + 12, layoutBlocksAddress);
        put32(layoutAddress + 16, primaryTilesetAddress);
        put32(layoutAddress + 20, secondaryTilesetAddress);
        put8(layoutAddress + 24, 2);
        put8(layoutAddress + 25, 2);
        for (int i = 0; i < 4; ++i) {
            put16(borderAddress + 2 * i, tree);
        }
        for (uint32_t tileset : { secondaryTilesetAddress, otherSecondaryTilesetAddress }) {
            // Both secondary tilesets share their tables and differ only in address, so just that
            // address can tell them apart.
            put32(tileset + 12, secondaryMetatilesAddress);
            put32(tileset + 20, secondaryAttributesAddress);
        }
        put32(primaryTilesetAddress + 12, primaryMetatilesAddress);
        put32(primaryTilesetAddress + 20, primaryAttributesAddress);
        writeMetatile(primaryMetatilesAddress, primaryAttributesAddress, ground, ground, 0);
        writeMetatile(primaryMetatilesAddress, primaryAttributesAddress, tree, tree, 0);
        writeMetatile(primaryMetatilesAddress, primaryAttributesAddress, halfBottom, halfBottom, 1);
        writeMetatile(secondaryMetatilesAddress, secondaryAttributesAddress,
            secondaryGround - fireRed.primaryMetatiles, secondaryGround, 0);
        for (int32_t y = 0; y < layoutHeight; ++y) {
            for (int32_t x = 0; x < layoutWidth; ++x) {
                setLayoutBlock(x, y, ground);
            }
        }
        // The hardware maps also hold the border blocks the grid reaches beyond the layout.
        for (int32_t j = 0; j < agreementSide; ++j) {
            for (int32_t i = 0; i < agreementSide; ++i) {
                const int32_t bx = playerX + i, by = playerY + j;
                // The grid can reach past the layout's right or bottom edge, where the backup map
                // still says border. The hardware must show the border's tree there, or those
                // blocks would count as disagreeing.
                if (bx - 7 >= layoutWidth || by - 7 >= layoutHeight) {
                    writeHardwareBlock(bx, by, tree);
                }
            }
        }
    }

    void writeHardwareBlock(int32_t bx, int32_t by, uint16_t id)
    {
        const int32_t i = bx - playerX, j = by - playerY;
        // Blocks outside the grid have no place in the hardware maps, so changing them affects the
        // map data alone.
        if (i < 0 || i >= agreementSide || j < 0 || j >= agreementSide) {
            return;
        }
        const std::array<std::array<uint16_t, 4>, 3> layers = drawnLayers(id);
        // Offsets of a block's four tiles in a map 32 tiles wide: two side by side, then the two a
        // row below.
        constexpr std::array<unsigned, 4> quarters { 0, 1, 32, 33 };
        for (unsigned layer = 0; layer < 3; ++layer) {
            const uint32_t screen = (28 + layer) * 0x800;
            for (int q = 0; q < 4; ++q) {
                // A block is two tiles wide and high, and positions wrap at 32 tiles. Backup block
                // (10, 12) has i = 0 and j = 2, so its top-left tile is at 32 * 4 = 128.
                const unsigned index = 32 * ((2 * j) % 32) + (2 * i) % 32 + quarters[q];
                std::memcpy(&vram_[screen + 2 * index], &layers[layer][q], 2);
            }
        }
    }

    void buildVideo()
    {
        // Mode 0 with backgrounds 1 to 3, objects and one-dimensional object tiles switched on.
        io(0x000) = 0x1E40;
        for (unsigned n = 1; n <= 3; ++n) {
            // Background n gets priority n and tile map 27 + n, so background 1 uses map 28, where
            // writeHardwareBlock puts its tiles.
            io(0x008 + 2 * n) = static_cast<uint16_t>(n | (27 + n) << 8);
            io(0x012 + 4 * n) = 8; // vertical scroll: camera total 0 + offset 0 + 8
        }
        std::fill_n(&vram_[solid1Tile * 32], 32, uint8_t { 0x11 });
        std::fill_n(&vram_[solid2Tile * 32], 32, uint8_t { 0x22 });
        for (int row = 0; row < 8; ++row) {
            // A tile row is four bytes. Filling the first two colours the left four pixels, and
            // the rest stay 0, which is transparent.
            std::fill_n(&vram_[halfTile * 32 + row * 4], 2, uint8_t { 0x33 });
        }
        for (unsigned bank = 0; bank < 16; ++bank) {
            for (unsigned index = 0; index < 16; ++index) {
                renderer_->normalPalette[bank * 16 + index] = colourOf(bank, index);
                // Differs from the normal palette by one in each channel, so a pixel taken from
                // the wrong palette fails its comparison.
                renderer_->variantPalette[bank * 16 + index] = colourOf(bank, index) ^ 0x010101;
            }
        }
        // Has to follow the loop, which gives entry 0 an ordinary colour.
        renderer_->normalPalette[0] = backdrop;
    }

    std::vector<uint8_t> ewram_;
    std::vector<uint8_t> iwram_;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> vram_;
    // Covers register addresses up to 0x21E, which includes the interrupt enable register at
    // 0x200.
    std::array<uint16_t, 0x110> io_ {};
    // 128 objects with four halfwords each.
    std::array<uint16_t, 512> oam_ {};
    std::unique_ptr<GBAVideoSoftwareRenderer> renderer_;
    BandScene scene_;
};

// Gives the view zeroed buffers for these margins and the FireRed profile, then resets it.
inline void allocateView(
    ExtendedViewState& view, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom)
{
    view.left = left;
    view.right = right;
    view.top = top;
    view.bottom = bottom;
    view.width = left + right + 240;
    view.height = top + bottom + 160;
    // Widened before multiplying, so the product is computed as size_t. make_unique then zeroes
    // each array, which tests of untouched pixels depend on.
    const size_t pixels = size_t { view.width } * view.height;
    view.canvas = std::make_unique<uint32_t[]>(pixels);
    view.rawCanvas = std::make_unique<uint32_t[]>(pixels);
    view.spriteRow = std::make_unique<uint32_t[]>(view.width);
    view.occlusion = std::make_unique<uint8_t[]>(pixels);
    view.profile = &fireRed;
    // Comes last, once the sizes, buffers and profile are in place.
    resetExtendedView(view);
}

} // namespace veskcore::testworld
