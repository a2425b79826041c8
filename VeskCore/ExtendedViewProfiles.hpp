// Per-cartridge facts the extended view reads the game by: addresses of the game's records, save-block
// offsets and drawing rules of each supported game build. Constant data, safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace veskcore {

// The kind separates emeraldFamily() from the rest: emerald alone answers true, while the three
// fireRed kinds, hacks included, answer false.
enum class ExtendedViewKind : uint8_t {
    fireRed = 0,
    fireRedHack = 1,
    emerald = 2,
    fireRedHackBeyond16MiB = 3,
};

struct ExtendedViewProfile {
    std::string_view name;
    std::string_view sha1;
    ExtendedViewKind kind;

    uint32_t layerTypeMask;
    uint8_t layerTypeShift;
    uint8_t attributeWidth;
    std::array<uint8_t, 16> layerTypeMap;
    uint32_t primaryMetatiles;

    uint32_t mainState;
    uint32_t overworldMainCallback;
    uint32_t overworldVBlankCallback;
    uint32_t saveBlockPointer;
    uint32_t saveBlockBase;
    uint32_t backupMapRecord;
    uint32_t backupMapBlocks;
    uint32_t mapHeader;
    uint32_t cameraOffset;
    uint32_t cameraTotals;
    uint32_t mapGroupTable;
    uint32_t checkRecord;
    uint32_t stateByte;
    uint32_t spriteTable;
    uint32_t spriteOrder;
    uint32_t oamEntryCount;
    uint32_t spriteCoordinateOffset;
    uint32_t objectEvents;
    uint32_t paletteUnfaded;
    uint32_t paletteFaded;
    uint32_t temporaryFlags;
    uint32_t extraFlags;
    uint32_t graphicsInfoTable;
    // Zero turns the special graphics lookup off, whatever specialGraphicsId holds.
    uint32_t specialGraphicsTable;
    uint32_t movementInitialFacing;
    uint32_t facingAnimation;
    uint32_t elevationPriority;
    uint32_t elevationSubpriority;
    uint32_t elevationSubspriteTable;
    uint32_t objectPaletteTable;
    uint32_t mainLoopWait;

    uint32_t saveObjectTemplates;
    uint32_t saveFlags;
    uint32_t saveVariables;
    uint32_t saveSpecialGraphicsSelector;

    // Under graphicsIdScheme 0 and 1, an id at or above this one is drawn as
    // replacementGraphicsId; schemes 2 and 3 ignore both fields.
    uint16_t replacementGraphicsFrom;
    uint16_t replacementGraphicsId;
    uint16_t objectPaletteEntries;
    uint16_t movementTypes;
    // First and last layout id, both included, whose templates are skipped; a first id of 0 turns
    // the range off.
    std::array<uint16_t, 2> layoutsWithoutTemplates;
    uint16_t specialGraphicsId;
    uint16_t specialGraphicsEntries;
    bool cloneTemplates;
    uint8_t hiddenMovementType;
    // Two graphics ids; 0xFF in the first turns the rule off.
    std::array<uint8_t, 2> graphicsKeptClearOfPlayer;
    std::array<uint32_t, 2> freeSpriteCallbacks;
    uint8_t objectEventSpriteIdOffset;
    uint8_t objectEventGraphicsIdOffset;
    uint8_t objectEventGraphicsIdHighOffset;
    uint8_t templateGraphicsIdOffset;
    // Zero means the template's graphics id is a single byte, so offset 0 cannot itself hold a
    // high byte.
    uint8_t templateGraphicsIdHighOffset;
    uint8_t graphicsIdScheme;
    uint8_t paletteScheme;
    // Zero accepts a palette slot with any nonzero in-use byte; another value must equal that byte
    // exactly.
    uint8_t paletteTagFilter;
    uint16_t firstVariableGraphicsId;
    // First flag number past extraFlags. With extraFlags set, flags from here up to 0x3FFF count
    // as unusable and hide their template.
    uint32_t extraFlagLimit;
    // The meaning depends on graphicsIdScheme: scheme 2 reads the first as a list of table
    // addresses, while scheme 3 takes both as bases of graphics records, 44 and 36 bytes apart.
    std::array<uint32_t, 2> schemeTables;
    uint32_t paletteTagTable;
    std::array<uint16_t, 2> excludedLayouts;
    uint32_t tilesetVariantSelector;
    uint32_t tilesetVariantTable;

    bool emeraldFamily() const { return kind == ExtendedViewKind::emerald; }
};

const std::array<ExtendedViewProfile, 6>& extendedViewProfiles();

// The profile of a ROM, or null when its SHA-1 (40 lowercase hexadecimal characters) matches none or the
// ROM fails its kind's checks.
const ExtendedViewProfile* chooseExtendedViewProfile(
    std::string_view sha1, const uint8_t* rom, size_t romSize);

} // namespace veskcore
