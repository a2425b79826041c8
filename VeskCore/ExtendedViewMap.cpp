/*
 * Reads the current map and its neighbours out of game memory and turns block coordinates into
 * tile entries. load checks sizes and pointers, then keeps raw pointers into the memory it was
 * given, so lookups are valid only after it returned true and while that memory and the profile
 * stay alive. metatileAt takes an id from the backup map, then from a connected map, then from the
 * border, and expand turns the id into three layers using the primary or secondary tileset. Blocks
 * that cannot be rebuilt come back with drawable false rather than as an error.
 */
#include "VeskCore/ExtendedViewMap.hpp"

namespace veskcore {
namespace {

constexpr int32_t maximumSide = 10240;
constexpr int32_t maximumBackupBlocks = 10240;
constexpr int32_t maximumConnectedBlocks = 262144;
constexpr int32_t maximumConnectionOffset = 10240;
constexpr int32_t backupMarginX = 15;
constexpr int32_t backupMarginY = 14;
constexpr uint32_t metatileBytes = 16;
constexpr uint32_t followingMetatileEntries = 8; // read past the last: case 4 uses the next record
constexpr uint32_t allMetatiles = 1024;
constexpr uint32_t tilesetRecordSize = 24;
constexpr uint32_t layoutRecordSize = 24; // sizes, border, blocks, tilesets
constexpr uint16_t fixedBottomEntry = 0x3014;
constexpr uint32_t variantTableEntries = 4096;

enum Direction : uint8_t { south = 1, north = 2, west = 3, east = 4 };

// Never negative for a positive modulus: -1 modulo 4 gives 3. The modulus must not be zero, which
// load ensures by refusing an empty border.
int32_t floorMod(int32_t value, int32_t modulus)
{
    const int32_t remainder = value % modulus;
    return remainder < 0 ? remainder + modulus : remainder;
}

// Here first counts 16-bit entries, not bytes, so 4 reads bytes 8 to 15.
std::array<uint16_t, 4> fourEntries(const uint8_t* metatile, int first)
{
    return { field<uint16_t>(metatile, 2 * first), field<uint16_t>(metatile, 2 * first + 2),
        field<uint16_t>(metatile, 2 * first + 4), field<uint16_t>(metatile, 2 * first + 6) };
}

} // namespace

bool ExtendedViewMap::loadLayout(
    const GameMemory& memory, uint32_t address, MapLayoutView& layout, int32_t maximumBlocks) const
{
    const uint8_t* record = memory.record(address, layoutRecordSize, 4);
    if (!record) {
        return false;
    }
    layout.width = field<int32_t>(record, 0);
    layout.height = field<int32_t>(record, 4);
    // Both sides are limited before they are multiplied, and the 64-bit product is compared with
    // the caller's limit. The byte size computed below then fits in 32 bits.
    if (layout.width < 1 || layout.width > maximumSide || layout.height < 1 || layout.height > maximumSide
        || static_cast<int64_t>(layout.width) * layout.height > maximumBlocks) {
        return false;
    }
    layout.blocks = memory.record(
        field<uint32_t>(record, 12), static_cast<uint32_t>(2 * layout.width * layout.height), 2);
    layout.primaryTileset = field<uint32_t>(record, 16);
    layout.secondaryTileset = field<uint32_t>(record, 20);
    return layout.blocks != nullptr;
}

// Gives nullopt only when memory cannot be read. No selector in the profile, a selector without a
// column, a tileset missing from the table and a zero variant all give back the tileset unchanged.
std::optional<uint32_t> ExtendedViewMap::variantOf(const GameMemory& memory, uint32_t tileset) const
{
    if (!profile_->tilesetVariantSelector) {
        return tileset;
    }
    const std::optional<uint8_t> selector = memory.read<uint8_t>(profile_->tilesetVariantSelector);
    // The table's first word is the address where its entries end; the entries start 4 bytes in.
    const std::optional<uint32_t> end = memory.read<uint32_t>(profile_->tilesetVariantTable);
    if (!selector || !end) {
        return std::nullopt;
    }
    // Each entry is four words: the tileset to match, then three variants. Selectors 0-2 pick word
    // 1, 3-4 word 2, 9 and up word 3, while 5-8 keep the original.
    int column = 0;
    if (*selector <= 2) {
        column = 1;
    } else if (*selector <= 4) {
        column = 2;
    } else if (*selector >= 9) {
        column = 3;
    } else {
        return tileset;
    }
    const uint32_t first = profile_->tilesetVariantTable + 4;
    // An entry counts only if it lies wholly before the end address: an end at first + 32 allows
    // two. The fixed limit stops the search if that address is far too large.
    for (uint32_t i = 0; i < variantTableEntries && first + 16 * (i + 1) <= *end; ++i) {
        const uint8_t* entry = memory.record(first + 16 * i, 16, 4);
        if (!entry) {
            return std::nullopt;
        }
        if (field<uint32_t>(entry, 0) == tileset) {
            const uint32_t variant = field<uint32_t>(entry, 4 * column);
            return variant ? variant : tileset;
        }
    }
    return tileset;
}

bool ExtendedViewMap::loadTileset(
    const GameMemory& memory, uint32_t pointer, uint32_t count, Tileset& tileset) const
{
    const std::optional<uint32_t> address = variantOf(memory, pointer);
    const uint8_t* record = address ? memory.record(*address, tilesetRecordSize, 4) : nullptr;
    if (!record) {
        return false;
    }
    const uint32_t attributesAt = profile_->emeraldFamily() ? 16 : 20;
    tileset.count = count;
    // The extra 8 bytes let expand read four entries past the last metatile: 512 metatiles need
    // 512 * 16 + 8 = 8200 bytes.
    tileset.metatiles
        = memory.record(field<uint32_t>(record, 12), count * metatileBytes + followingMetatileEntries, 2);
    tileset.attributes = memory.record(
        field<uint32_t>(record, attributesAt), count * profile_->attributeWidth, profile_->attributeWidth);
    return tileset.metatiles && tileset.attributes;
}

bool ExtendedViewMap::loadConnections(const GameMemory& memory, uint32_t address)
{
    // Reset first, so a failed or empty load leaves no neighbours from the previous map.
    connectionCount_ = 0;
    if (address == 0) {
        return true; // a map without neighbours
    }
    const uint8_t* list = memory.record(address, 8, 4);
    if (!list) {
        return false;
    }
    const int32_t count = field<int32_t>(list, 0);
    if (count < 0 || count > maximumConnections) {
        return false;
    }
    // With a count of zero the entry pointer is never followed, so it may hold anything.
    const uint8_t* entries
        = count ? memory.record(field<uint32_t>(list, 4), static_cast<uint32_t>(12 * count), 4) : nullptr;
    if (count && !entries) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 12 * i;
        Connection connection;
        connection.direction = entry[0];
        // Other directions are skipped before their pointers are read, so they cannot fail the
        // load. connectionCount_ can therefore end up below count.
        if (connection.direction < south || connection.direction > east) {
            continue;
        }
        connection.offset = field<int32_t>(entry, 4);
        const uint8_t group = entry[8];
        const uint8_t number = entry[9];
        // Follows the group table to the group's list, from there to the map's header, and takes
        // the header's first word as its layout address.
        const std::optional<uint32_t> groupList = memory.read<uint32_t>(profile_->mapGroupTable + 4u * group);
        const std::optional<uint32_t> header
            = groupList ? memory.read<uint32_t>(*groupList + 4u * number) : std::nullopt;
        const std::optional<uint32_t> layout = header ? memory.read<uint32_t>(*header) : std::nullopt;
        // Unlike an unknown direction, a neighbour that cannot be read or has an extreme offset
        // makes the whole map unusable.
        if (!layout || connection.offset < -maximumConnectionOffset
            || connection.offset > maximumConnectionOffset
            || !loadLayout(memory, *layout, connection.layout, maximumConnectedBlocks)) {
            return false;
        }
        // Compares the raw pointers, before any variant is applied, and needs layout_ to be loaded
        // already.
        connection.samePrimary = connection.layout.primaryTileset == layout_.primaryTileset;
        connection.sameSecondary = connection.layout.secondaryTileset == layout_.secondaryTileset;
        connections_[connectionCount_++] = connection;
    }
    return true;
}

bool ExtendedViewMap::load(const GameMemory& memory, const ExtendedViewProfile& profile)
{
    // Set first because the helpers called below read it. Only the address is kept.
    profile_ = &profile;
    const uint8_t* backup = memory.record(profile.backupMapRecord, 12, 4);
    const uint8_t* header = memory.record(profile.mapHeader, 28, 4);
    // The backup record must point at the block buffer the profile expects, or the map is refused.
    if (!backup || !header || field<uint32_t>(backup, 8) != profile.backupMapBlocks) {
        return false;
    }
    const uint32_t layoutAddress = field<uint32_t>(header, 0);
    if (!loadLayout(memory, layoutAddress, layout_, maximumSide * maximumSide)) {
        return false;
    }
    backupWidth_ = field<int32_t>(backup, 0);
    backupHeight_ = field<int32_t>(backup, 4);
    // The backup map surrounds the layout with 7 blocks on the left and top, 8 on the right and 7
    // below. A 20x20 layout must have a 35x34 backup map.
    if (backupWidth_ != layout_.width + backupMarginX || backupHeight_ != layout_.height + backupMarginY
        || static_cast<int64_t>(backupWidth_) * backupHeight_ > maximumBackupBlocks) {
        return false;
    }
    backupBlocks_
        = memory.record(profile.backupMapBlocks, static_cast<uint32_t>(2 * backupWidth_ * backupHeight_), 2);
    if (!backupBlocks_) {
        return false;
    }
    if (profile.emeraldFamily()) {
        borderWidth_ = borderHeight_ = 2;
    } else {
        // In this branch the border's width and height are two bytes directly after the 24-byte
        // layout record.
        const uint8_t* sizes = memory.record(layoutAddress + 24, 2);
        if (!sizes) {
            return false;
        }
        borderWidth_ = sizes[0];
        borderHeight_ = sizes[1];
    }
    const uint8_t* layoutRecord = memory.record(layoutAddress, layoutRecordSize, 4);
    // A border with a zero side becomes null and fails the load, which keeps borderAt from
    // dividing by zero.
    border_ = borderWidth_ && borderHeight_ ? memory.record(field<uint32_t>(layoutRecord, 8),
                  static_cast<uint32_t>(2 * borderWidth_ * borderHeight_), 2)
                                            : nullptr;
    // The secondary tileset gets the ids left over from 1024; with 640 primary metatiles it holds
    // 384.
    return border_ && loadTileset(memory, layout_.primaryTileset, profile.primaryMetatiles, primary_)
        && loadTileset(memory, layout_.secondaryTileset, allMetatiles - profile.primaryMetatiles, secondary_)
        && loadConnections(memory, field<uint32_t>(header, 12));
}

uint16_t ExtendedViewMap::borderAt(int32_t bx, int32_t by) const
{
    // Both forms repeat the border from the layout's origin. For a 2x2 border the bit test equals
    // the modulo, as the origin 7 is odd: block (7, 7) gives index 0, and negative coordinates
    // work too.
    const int32_t index = profile_->emeraldFamily() ? ((bx + 1) & 1) + 2 * ((by + 1) & 1)
                                                    : floorMod(bx - layoutOrigin, borderWidth_)
            + borderWidth_ * floorMod(by - layoutOrigin, borderHeight_);
    return field<uint16_t>(border_, 2 * static_cast<size_t>(index)) & metatileIdMask;
}

std::optional<uint16_t> ExtendedViewMap::metatileAt(int32_t bx, int32_t by) const
{
    if (bx >= 0 && bx < backupWidth_ && by >= 0 && by < backupHeight_) {
        const uint16_t entry
            = field<uint16_t>(backupBlocks_, 2 * (static_cast<size_t>(by) * backupWidth_ + bx));
        // The whole entry is compared, not just its id: 0x03FF means border, whereas 0x07FF is
        // metatile 1023.
        return entry == borderBlock ? borderAt(bx, by) : entry & metatileIdMask;
    }
    const int32_t x = bx - layoutOrigin;
    const int32_t y = by - layoutOrigin;
    // The first connection that contains the block wins, so the order of the game's list matters.
    for (int i = 0; i < connectionCount_; ++i) {
        const Connection& connection = connections_[i];
        const MapLayoutView& other = connection.layout;
        int32_t cx = 0;
        int32_t cy = 0;
        // The offset shifts the neighbour along the shared edge. With a 20-block-high layout and
        // offset 5, block (20, 36) is layout (13, 29) and lands on (8, 9) in the southern map.
        if (connection.direction == south && y >= layout_.height) {
            cx = x - connection.offset;
            cy = y - layout_.height;
        } else if (connection.direction == north && y < 0) {
            // Going north or west counts back from the neighbour's far edge: y = -9 with a height
            // of 40 gives row 31.
            cx = x - connection.offset;
            cy = y + other.height;
        } else if (connection.direction == west && x < 0) {
            cx = x + other.width;
            cy = y - connection.offset;
        } else if (connection.direction == east && x >= layout_.width) {
            cx = x - layout_.width;
            cy = y - connection.offset;
        } else {
            continue;
        }
        // A block beside this neighbour may still lie in another one, so the search goes on.
        if (cx < 0 || cx >= other.width || cy < 0 || cy >= other.height) {
            continue;
        }
        const uint16_t entry = other.blockAt(cx, cy);
        // A border block inside a neighbour shows the current map's border, not the neighbour's.
        if (entry == borderBlock) {
            return borderAt(bx, by);
        }
        const uint16_t id = entry & metatileIdMask;
        // Only the current map's tilesets are loaded, so an id from a different tileset would draw
        // the wrong tiles. It yields nullopt, which expand reports as not drawable.
        const bool sameTileset
            = id < profile_->primaryMetatiles ? connection.samePrimary : connection.sameSecondary;
        return sameTileset ? std::optional<uint16_t>(id) : std::nullopt;
    }
    return borderAt(bx, by);
}

BlockTiles ExtendedViewMap::expand(std::optional<uint16_t> metatile) const
{
    BlockTiles tiles;
    if (!metatile) {
        return tiles;
    }
    const bool inPrimary = *metatile < profile_->primaryMetatiles;
    const Tileset& tileset = inPrimary ? primary_ : secondary_;
    // Secondary ids are numbered on from the primary ones, so the index restarts at zero for the
    // second tileset.
    const uint32_t index = inPrimary ? *metatile : *metatile - profile_->primaryMetatiles;
    if (index >= tileset.count) {
        return tiles;
    }
    const uint32_t attribute = profile_->attributeWidth == 4
        ? field<uint32_t>(tileset.attributes, 4 * static_cast<size_t>(index))
        : field<uint16_t>(tileset.attributes, 2 * static_cast<size_t>(index));
    const uint32_t layerType = (attribute & profile_->layerTypeMask) >> profile_->layerTypeShift;
    // A layer type beyond the profile's table becomes case 0, which falls to the default below and
    // stays undrawable.
    const uint8_t drawingCase
        = layerType < profile_->layerTypeMap.size() ? profile_->layerTypeMap[layerType] : 0;
    const uint8_t* record = tileset.metatiles + metatileBytes * index;
    const std::array<uint16_t, 4> lower = fourEntries(record, 0);
    const std::array<uint16_t, 4> upper = fourEntries(record, 4);
    const std::array<uint16_t, 4> fixedBottom { fixedBottomEntry, fixedBottomEntry, fixedBottomEntry,
        fixedBottomEntry };
    const std::array<uint16_t, 4> empty {};
    enum { bg1, bg2, bg3 };
    // A metatile has only two sets of four entries, and the case decides which backgrounds receive
    // them. The remaining one is filled with a fixed entry, with zeros, or, in case 4, from the
    // record that follows.
    switch (drawingCase) {
    case 1:
        tiles.layers[bg3] = fixedBottom;
        tiles.layers[bg2] = lower;
        tiles.layers[bg1] = upper;
        break;
    case 2:
        tiles.layers[bg3] = lower;
        tiles.layers[bg2] = upper;
        tiles.layers[bg1] = empty;
        break;
    case 3:
        tiles.layers[bg3] = lower;
        tiles.layers[bg2] = empty;
        tiles.layers[bg1] = upper;
        break;
    case 4:
        tiles.layers[bg3] = lower;
        tiles.layers[bg2] = upper;
        tiles.layers[bg1] = fourEntries(record + metatileBytes, 0);
        break;
    default:
        return tiles;
    }
    // Set only after a case has filled all three layers; every earlier return leaves it false.
    tiles.drawable = true;
    return tiles;
}

} // namespace veskcore
