/*
 * Keeps one constant profile of addresses, offsets and limits for each supported ROM, and picks
 * the one that fits a loaded image. Three profiles start as copies of fireRed and replace some
 * fields; the other two are written out in full. The choice goes by SHA-1 first, and the image
 * must then pass the tests for the profile's kind, which read a few words at fixed ROM offsets. A
 * null result means that no profile applies. The profiles are constants with static storage, so a
 * returned pointer or reference stays valid while the program runs.
 */
#include "VeskCore/ExtendedViewProfiles.hpp"

#include <cstring>

namespace veskcore {
namespace {

// Also the base of liquidCrystal, radicalRed and crystalAdvanceRedux: a value changed here changes
// in each of them unless they assign that field themselves. The layer-type mask and shift are
// compared with the ROM image as well, so they must agree with the game's code. The mask covers
// two bits: 0x60000000 >> 29 is 3.
constexpr ExtendedViewProfile fireRed {
    .name = "FireRed (USA 1.0)",
    .sha1 = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc",
    .kind = ExtendedViewKind::fireRed,
    .layerTypeMask = 0x60000000,
    .layerTypeShift = 29,
    .attributeWidth = 4,
    .layerTypeMap = { 1, 2, 3, 0, 0 },
    .primaryMetatiles = 0x280,
    .mainState = 0x30030F0,
    .overworldMainCallback = 0x80565B4,
    .overworldVBlankCallback = 0x8056A14,
    .saveBlockPointer = 0x3005008,
    .saveBlockBase = 0x202552C,
    .backupMapRecord = 0x3005040,
    .backupMapBlocks = 0x2031DFC,
    .mapHeader = 0x2036DFC,
    .cameraOffset = 0x3000E90,
    .cameraTotals = 0x3000E98,
    .mapGroupTable = 0x83526A8,
    .checkRecord = 0x2039600,
    .stateByte = 0x203ADFA,
    .spriteTable = 0x202063C,
    .spriteOrder = 0x2021800,
    .oamEntryCount = 0x2021B44,
    .spriteCoordinateOffset = 0x2021BC8,
    .objectEvents = 0x2036E38,
    .paletteUnfaded = 0x20371F8,
    .paletteFaded = 0x20375F8,
    .temporaryFlags = 0x20370E0,
    .extraFlags = 0x0,
    .graphicsInfoTable = 0x839FDB0,
    .specialGraphicsTable = 0x0,
    .movementInitialFacing = 0x839FD5D,
    .facingAnimation = 0x83A640C,
    .elevationPriority = 0x83A707C,
    .elevationSubpriority = 0x83A706C,
    .elevationSubspriteTable = 0x83A708C,
    .objectPaletteTable = 0x83A5158,
    .mainLoopWait = 0x8000890,
    .saveObjectTemplates = 0x8E0,
    .saveFlags = 0xEE0,
    .saveVariables = 0x1000,
    .saveSpecialGraphicsSelector = 0x0,
    .replacementGraphicsFrom = 0x98,
    .replacementGraphicsId = 0x10,
    .objectPaletteEntries = 0x13,
    .movementTypes = 0x51,
    .layoutsWithoutTemplates = { 0x0, 0x0 },
    .specialGraphicsId = 0xFF,
    .specialGraphicsEntries = 0x0,
    .cloneTemplates = true,
    .hiddenMovementType = 0xFF,
    .graphicsKeptClearOfPlayer = { 0x5F, 0x60 },
    .freeSpriteCallbacks = { 0x80DB3ED, 0x80DB69D },
    .objectEventSpriteIdOffset = 0x4,
    .objectEventGraphicsIdOffset = 0x5,
    .objectEventGraphicsIdHighOffset = 0x0,
    .templateGraphicsIdOffset = 0x1,
    .templateGraphicsIdHighOffset = 0x0,
    .graphicsIdScheme = 0,
    .paletteScheme = 0,
    .paletteTagFilter = 0,
    .firstVariableGraphicsId = 0xF0,
    .extraFlagLimit = 0x0,
    .schemeTables = { 0x0, 0x0 },
    .paletteTagTable = 0x0,
    .excludedLayouts = { 0x0, 0x0 },
    .tilesetVariantSelector = 0x0,
    .tilesetVariantTable = 0x0,
};

// Copies fireRed at compile time and replaces what differs. The layer type takes three bits here
// instead of two: the attribute word 0x20000000 gives 2 with this mask and shift, but 1 with those
// of fireRed. The map has to change together with them.
constexpr ExtendedViewProfile liquidCrystal = [] {
    ExtendedViewProfile p = fireRed;
    p.name = "Liquid Crystal";
    p.sha1 = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
    p.kind = ExtendedViewKind::fireRedHack;
    p.layerTypeMask = 0x70000000;
    p.layerTypeShift = 28;
    p.layerTypeMap = { 1, 3, 2, 4, 0 };
    p.extraFlags = 0x203D100;
    p.graphicsInfoTable = 0x8AB4E58;
    p.replacementGraphicsFrom = 0xF0;
    p.extraFlagLimit = 0x2100;
    return p;
}();

// The one profile whose kind also demands the dispatch table past 16 MiB. Unlike fireRed it gives
// non-zero offsets for the high byte of graphics ids, in both object events and templates, and
// sets its own graphics-id and palette schemes along with the tables for them.
constexpr ExtendedViewProfile radicalRed = [] {
    ExtendedViewProfile p = fireRed;
    p.name = "Radical Red 4.1";
    p.sha1 = "964f951a0fdaf209e4ea1344883ef0d557bb3a80";
    p.kind = ExtendedViewKind::fireRedHackBeyond16MiB;
    p.layerTypeMask = 0x70000000;
    p.layerTypeShift = 28;
    p.layerTypeMap = { 1, 1, 2, 4, 3 };
    p.extraFlags = 0x203B174;
    p.graphicsInfoTable = 0x8EB1000;
    p.objectPaletteTable = 0x835CCC8;
    p.replacementGraphicsFrom = 0x0;
    p.objectPaletteEntries = 0x1C4;
    p.hiddenMovementType = 0xC;
    p.objectEventGraphicsIdHighOffset = 0x23;
    p.templateGraphicsIdHighOffset = 0x3;
    p.graphicsIdScheme = 2;
    p.paletteScheme = 1;
    p.extraFlagLimit = 0x1900;
    p.schemeTables = { 0x91468CC, 0x0 };
    p.paletteTagTable = 0x203B7D4;
    return p;
}();

// Shares its mask, shift and layer map with liquidCrystal but is derived from fireRed, so a change
// made there does not carry over. It is the one profile that sets the palette tag filter, both
// scheme tables and the tileset variant addresses.
constexpr ExtendedViewProfile crystalAdvanceRedux = [] {
    ExtendedViewProfile p = fireRed;
    p.name = "Crystal Advance Redux";
    p.sha1 = "891496dd316484c2bc99d63abe64b35a13ba34ce";
    p.kind = ExtendedViewKind::fireRedHack;
    p.layerTypeMask = 0x70000000;
    p.layerTypeShift = 28;
    p.layerTypeMap = { 1, 3, 2, 4, 0 };
    p.extraFlags = 0x203D100;
    p.graphicsInfoTable = 0x853F200;
    p.objectPaletteTable = 0x9F40E9C;
    p.replacementGraphicsFrom = 0xF0;
    p.objectPaletteEntries = 0x4A6;
    p.hiddenMovementType = 0xC;
    p.graphicsIdScheme = 3;
    p.paletteScheme = 1;
    p.paletteTagFilter = 1;
    p.extraFlagLimit = 0x2100;
    p.schemeTables = { 0x9B9D8F8, 0x9FA0000 };
    p.paletteTagTable = 0x203FF00;
    p.tilesetVariantSelector = 0x300553F;
    p.tilesetVariantTable = 0x897EF18;
    return p;
}();

// Written in full, because nearly every address differs from fireRed. Metatile attributes are two
// bytes wide here, with the layer type in the top four bits: 0x2ABC gives 2. The zero in stateByte
// marks an address this profile does not supply. Its kind skips the ROM word tests, so the SHA-1
// and the minimum size decide alone.
constexpr ExtendedViewProfile emerald {
    .name = "Emerald (USA)",
    .sha1 = "f3ae088181bf583e55daf962a92bb46f4f1d07b7",
    .kind = ExtendedViewKind::emerald,
    .layerTypeMask = 0xF000,
    .layerTypeShift = 12,
    .attributeWidth = 2,
    .layerTypeMap = { 1, 2, 3, 0, 0 },
    .primaryMetatiles = 0x200,
    .mainState = 0x30022C0,
    .overworldMainCallback = 0x8085E5C,
    .overworldVBlankCallback = 0x8086390,
    .saveBlockPointer = 0x3005D8C,
    .saveBlockBase = 0x2025A00,
    .backupMapRecord = 0x3005DC0,
    .backupMapBlocks = 0x2032318,
    .mapHeader = 0x2037318,
    .cameraOffset = 0x3000E20,
    .cameraTotals = 0x3000E28,
    .mapGroupTable = 0x8486578,
    .checkRecord = 0x2039B28,
    .stateByte = 0x0,
    .spriteTable = 0x2020630,
    .spriteOrder = 0x20217F4,
    .oamEntryCount = 0x2021B38,
    .spriteCoordinateOffset = 0x2021BBC,
    .objectEvents = 0x2037350,
    .paletteUnfaded = 0x2037714,
    .paletteFaded = 0x2037B14,
    .temporaryFlags = 0x20375FC,
    .extraFlags = 0x0,
    .graphicsInfoTable = 0x8505620,
    .specialGraphicsTable = 0x85059DC,
    .movementInitialFacing = 0x85055CD,
    .facingAnimation = 0x850DACC,
    .elevationPriority = 0x850E634,
    .elevationSubpriority = 0x850E624,
    .elevationSubspriteTable = 0x850E644,
    .objectPaletteTable = 0x850BBC8,
    .mainLoopWait = 0x80008AC,
    .saveObjectTemplates = 0xC70,
    .saveFlags = 0x1270,
    .saveVariables = 0x139C,
    .saveSpecialGraphicsSelector = 0x2E28,
    .replacementGraphicsFrom = 0xEF,
    .replacementGraphicsId = 0x5,
    .objectPaletteEntries = 0x24,
    .movementTypes = 0x51,
    .layoutsWithoutTemplates = { 0x19F, 0x1A2 },
    .specialGraphicsId = 0x45,
    .specialGraphicsEntries = 0x7,
    .cloneTemplates = false,
    .hiddenMovementType = 0xC,
    .graphicsKeptClearOfPlayer = { 0xFF, 0xFF },
    .freeSpriteCallbacks = { 0x8154551, 0x8154801 },
    .objectEventSpriteIdOffset = 0x4,
    .objectEventGraphicsIdOffset = 0x5,
    .objectEventGraphicsIdHighOffset = 0x0,
    .templateGraphicsIdOffset = 0x1,
    .templateGraphicsIdHighOffset = 0x0,
    .graphicsIdScheme = 0,
    .paletteScheme = 0,
    .paletteTagFilter = 0,
    .firstVariableGraphicsId = 0xF0,
    .extraFlagLimit = 0x0,
    .schemeTables = { 0x0, 0x0 },
    .paletteTagTable = 0x0,
    .excludedLayouts = { 0x169, 0x17A },
    .tilesetVariantSelector = 0x0,
    .tilesetVariantTable = 0x0,
};

// Not derived from emerald, so a correction there has to be repeated here where it applies. The
// four sprite addresses, from spriteTable to spriteCoordinateOffset, equal those of emerald, while
// the object events lie elsewhere and are laid out differently: the sprite number is at byte 0x23,
// and the graphics id takes bytes 4 and 5, low byte first.
constexpr ExtendedViewProfile inclementEmerald {
    .name = "Inclement Emerald",
    .sha1 = "207ed266cf2ebd209da0c0076eeda9c828d880f1",
    .kind = ExtendedViewKind::emerald,
    .layerTypeMask = 0xF000,
    .layerTypeShift = 12,
    .attributeWidth = 2,
    .layerTypeMap = { 1, 2, 3, 0, 0 },
    .primaryMetatiles = 0x200,
    .mainState = 0x3002C00,
    .overworldMainCallback = 0x809F854,
    .overworldVBlankCallback = 0x809FD88,
    .saveBlockPointer = 0x3004B6C,
    .saveBlockBase = 0x202697C,
    .backupMapRecord = 0x3004BA0,
    .backupMapBlocks = 0x2033220,
    .mapHeader = 0x2038220,
    .cameraOffset = 0x3000E20,
    .cameraTotals = 0x3000E28,
    .mapGroupTable = 0x85479E4,
    .checkRecord = 0x203AA2C,
    .stateByte = 0x0,
    .spriteTable = 0x2020630,
    .spriteOrder = 0x20217F4,
    .oamEntryCount = 0x2021B38,
    .spriteCoordinateOffset = 0x2021BBC,
    .objectEvents = 0x2038258,
    .paletteUnfaded = 0x203861C,
    .paletteFaded = 0x2038A1C,
    .temporaryFlags = 0x2038504,
    .extraFlags = 0x0,
    .graphicsInfoTable = 0x85CFC80,
    .specialGraphicsTable = 0x85D0080,
    .movementInitialFacing = 0x85CFC2D,
    .facingAnimation = 0x85D8B24,
    .elevationPriority = 0x85D968C,
    .elevationSubpriority = 0x85D967C,
    .elevationSubspriteTable = 0x85D969C,
    .objectPaletteTable = 0x85D6630,
    .mainLoopWait = 0x80008C8,
    .saveObjectTemplates = 0x12F8,
    .saveFlags = 0x18F8,
    .saveVariables = 0x1A24,
    .saveSpecialGraphicsSelector = 0x2894,
    .replacementGraphicsFrom = 0x100,
    .replacementGraphicsId = 0x5,
    .objectPaletteEntries = 0x29,
    .movementTypes = 0x51,
    .layoutsWithoutTemplates = { 0x1A2, 0x1A5 },
    .specialGraphicsId = 0x45,
    .specialGraphicsEntries = 0x7,
    .cloneTemplates = false,
    .hiddenMovementType = 0xC,
    .graphicsKeptClearOfPlayer = { 0xFF, 0xFF },
    .freeSpriteCallbacks = { 0x8186ADD, 0x8186D8D },
    .objectEventSpriteIdOffset = 0x23,
    .objectEventGraphicsIdOffset = 0x4,
    .objectEventGraphicsIdHighOffset = 0x5,
    .templateGraphicsIdOffset = 0x2,
    .templateGraphicsIdHighOffset = 0x3,
    .graphicsIdScheme = 1,
    .paletteScheme = 0,
    .paletteTagFilter = 0,
    .firstVariableGraphicsId = 0x101,
    .extraFlagLimit = 0x0,
    .schemeTables = { 0x0, 0x0 },
    .paletteTagTable = 0x0,
    .excludedLayouts = { 0x16B, 0x17C },
    .tilesetVariantSelector = 0x0,
    .tilesetVariantTable = 0x0,
};

// Holds copies of the profiles above. Their digests all differ, so the order does not affect which
// one is chosen. Adding an entry means changing the size here and in the accessor's return type.
constexpr std::array<ExtendedViewProfile, 6> profiles { fireRed, liquidCrystal, emerald, radicalRed,
    crystalAdvanceRedux, inclementEmerald };

// Large enough that the mask and shift offsets below lie inside any image that passes it, so those
// two reads need no bounds test of their own.
constexpr size_t minimumRomSize = 0xA20210;
constexpr size_t layerTypeMaskOffset = 0x352F08;
constexpr size_t layerTypeShiftOffset = 0x352F16;
// Exactly the end of the dispatch table: 0x100052C plus five entries of four bytes is 0x1000540.
constexpr size_t extendedCodeRomSize = 0x1000540;
constexpr size_t extendedTablePointerOffset = 0x10004C8;
constexpr size_t extendedDispatchTableOffset = 0x100052C;
constexpr int extendedDispatchEntries = 5;
// The cartridge appears at this address on the GBA bus, so an image offset plus this base gives
// the pointer value stored in the ROM.
constexpr uint32_t romBusBase = 0x08000000;

// Copies the bytes because the offset need not be aligned for the host. The value comes out in
// host byte order, which matches the ROM on a little-endian machine. The caller must ensure that
// four bytes exist at the offset.
uint32_t romImageWord(const uint8_t* rom, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, rom + offset, sizeof value);
    return value;
}

// The lower bound is tested first, so the subtraction cannot wrap round. With a size of 0x1000540,
// address 0x09000000 is offset 0x1000000 and inside, while 0x09000540 is the first one outside.
bool inRomCode(uint32_t address, size_t romSize)
{
    return address >= romBusBase && address - romBusBase < romSize;
}

// The hack's own metatile drawing lives past 16 MiB: its layer-type dispatch table is where the code's
// table pointer says, with five entries pointing into the ROM.
bool hasExtendedMetatileCode(const uint8_t* rom, size_t romSize)
{
    // Must come before the reads below, which reach up to this size; the general minimum ends well
    // short of 16 MiB.
    if (romSize < extendedCodeRomSize) {
        return false;
    }
    // The stored word is a bus address, so the expected value is 0x08000000 + 0x100052C =
    // 0x0900052C.
    if (romImageWord(rom, extendedTablePointerOffset) != romBusBase + extendedDispatchTableOffset) {
        return false;
    }
    // One entry pointing outside the image, for instance a zero word, is enough to reject it.
    for (int i = 0; i < extendedDispatchEntries; ++i) {
        if (!inRomCode(romImageWord(rom, extendedDispatchTableOffset + 4 * i), romSize)) {
            return false;
        }
    }
    return true;
}

// Confirms that the image has the layout its profile assumes. The tests run from general to
// specific, and each one relies on the bounds set by those before it.
bool passesKindChecks(const ExtendedViewProfile& profile, const uint8_t* rom, size_t romSize)
{
    if (!rom || romSize < minimumRomSize) {
        return false;
    }
    // The mask and shift offsets belong to the fireRed code, so this kind must return before they
    // are read.
    if (profile.kind == ExtendedViewKind::emerald) {
        return true;
    }
    // The mask is compared as a whole word and the shift as a single byte. A profile whose two
    // values do not match the image is refused here, even though its digest matched.
    if (romImageWord(rom, layerTypeMaskOffset) != profile.layerTypeMask
        || rom[layerTypeShiftOffset] != profile.layerTypeShift) {
        return false;
    }
    if (profile.kind == ExtendedViewKind::fireRedHackBeyond16MiB) {
        return hasExtendedMetatileCode(rom, romSize);
    }
    return true;
}

} // namespace

// Hands out the constant array itself, not a copy, so callers can keep pointers to its elements.
const std::array<ExtendedViewProfile, 6>& extendedViewProfiles()
{
    return profiles;
}

// Returns null for an unknown digest, a null or short image, or one that fails the tests for its
// kind. Callers must handle null; otherwise the result points into the static array and must not
// be freed.
const ExtendedViewProfile* chooseExtendedViewProfile(
    std::string_view sha1, const uint8_t* rom, size_t romSize)
{
    for (const ExtendedViewProfile& profile : profiles) {
        // The comparison is exact text. The stored digests are lower-case hexadecimal, so an
        // upper-case or padded string finds nothing.
        if (profile.sha1 == sha1) {
            // A digest match ends the search either way: if the image then fails its tests, no
            // other profile is tried.
            return passesKindChecks(profile, rom, romSize) ? &profile : nullptr;
        }
    }
    return nullptr;
}

} // namespace veskcore
