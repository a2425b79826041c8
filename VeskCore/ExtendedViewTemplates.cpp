/*
 * Turns the map's object templates into sprite records that the extended view can draw beyond the
 * screen. The template count comes from the map's events and the templates from the save block;
 * each is resolved, tested against the reasons to hide it, and then built from game memory. A
 * failed read drops that one template and leaves the others alone. Records are appended in
 * template order, and palettes that no hardware bank holds go into the caller's array, where
 * records sharing a tag share the colours. The records point into game memory and that array, so
 * both must outlive them.
 */
#include "VeskCore/ExtendedViewTemplates.hpp"

#include "VeskCore/ExtendedViewColour.hpp"
#include "VeskCore/ExtendedViewMap.hpp"
#include "VeskCore/OcclusionSoftwareRenderer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace veskcore {
namespace {

constexpr uint32_t templateSize = 24;
constexpr uint32_t graphicsInfoSize = 36;
// Value of template byte 2 that marks a clone, which borrows its looks from a template of another
// map.
constexpr uint8_t cloneKind = 255;
// Tag that ends the ROM palette table, so the search can stop before objectPaletteEntries is
// reached.
constexpr uint16_t paletteTableEnd = 0x11FF;
constexpr uint32_t objectPaletteOffset = 0x200; // object colours follow the 256 background colours
constexpr uint16_t firstObjectVariable = 0x10; // variable 0x4010, relative to 0x4000
// Movement types whose templates are left out, in addition to the profile's hiddenMovementType.
constexpr std::array<uint8_t, 4> unshownMovements { 57, 58, 63, 76 };

uint32_t colourFrom555(uint16_t value)
{
    // Repeats the top three bits at the bottom so that the full range is reached: 31 gives 248 | 7
    // = 255 and 16 gives 128 | 4 = 132. Red ends in the lowest byte, so 0x001F becomes 0x0000FF.
    const auto expand = [](uint32_t five) { return five << 3 | five >> 2; };
    return expand(value & 0x1F) | expand((value >> 5) & 0x1F) << 8 | expand((value >> 10) & 0x1F) << 16;
}

// A template as the frame uses it: a clone already replaced by its target where the rules say so.
struct MapObject {
    uint8_t localId = 0;
    uint16_t graphicsId = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint8_t elevation = 0;
    uint8_t movementType = 0;
    uint16_t flag = 0;
    uint8_t mapGroup = 0;
    uint8_t mapNumber = 0;
    // Position used for the map-edge tests of keptClearOfPlayer: the target's coordinates for a
    // clone, otherwise the same as x and y.
    int32_t clearanceX = 0;
    int32_t clearanceY = 0;
    bool clone = false;
};

// A flag whose byte cannot be read is kept apart from a clear one, because skipped() shows a
// template only when its flag is known to be clear.
enum class FlagState { clear, set, unusable };

// Works on one frame's sources and holds nothing but references, so it must not outlive the call
// that made it.
class TemplateBuilder {
public:
    TemplateBuilder(const TemplateSources& sources, TemplateCandidates& candidates,
        std::array<TemplatePalette, maximumTemplatePalettes>& palettes, int& paletteCount)
        : s_(sources)
        , memory_(sources.memory)
        , profile_(sources.profile)
        , scene_(sources.scene)
        , candidates_(candidates)
        , palettes_(palettes)
        , paletteCount_(paletteCount)
    {
    }

    // Clamping the count to maximumTemplates keeps the candidate array from overflowing, since
    // each template adds at most one record.
    void collect()
    {
        const auto& without = profile_.layoutsWithoutTemplates;
        if (without[0] && scene_.layoutId >= without[0] && scene_.layoutId <= without[1]) {
            return;
        }
        const std::optional<uint32_t> events = memory_.read<uint32_t>(profile_.mapHeader + 4);
        const std::optional<uint8_t> declared = events ? memory_.read<uint8_t>(*events) : std::nullopt;
        if (!declared) {
            return;
        }
        const int count = std::min<int>(*declared, maximumTemplates);
        const uint8_t* templates
            = memory_.record(scene_.saveBlock + profile_.saveObjectTemplates, count * templateSize, 4);
        // An unreadable template block leaves the pointer null, which ends the loop before its
        // first pass.
        for (int i = 0; templates && i < count; ++i) {
            const std::optional<MapObject> object = resolve(templates + i * templateSize);
            if (object && !skipped(*object)) {
                build(*object, i);
            }
        }
    }

private:
    // With a high offset set, low byte 0x05 and high byte 0x01 give id 0x0105; without one the id
    // stays within 0 to 255.
    uint16_t graphicsIdOf(const uint8_t* raw) const
    {
        const uint8_t high
            = profile_.templateGraphicsIdHighOffset ? raw[profile_.templateGraphicsIdHighOffset] : 0;
        return static_cast<uint16_t>(raw[profile_.templateGraphicsIdOffset] | high << 8);
    }

    // A clone keeps its own position and flag, but takes local id, graphics, elevation and
    // movement from its target. Its map group and number also become the target's, and
    // liveObjectEvent compares against those.
    std::optional<MapObject> resolve(const uint8_t* raw) const
    {
        MapObject object;
        object.x = object.clearanceX = field<int16_t>(raw, 4);
        object.y = object.clearanceY = field<int16_t>(raw, 6);
        object.flag = field<uint16_t>(raw, 20);
        const uint8_t* source = raw;
        object.mapGroup = scene_.mapGroup;
        object.mapNumber = scene_.mapNumber;
        // In a clone, bytes 8, 12 and 14 hold the target's local id, map number and map group.
        // Byte 8 is the elevation in an ordinary template, which is why the elevation is read from
        // source and not from raw.
        if (raw[2] == cloneKind && profile_.cloneTemplates) {
            const uint8_t targetId = raw[8];
            object.mapGroup = raw[14];
            object.mapNumber = raw[12];
            source = cloneTarget(object.mapGroup, object.mapNumber, targetId);
            if (!source) {
                return std::nullopt;
            }
            object.clone = true;
            object.clearanceX = field<int16_t>(source, 4);
            object.clearanceY = field<int16_t>(source, 6);
        }
        object.localId = source[0];
        object.graphicsId = graphicsIdOf(source);
        object.elevation = source[8] & 0x0F;
        object.movementType = source[9];
        return object;
    }

    // Follows the group table to the map's header, its events and their template list. Local ids
    // count from 1, so id 3 lies 48 bytes into the list; id 0 or one above the map's count gives
    // null.
    const uint8_t* cloneTarget(uint8_t group, uint8_t number, uint8_t localId) const
    {
        const std::optional<uint32_t> groupList = memory_.read<uint32_t>(profile_.mapGroupTable + 4u * group);
        const std::optional<uint32_t> header
            = groupList ? memory_.read<uint32_t>(*groupList + 4u * number) : std::nullopt;
        const std::optional<uint32_t> events = header ? memory_.read<uint32_t>(*header + 4) : std::nullopt;
        const uint8_t* record = events ? memory_.record(*events, 8, 4) : nullptr;
        if (!record || localId < 1 || record[0] < localId) {
            return nullptr;
        }
        return memory_.record(field<uint32_t>(record, 4) + templateSize * (localId - 1u), templateSize, 4);
    }

    // Bit 0 of the first byte marks a slot in use. Map number and group are compared too, because
    // local ids start again at 1 on each map.
    bool liveObjectEvent(const MapObject& object) const
    {
        for (int i = 0; i < objectEventCount; ++i) {
            const uint8_t* event = s_.objectEvents + i * objectEventSize;
            if ((event[0] & 1) && event[8] == object.localId && event[9] == object.mapNumber
                && event[10] == object.mapGroup) {
                return true;
            }
        }
        return false;
    }

    // Picks one of three bit arrays by flag number. The bases 0x4000 and 0x900 are multiples of 8,
    // so the bit is flag % 8 in each of them: flag 0x90B is bit 3 of byte 1 of the extra flags.
    // Without extra flags, numbers from 0x900 to 0x3FFF stay in the save block.
    FlagState flagState(uint16_t flag) const
    {
        std::optional<uint8_t> byte;
        if (flag >= 0x4000) {
            byte = memory_.read<uint8_t>(profile_.temporaryFlags + (flag - 0x4000u) / 8);
        } else if (profile_.extraFlags && flag >= 0x900) {
            if (flag >= profile_.extraFlagLimit) {
                return FlagState::unusable;
            }
            byte = memory_.read<uint8_t>(profile_.extraFlags + (flag - 0x900u) / 8);
        } else {
            byte = memory_.read<uint8_t>(scene_.saveBlock + profile_.saveFlags + flag / 8u);
        }
        if (!byte) {
            return FlagState::unusable;
        }
        return (*byte >> (flag % 8)) & 1 ? FlagState::set : FlagState::clear;
    }

    // Holds back two kinds of graphics around the player. A clone is hidden within 8 columns and 6
    // rows of the player. Any such object is also hidden near a map edge the player stands on: on
    // a map 20 wide with the player at column 19, those with a clearance column of 11 or more.
    bool keptClearOfPlayer(const MapObject& object) const
    {
        const auto& kept = profile_.graphicsKeptClearOfPlayer;
        if (kept[0] == 0xFF || (object.graphicsId != kept[0] && object.graphicsId != kept[1])) {
            return false;
        }
        const int32_t px = scene_.playerX, py = scene_.playerY;
        const int32_t width = scene_.map.layoutWidth(), height = scene_.map.layoutHeight();
        const bool near = object.clone && std::abs(object.x - px) <= 8 && std::abs(object.y - py) <= 6;
        const int32_t x = object.clearanceX, y = object.clearanceY;
        return near || (px == 0 && x < 9) || (px == width - 1 && x >= width - 9) || (py == 0 && y < 7)
            || (py == height - 1 && y >= height - 7);
    }

    bool skipped(const MapObject& object) const
    {
        // The game handles this area itself, so a template here must not be drawn a second time.
        // With the player at (20, 20) it spans columns 11 to 30 and rows 13 to 29, both ends
        // included.
        const bool inSpawnArea = object.x >= scene_.playerX - 9 && object.x <= scene_.playerX + 10
            && object.y >= scene_.playerY - 7 && object.y <= scene_.playerY + 9;
        const bool unshownMovement
            = std::find(unshownMovements.begin(), unshownMovements.end(), object.movementType)
                != unshownMovements.end()
            || object.movementType == profile_.hiddenMovementType;
        return liveObjectEvent(object) || inSpawnArea || flagState(object.flag) != FlagState::clear
            || unshownMovement || keptClearOfPlayer(object);
    }

    std::optional<uint16_t> variable(uint32_t relative) const
    {
        return memory_.read<uint16_t>(scene_.saveBlock + profile_.saveVariables + 2 * relative);
    }

    std::optional<uint32_t> tableEntry(uint32_t table, uint32_t index) const
    {
        return memory_.read<uint32_t>(table + 4 * index);
    }

    // Returns the address of the graphics record for a template's id, following the profile's
    // scheme. Ids in the variable range stand for a number kept in a save variable, so they are
    // replaced first and the result is looked up afterwards.
    std::optional<uint32_t> graphicsInfoAddress(uint16_t id) const
    {
        switch (profile_.graphicsIdScheme) {
        case 0:
        case 1: {
            if (id >= profile_.firstVariableGraphicsId) {
                // The first variable id reads variable 0x10, the one after it 0x11, and so on.
                const std::optional<uint16_t> value
                    = variable(firstObjectVariable + id - profile_.firstVariableGraphicsId);
                if (!value) {
                    return std::nullopt;
                }
                id = profile_.graphicsIdScheme == 0 ? (*value & 0xFF) : *value;
            }
            // Tested after the variable is read, since its value may be the special id, and before
            // the replacement below, which would otherwise swallow a special id at or above its
            // limit.
            if (profile_.specialGraphicsTable && id == profile_.specialGraphicsId) {
                const std::optional<uint8_t> n
                    = memory_.read<uint8_t>(scene_.saveBlock + profile_.saveSpecialGraphicsSelector);
                if (!n || *n >= profile_.specialGraphicsEntries) {
                    return std::nullopt;
                }
                return tableEntry(profile_.specialGraphicsTable, *n);
            }
            if (id >= profile_.replacementGraphicsFrom) {
                id = profile_.replacementGraphicsId;
            }
            return tableEntry(profile_.graphicsInfoTable, id);
        }
        // The high byte chooses a table and the low byte an entry in it. Ids 0xFF00 to 0xFF0F are
        // refused; the remaining 0xFFxx ids use the default table directly.
        case 2: {
            if ((id >> 8) == 0xFF && (id & 0xFF) < 16) {
                return std::nullopt;
            }
            // Ids 240 to 255 with a zero high byte go through variables: 0x00F2 reads variable
            // 0x12, whose full 16 bits become the new id.
            if ((id & 0xFF) >= 240 && id < 256) {
                const std::optional<uint16_t> value = variable(firstObjectVariable + (id & 0xFF) - 240);
                if (!value) {
                    return std::nullopt;
                }
                id = *value;
            }
            uint32_t table = profile_.graphicsInfoTable;
            if ((id >> 8) != 0xFF) {
                const std::optional<uint32_t> chosen = tableEntry(profile_.schemeTables[0], id >> 8);
                if (!chosen) {
                    return std::nullopt;
                }
                // A zero table address falls back to the default table, whereas a failed read
                // above gives up.
                table = *chosen ? *chosen : table;
            }
            const std::optional<uint32_t> entry = tableEntry(table, id & 0xFF);
            // An empty entry is drawn with entry 16 of the default table, whichever table was
            // chosen.
            if (entry && *entry == 0) {
                return tableEntry(profile_.graphicsInfoTable, 16);
            }
            return entry;
        }
        case 3: {
            if (id >= 240 && id <= 255) {
                const std::optional<uint16_t> value = variable(firstObjectVariable + id - 240);
                if (!value) {
                    return std::nullopt;
                }
                // The larger range is tested first because its values would pass the next test
                // too. 20003 gives record 3 of the second table, 108 bytes in; 10002 gives record
                // 2 of the first, 88 bytes in.
                if (*value >= 20000) {
                    return profile_.schemeTables[1] + 36u * (*value - 20000u);
                }
                if (*value >= 10000) {
                    return profile_.schemeTables[0] + 44u * (*value - 10000u);
                }
                // A value of 0 leaves the id as it was. Otherwise the low byte is used, with 16 in
                // place of 240 to 255, so a variable cannot lead to another variable.
                if (*value != 0) {
                    id = (*value & 0xFF) >= 240 ? 16 : (*value & 0xFF);
                }
            }
            if (id >= 256) {
                return std::nullopt;
            }
            return tableEntry(profile_.graphicsInfoTable, id);
        }
        default:
            return std::nullopt;
        }
    }

    // Entries are 8 bytes, with the colours' address first and the tag at offset 4. Null means the
    // tag was not found before the end mark or the entry limit, or that memory could not be read.
    const uint8_t* romPalette(uint16_t tag) const
    {
        for (uint32_t i = 0; i < profile_.objectPaletteEntries; ++i) {
            const uint8_t* entry = memory_.record(profile_.objectPaletteTable + 8 * i, 8, 4);
            if (!entry || field<uint16_t>(entry, 4) == paletteTableEnd) {
                return nullptr;
            }
            if (field<uint16_t>(entry, 4) == tag) {
                return memory_.record(field<uint32_t>(entry, 0), 32, 2);
            }
        }
        return nullptr;
    }

    // Object bank 3 starts 0x200 + 96 bytes into the buffer.
    const uint8_t* gamePalette(uint32_t buffer, unsigned slot) const
    {
        return memory_.record(buffer + objectPaletteOffset + 32 * slot, 32, 2);
    }

    // The game's unfaded and faded colours of the bank agree with each other and with the screen.
    bool settled(unsigned slot) const
    {
        // While a fade runs the two buffers differ, and colours built straight from the ROM would
        // stand out against the faded objects. Comparing with the renderer as well catches a bank
        // that has not yet reached the screen.
        const uint8_t* unfaded = gamePalette(profile_.paletteUnfaded, slot);
        const uint8_t* faded = gamePalette(profile_.paletteFaded, slot);
        if (!unfaded || !faded || std::memcmp(unfaded, faded, 32) != 0) {
            return false;
        }
        for (unsigned i = 0; i < 16; ++i) {
            // The renderer's top byte is masked off because colourFrom555 leaves it zero.
            if (colourFrom555(field<uint16_t>(unfaded, 2 * i))
                != (s_.renderer.normalPalette[256 + 16 * slot + i] & 0xFFFFFF)) {
                return false;
            }
        }
        return true;
    }

    // Returns the palette already built for a tag, or builds it in the next place. Pointers stay
    // valid as more are added because the array is fixed; when it is full the result is null and
    // the template is left out.
    const TemplatePalette* builtPalette(uint16_t tag, const uint8_t* colours)
    {
        for (int i = 0; i < paletteCount_; ++i) {
            if (palettes_[i].tag == tag) {
                return &palettes_[i];
            }
        }
        if (paletteCount_ == maximumTemplatePalettes) {
            return nullptr;
        }
        TemplatePalette& palette = palettes_[paletteCount_++];
        palette.tag = tag;
        // Bits 6 and 7 of BLDCNT select the colour effect. The variant row holds the colours after
        // that effect, so both forms are ready before any pixel is drawn.
        const unsigned mode = (scene_.bldcnt >> 6) & 3;
        for (unsigned i = 0; i < 16; ++i) {
            palette.normal[i] = colourFrom555(field<uint16_t>(colours, 2 * i));
            palette.variant[i] = brightnessEffect(palette.normal[i], mode, scene_.evy);
        }
        return &palette;
    }

    // The palette number for the template's attributes and, for a palette no bank holds, the colours.
    std::optional<std::pair<unsigned, const TemplatePalette*>> paletteFor(const uint8_t* info)
    {
        // A null second member means the bank on screen already has the right colours. Otherwise
        // the number is still written into the attributes, but the built colours replace the bank.
        const uint16_t tag = field<uint16_t>(info, 2);
        if (profile_.paletteScheme == 1) {
            const uint8_t* slots = memory_.record(profile_.paletteTagTable, 64, 4);
            if (!slots) {
                return std::nullopt;
            }
            const uint8_t filter = profile_.paletteTagFilter;
            std::optional<unsigned> free;
            bool anyInUse = false;
            bool allSettled = true;
            for (unsigned slot = 0; slot < 16; ++slot) {
                const uint8_t inUse = slots[4 * slot];
                if ((filter ? inUse == filter : inUse != 0) && field<uint16_t>(slots, 4 * slot + 2) == tag) {
                    return std::pair<unsigned, const TemplatePalette*> { slot, nullptr };
                }
                if (inUse == 0) {
                    // Remembers the first free slot while the search goes on, since a later slot
                    // may already hold the tag.
                    free = free ? free : slot;
                } else {
                    anyInUse = true;
                    allSettled = allSettled && settled(slot);
                }
            }
            const uint8_t* colours = romPalette(tag);
            // At least one used slot is required because, with none, nothing would show whether
            // the screen is mid-fade.
            const TemplatePalette* built
                = free && anyInUse && allSettled && colours ? builtPalette(tag, colours) : nullptr;
            return built ? std::optional(std::pair { *free, built }) : std::nullopt;
        }
        // Here the graphics record names its bank. Banks 0 and 10 are not taken on trust: their
        // present colours are compared with the ROM palette of the tag first.
        const unsigned slot = info[12] & 0x0F;
        if (slot != 0 && slot != 10) {
            return std::pair<unsigned, const TemplatePalette*> { slot, nullptr };
        }
        const uint8_t* colours = romPalette(tag);
        const uint8_t* unfaded = gamePalette(profile_.paletteUnfaded, slot);
        if (colours && unfaded && std::memcmp(colours, unfaded, 32) == 0) {
            return std::pair<unsigned, const TemplatePalette*> { slot, nullptr };
        }
        // The bank holds other colours, so its own settled state is the sign that no fade is
        // running.
        const TemplatePalette* built = colours && settled(slot) ? builtPalette(tag, colours) : nullptr;
        return built ? std::optional(std::pair { slot, built }) : std::nullopt;
    }

    // Gathers and checks everything before a record is claimed, so a failed read leaves no
    // half-filled candidate behind.
    void build(const MapObject& object, int index)
    {
        // The bound on the movement type comes before the read, which would otherwise run past the
        // facing table.
        const std::optional<uint8_t> facing = object.movementType < profile_.movementTypes
            ? memory_.read<uint8_t>(profile_.movementInitialFacing + object.movementType)
            : std::nullopt;
        const std::optional<uint32_t> infoAddress
            = facing && *facing <= 8 ? graphicsInfoAddress(object.graphicsId) : std::nullopt;
        const uint8_t* info = infoAddress ? memory_.record(*infoAddress, graphicsInfoSize, 4) : nullptr;
        const uint8_t* oam = info ? memory_.record(field<uint32_t>(info, 16), 8, 2) : nullptr;
        if (!oam) {
            return;
        }
        const int32_t width = field<int16_t>(info, 8);
        const int32_t height = field<int16_t>(info, 10);
        if (width < 1 || width > 128 || height < 1 || height > 128) {
            return;
        }
        // Bit 0x40 of byte 12 marks graphics without facing animations; they use animation 0
        // whichever way they face.
        const bool animated = !(info[12] & 0x40);
        const std::optional<uint8_t> animation = animated
            ? memory_.read<uint8_t>(profile_.facingAnimation + *facing)
            : std::optional<uint8_t>(0);
        const std::optional<uint32_t> commands
            = animation ? tableEntry(field<uint32_t>(info, 24), *animation) : std::nullopt;
        const std::optional<uint32_t> command = commands ? memory_.read<uint32_t>(*commands) : std::nullopt;
        // The first command must name a frame. Its low 15 bits index the frame table in 8-byte
        // entries, and bits 22 and 23 are its flips.
        if (!command || (*command & 0x8000)) {
            return;
        }
        const uint8_t* frame = memory_.record(field<uint32_t>(info, 28) + 8 * (*command & 0x7FFF), 8, 4);
        const uint16_t imageSize = frame ? field<uint16_t>(frame, 4) : 0;
        const uint8_t* image = imageSize ? memory_.record(field<uint32_t>(frame, 0), imageSize) : nullptr;
        if (!image) {
            return;
        }

        const std::optional<uint16_t> under
            = scene_.map.backupEntry(object.x + layoutOrigin, object.y + layoutOrigin);
        // The top four bits of the map block give its elevation. 1 to 14 override the template's,
        // while 0 and 15 keep it: an entry of 0x3012 gives 3.
        const unsigned blockElevation = under ? *under >> 12 : 0;
        const unsigned elevation
            = blockElevation >= 1 && blockElevation <= 14 ? blockElevation : object.elevation;
        const std::optional<uint8_t> priority = memory_.read<uint8_t>(profile_.elevationPriority + elevation);
        const std::optional<uint8_t> base = memory_.read<uint8_t>(profile_.elevationSubpriority + elevation);
        const std::optional<uint8_t> table
            = memory_.read<uint8_t>(profile_.elevationSubspriteTable + elevation);
        if (!priority || !base || !table) {
            return;
        }
        // Centres the sprite on its tile and rests its bottom on the tile's lower edge. At 16 by
        // 32 pixels, x is the tile's left edge and y lies 16 pixels above its top.
        const int32_t x = 16 * (object.x + layoutOrigin) + 8 - width / 2 - scene_.cameraX;
        const int32_t y = 16 * (object.y + layoutOrigin) + 16 - 2 * (height / 2) - scene_.cameraY;
        // Done before paletteFor, so an object outside the canvas does not use up one of the few
        // template palettes.
        if (x + width <= -s_.left || x >= 240 + s_.right || y + height <= -s_.top || y >= 160 + s_.bottom) {
            return;
        }
        const int32_t screenRow = 16 * (object.y + layoutOrigin) - scene_.cameraY;
        // An object one tile lower gets a value 2 less: screen row 40 gives base + 25 and row 56
        // gives base + 23. The mask makes the term repeat after 256 pixels.
        const uint8_t subpriority = static_cast<uint8_t>(*base - (((screenRow + 24) >> 3) & 0x1E) + 33);
        const auto palette = paletteFor(info);
        if (!palette) {
            return;
        }

        SpriteRecord& record = candidates_.records[candidates_.count++];
        record = {};
        record.x = x;
        record.y = y;
        record.sortingY = y;
        record.centreX = static_cast<int8_t>(-(width / 2));
        record.centreY = static_cast<int8_t>(-(height / 2));
        const bool hflip = *command & (1u << 22);
        const bool vflip = *command & (1u << 23);
        // Clears the affine, mosaic and 256-colour bits and keeps shape and blend mode. Only the
        // low 8 bits of y fit here, so the full position stays in record.y.
        record.a = static_cast<uint16_t>((oam[1] & ~0x33) << 8 | (y & 0xFF));
        record.b = static_cast<uint16_t>(
            (field<uint16_t>(oam, 2) & 0xC000) | hflip << 12 | vflip << 13 | (x & 0x1FF));
        // The tile number stays zero because the pixels come from record.image.
        record.c = static_cast<uint16_t>((*priority & 3) << 10 | palette->first << 12);
        record.subspriteTables = field<uint32_t>(info, 20);
        record.subspriteMode = record.subspriteTables ? 1 : 0;
        record.tableNumber = *table & 0x3F;
        record.number = templateSpriteNumber;
        // Priority outweighs subpriority: priority 2 with subpriority 40 gives 552, above any key
        // of priority 1.
        record.key = static_cast<uint16_t>((*priority & 3) * 256 + subpriority);
        // Templates take positions 64 to 127, after those below 64, and keep their template order.
        record.orderPosition = static_cast<uint16_t>(64 + index);
        record.revealed = 2;
        record.image = image;
        record.imageSize = imageSize;
        if (palette->second) {
            record.normalPalette = palette->second->normal.data();
            record.variantPalette = palette->second->variant.data();
        }
    }

    const TemplateSources& s_;
    const GameMemory& memory_;
    const ExtendedViewProfile& profile_;
    const BandScene& scene_;
    TemplateCandidates& candidates_;
    std::array<TemplatePalette, maximumTemplatePalettes>& palettes_;
    int& paletteCount_;
};

} // namespace

void collectTemplateCandidates(const TemplateSources& sources, TemplateCandidates& candidates,
    std::array<TemplatePalette, maximumTemplatePalettes>& palettes, int& paletteCount)
{
    // The palette count is left to the caller, so palettes it already counts are reused by tag
    // with the colours they were built with.
    candidates.count = 0;
    TemplateBuilder(sources, candidates, palettes, paletteCount).collect();
}

} // namespace veskcore
