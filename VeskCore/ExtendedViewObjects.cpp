/*
 * Finds the game sprites that belong in the bands around the screen, sorts them, splits them into
 * pieces shaped like hardware OAM entries and paints those pieces one canvas row at a time. The
 * build step runs first in a frame: it empties the view's objects, and a Builder then reads the
 * sprite table, compares its own expansion with the hardware OAM, admits sprites and templates to
 * a sorted list and turns that list into pieces. Both the comparison and the pieces come from
 * expandSprite, so they share one set of layout rules. A failed table read or an OAM mismatch
 * leaves the frame without pieces. The rasteriser reads the finished pieces and writes the view's
 * sprite row.
 */
#include "VeskCore/ExtendedViewObjects.hpp"

#include "VeskCore/ExtendedViewBands.hpp"
#include "VeskCore/ExtendedViewSprites.hpp"
#include "VeskCore/ExtendedViewState.hpp"
#include "VeskCore/OcclusionSoftwareRenderer.hpp"

#include <algorithm>

namespace veskcore {
namespace {

constexpr int spriteCount = 64;
constexpr uint32_t spriteSize = 68;
constexpr int maximumOamEntries = 128;
constexpr int maximumDrawList = 128;
constexpr uint32_t objectTileBase = 0x10000;
constexpr uint32_t objectTileMask = 0x7FFF;

constexpr uint8_t spriteInUse = 0x01;
constexpr uint8_t spriteCoordinateOffset = 0x02;
constexpr uint8_t spriteInvisible = 0x04;

// Any bit of 0x0300 rules a sprite out, which covers affine, disabled and double-size objects. The
// mosaic bit matters only while the object half of the register is non-zero: a = 0x1000 passes
// with register 0x0011, because 0x0011 >> 8 is 0.
bool drawnInBands(uint16_t a, uint16_t mosaicRegister)
{
    const bool affineOrDisabled = a & 0x0300;
    const bool objectWindow = a & 0x0800;
    const bool manyColours = a & 0x2000;
    const bool mosaic = (a & 0x1000) && (mosaicRegister >> 8);
    return !affineOrDisabled && !objectWindow && !manyColours && !mosaic;
}

// The game's own rule for culling a free sprite off screen, in 16-bit arithmetic.
bool offScreenByGameRule(int32_t x, int32_t y, int8_t centreX, int8_t centreY)
{
    const auto outside = [](int32_t position, int8_t centre, int32_t limit) {
        const int16_t p = static_cast<int16_t>(position);
        // With a centre of -16, half of it is -8, so position -25 gives -17 and is outside, while
        // -24 gives -16 and is not.
        return p >= limit || static_cast<int16_t>(p - (centre >> 1)) <= -17;
    };
    return outside(x, centreX, 256) || outside(y, centreY, 176);
}

bool nearCanvas(const ExtendedViewState& view, int32_t x, int32_t y)
{
    return !(x + static_cast<int32_t>(view.left) + 64 <= 0) && x < static_cast<int32_t>(view.right) + 240
        && !(y + static_cast<int32_t>(view.top) + 64 <= 0) && y < static_cast<int32_t>(view.bottom) + 160;
}

// Host-side layer switches, offsets or highlighting change how objects look on the screen itself,
// and the bands do not reproduce that, so the build gives up when one is active. A highlight
// counts only with a non-zero amount and at least one marked object.
bool hostAltersObjects(const GBAVideoSoftwareRenderer& renderer)
{
    const bool highlighted = renderer.d.highlightAmount
        && std::any_of(std::begin(renderer.d.highlightOBJ), std::end(renderer.d.highlightOBJ),
            [](bool on) { return on; });
    return renderer.d.disableOBJ || renderer.objOffsetX || renderer.objOffsetY || highlighted;
}

// Front-most first: lower key, then larger sortingY, then earlier place in the game's order. The
// comparison is strict, so neither of two equal records sorts before the other.
bool sortsBefore(const SpriteRecord& a, const SpriteRecord& b)
{
    if (a.key != b.key) {
        return a.key < b.key;
    }
    if (a.sortingY != b.sortingY) {
        return a.sortingY > b.sortingY;
    }
    return a.orderPosition < b.orderPosition;
}

// Lives for a single build. It holds references, so the view, memory, video, profile and renderer
// must outlive it.
struct Builder {
    ExtendedViewState& view;
    const GameMemory& memory;
    const ExtendedViewVideo& video;
    const ExtendedViewProfile& profile;
    const GBAVideoSoftwareRenderer& renderer;

    // Indexed by slot in the game's table, not by drawing order; orderPosition carries the latter.
    std::array<SpriteRecord, spriteCount> sprites {};
    std::array<bool, spriteCount> shown {};
    // Sorted copies, front-most first. A later change to an element of sprites does not reach a
    // copy already entered here.
    std::array<SpriteRecord, maximumDrawList> drawList {};
    int drawCount = 0;
    TemplateCandidates templates {};

    bool build()
    {
        const uint8_t* table = memory.record(profile.spriteTable, spriteCount * spriteSize, 4);
        const uint8_t* order = memory.record(profile.spriteOrder, spriteCount);
        const uint8_t* offset = memory.record(profile.spriteCoordinateOffset, 4, 2);
        const std::optional<uint8_t> oamCount = memory.read<uint8_t>(profile.oamEntryCount);
        const uint8_t* events = memory.record(profile.objectEvents, objectEventCount * objectEventSize, 4);
        if (!table || !order || !offset || !oamCount || !events || !distinctOrder(order)) {
            return false;
        }
        // The order of steps matters: the OAM comparison expands the records filled here, and
        // admit relies on the shown marks that the comparison leaves behind.
        readSprites(table, order, offset);
        // OAM holds 128 entries, so the clamp keeps the comparison inside it whatever count the
        // game's memory gives.
        if (!agreesWithOam(table, order, std::min<int>(*oamCount, maximumOamEntries))) {
            return false;
        }
        for (int n = 0; n < spriteCount; ++n) {
            admit(table + n * spriteSize, sprites[n], events);
        }
        addTemplates(events);
        makePieces();
        return true;
    }

    // Sixty-four indices, each below 64 and none repeated, form a permutation. Every sprite
    // therefore gets an orderPosition and is visited at most once in the OAM walk.
    static bool distinctOrder(const uint8_t* order)
    {
        std::array<bool, spriteCount> seen {};
        for (int i = 0; i < spriteCount; ++i) {
            if (order[i] >= spriteCount || seen[order[i]]) {
                return false;
            }
            seen[order[i]] = true;
        }
        return true;
    }

    void readSprites(const uint8_t* table, const uint8_t* order, const uint8_t* offset)
    {
        const int32_t offsetX = field<int16_t>(offset, 0);
        const int32_t offsetY = field<int16_t>(offset, 2);
        for (int n = 0; n < spriteCount; ++n) {
            const uint8_t* s = table + n * spriteSize;
            SpriteRecord& sprite = sprites[n];
            sprite.a = field<uint16_t>(s, 0);
            sprite.b = field<uint16_t>(s, 2);
            sprite.c = field<uint16_t>(s, 4);
            sprite.subspriteTables = field<uint32_t>(s, 24);
            sprite.centreX = static_cast<int8_t>(s[40]);
            sprite.centreY = static_cast<int8_t>(s[41]);
            const bool withOffset = s[62] & spriteCoordinateOffset;
            sprite.x
                = field<int16_t>(s, 32) + field<int16_t>(s, 36) + sprite.centreX + (withOffset ? offsetX : 0);
            sprite.y
                = field<int16_t>(s, 34) + field<int16_t>(s, 38) + sprite.centreY + (withOffset ? offsetY : 0);
            // Applied before anything uses the position, so the OAM comparison, the culling rule
            // and the pieces all see the shifted sprite.
            if (view.followerShift && view.followerShift->sprite == n) {
                sprite.x += view.followerShift->dx;
                sprite.y += view.followerShift->dy;
            }
            // One byte holds both values: 0x45 gives table 5 and mode 1.
            sprite.tableNumber = s[66] & 0x3F;
            sprite.subspriteMode = s[66] >> 6;
            sprite.number = static_cast<uint8_t>(n);
            // Priority outweighs the byte at 67: c = 0x0800 gives priority 2, so with a byte of 3
            // the key is 2 * 256 + 3 = 515.
            sprite.key = static_cast<uint16_t>(((sprite.c >> 10) & 3) * 256 + s[67]);
        }
        // Needs its own pass, because order maps a position to a slot and the loop above runs by
        // slot.
        for (int i = 0; i < spriteCount; ++i) {
            sprites[order[i]].orderPosition = static_cast<uint16_t>(i);
        }
    }

    // Walks the sprites in the game's order, expanding each shown one, and compares the entries with the
    // hardware OAM; marks every sprite met as shown.
    bool agreesWithOam(const uint8_t* table, const uint8_t* order, int oamCount)
    {
        int matched = 0;
        // Stops once every counted OAM entry is matched. Sprites after that point stay unmarked,
        // and admit then skips them if they are visible; with a count of 0 nothing is marked and
        // the walk still succeeds.
        for (int i = 0; i < spriteCount && matched < oamCount; ++i) {
            const uint8_t flags = table[order[i] * spriteSize + 62];
            if (!(flags & spriteInUse) || (flags & spriteInvisible)) {
                continue;
            }
            std::array<OamEntry, maximumSubsprites> entries;
            const std::optional<int> count = expandSprite(sprites[order[i]], memory, entries);
            if (!count) {
                return false;
            }
            for (int e = 0; e < *count && matched < oamCount; ++e, ++matched) {
                const std::array<uint16_t, 3> expected = entries[e].hardware();
                // An OAM entry takes four halfwords. The fourth belongs to the affine parameters,
                // so it is left out of the comparison.
                const uint16_t* hardware = video.oam + 4 * matched;
                if (expected[0] != hardware[0] || expected[1] != hardware[1] || expected[2] != hardware[2]) {
                    return false;
                }
            }
            shown[order[i]] = true;
        }
        return true;
    }

    // Returns the first active event (bit 0 of its first byte) that names this sprite, or null for
    // a sprite that no event owns.
    const uint8_t* eventOf(const uint8_t* events, uint8_t sprite) const
    {
        for (int i = 0; i < objectEventCount; ++i) {
            const uint8_t* event = events + i * objectEventSize;
            if ((event[0] & 1) && event[profile.objectEventSpriteIdOffset] == sprite) {
                return event;
            }
        }
        return nullptr;
    }

    // A visible sprite enters if the OAM walk met it. An invisible one enters only if the game hid
    // it for being off screen and it lies near the canvas; one hidden for another reason must stay
    // hidden.
    void admit(const uint8_t* s, SpriteRecord& sprite, const uint8_t* events)
    {
        const uint8_t flags = s[62];
        if (!(flags & spriteInUse) || !(flags & spriteCoordinateOffset)
            || !drawnInBands(sprite.a, video.io[0x4C >> 1])) {
            return;
        }
        if (!(flags & spriteInvisible)) {
            if (!shown[sprite.number]) {
                return;
            }
            const int32_t oamY = sprite.a & 0xFF;
            // OAM stores y in eight bits, so values past the last screen line stand for positions
            // above the top: 250 becomes -6, while 100 stays 100.
            sprite.sortingY = oamY > 159 ? oamY - 256 : oamY;
        } else {
            const uint8_t* event = eventOf(events, sprite.number);
            bool culled = false;
            if (event) {
                const uint8_t movement = event[6];
                // The second byte needs bit 6 set and bit 5 clear: 0x40 counts as culled, 0x60
                // does not. The three movement values are excluded even then.
                culled = (event[1] & 0x40) && !(event[1] & 0x20) && movement != 57 && movement != 58
                    && movement != 63;
            } else {
                // Without an event there is no flag to read, so the sprite must run one of the two
                // listed callbacks and also meet the game's own culling rule.
                const uint32_t callback = field<uint32_t>(s, 28);
                culled = (callback == profile.freeSpriteCallbacks[0]
                             || callback == profile.freeSpriteCallbacks[1])
                    && offScreenByGameRule(sprite.x, sprite.y, sprite.centreX, sprite.centreY);
            }
            if (!culled || !nearCanvas(view, sprite.x, sprite.y)) {
                return;
            }
            sprite.sortingY = sprite.y;
            sprite.revealed = 1;
        }
        enter(sprite);
    }

    // Sorted by insertion; once the list is full, later candidates are dropped.
    void enter(const SpriteRecord& record)
    {
        if (drawCount == maximumDrawList) {
            return;
        }
        int at = drawCount++;
        while (at > 0 && sortsBefore(record, drawList[at - 1])) {
            drawList[at] = drawList[at - 1];
            --at;
        }
        drawList[at] = record;
    }

    // Runs after the sprites are admitted, so when the list fills up it is templates that are
    // dropped. Palettes are stored in the view rather than in the builder, which is gone by the
    // time rows are drawn.
    void addTemplates(const uint8_t* events)
    {
        const TemplateSources sources { memory, profile, view.scene, renderer, events,
            static_cast<int32_t>(view.left), static_cast<int32_t>(view.right), static_cast<int32_t>(view.top),
            static_cast<int32_t>(view.bottom) };
        collectTemplateCandidates(sources, templates, view.objects.palettes, view.objects.paletteCount);
        for (int i = 0; i < templates.count; ++i) {
            enter(templates.records[i]);
        }
    }

    // Works out blending once for the frame, then expands the list in sorted order. The piece
    // limit can end the work in the middle of a sprite.
    void makePieces()
    {
        const uint16_t dispcnt = video.io[0];
        const uint16_t bldcnt = video.io[0x50 >> 1];
        const unsigned mode = (bldcnt >> 6) & 3;
        const bool effects = view.scene.windowControl & 0x20;
        const bool objectsFirstTarget = bldcnt & 0x10;
        // Bit 13 makes the backdrop a blend target by itself. A background counts only if it is
        // also displayed: dispcnt 0x0100 with bldcnt 0x0200 shows background 0 but targets
        // background 1, so neither counts.
        bool secondTarget = bldcnt & 0x2000;
        for (unsigned n = 0; n < 4; ++n) {
            secondTarget = secondTarget || (((dispcnt >> (8 + n)) & 1) && ((bldcnt >> (8 + n)) & 1));
        }
        ExtendedViewObjects& objects = view.objects;
        for (int i = 0; i < drawCount && objects.pieceCount < ExtendedViewObjects::maximumPieces; ++i) {
            std::array<OamEntry, maximumSubsprites> entries;
            const std::optional<int> count = expandSprite(drawList[i], memory, entries);
            for (int e = 0; count && e < *count && objects.pieceCount < ExtendedViewObjects::maximumPieces;
                 ++e) {
                const OamEntry& entry = entries[e];
                // Shape 3 is the prohibited hardware value and has no dimensions to draw.
                if (entry.shape() == 3) {
                    continue;
                }
                const unsigned priority = (entry.c >> 10) & 3;
                const bool semiTransparent = ((entry.a >> 10) & 3) == 1;
                // A semi-transparent object blends even where the window turns effects off; other
                // objects need the effects bit, the first-target bit and alpha mode.
                const bool alpha
                    = secondTarget && (semiTransparent || (effects && objectsFirstTarget && mode == 1));
                // Brightening and darkening use a second palette, and alpha blending takes
                // precedence over them.
                const bool variant = effects && objectsFirstTarget && (mode == 2 || mode == 3) && !alpha;
                const SpriteRecord& record = drawList[i];
                // Object colours follow the 256 background colours: c = 0x3000 selects bank 3,
                // which starts at 256 + 48 = 304.
                const unsigned bank = 256 + (entry.c >> 12) * 16;
                const uint32_t* palette = record.normalPalette
                    ? (variant ? record.variantPalette : record.normalPalette)
                    : (variant ? renderer.variantPalette : renderer.normalPalette) + bank;
                // The flags go straight into row pixels: priority 2 with alpha gives 0x86000000.
                // Bit 27 must stay clear, since the rasteriser reads it as an empty pixel.
                ObjectPiece& piece = objects.pieces[objects.pieceCount++];
                piece = { entry.x, entry.y, static_cast<uint16_t>(entry.c & 0x3FF), entry.width(),
                    entry.height(), static_cast<uint8_t>(priority), static_cast<bool>(entry.b & 0x1000),
                    static_cast<bool>(entry.b & 0x2000), record.revealed, record.image, record.imageSize,
                    palette, priority << 30 | (alpha ? 0x06000000u : 0u) };
            }
        }
    }
};

} // namespace

// Fills out with one entry per subsprite and returns how many; nullopt means the table could not
// be read or its count was out of range. Callers must not read entries beyond the returned count.
std::optional<int> expandSprite(
    const SpriteRecord& sprite, const GameMemory& memory, std::array<OamEntry, maximumSubsprites>& out)
{
    if (sprite.subspriteTables == 0 || sprite.subspriteMode == 0) {
        out[0] = { sprite.x, sprite.y, sprite.a, sprite.b, sprite.c };
        return 1;
    }
    const uint8_t* table = memory.record(sprite.subspriteTables + 8u * sprite.tableNumber, 8, 4);
    // The count comes from game memory, so the range is tested before it is used to index out.
    if (!table || table[0] < 1 || table[0] > maximumSubsprites) {
        return std::nullopt;
    }
    const int count = table[0];
    const uint8_t* subsprites = memory.record(field<uint32_t>(table, 4), 4u * count, 2);
    if (!subsprites) {
        return std::nullopt;
    }
    const bool hflip = sprite.b & 0x1000;
    const bool vflip = sprite.b & 0x2000;
    for (int i = 0; i < count; ++i) {
        const uint8_t* sub = subsprites + 4 * i;
        const uint16_t bits = field<uint16_t>(sub, 2);
        const unsigned shape = bits & 3;
        const unsigned size = (bits >> 2) & 3;
        int32_t offsetX = static_cast<int8_t>(sub[0]);
        int32_t offsetY = static_cast<int8_t>(sub[1]);
        if (shape != 3) {
            if (hflip) {
                // Mirrors the part around the anchor, allowing for its width: offset 0 and width 8
                // become -8, so the part covers -8 to -1 instead of 0 to 7.
                offsetX = -offsetX - objectSizes[shape][size][0];
            }
            if (vflip) {
                offsetY = -offsetY - objectSizes[shape][size][1];
            }
        }
        // Mode 1 takes each part's own priority; the other non-zero modes keep the sprite's.
        const unsigned priority = sprite.subspriteMode == 1 ? (bits >> 14) & 3 : (sprite.c >> 10) & 3;
        // Tile numbers wrap at 1024: 0x3F0 + 0x20 gives 0x010.
        const uint16_t tile = static_cast<uint16_t>(((sprite.c & 0x3FF) + ((bits >> 4) & 0x3FF)) & 0x3FF);
        // Part offsets count from the anchor, while sprite.x and sprite.y already include the
        // centre, so the centre is taken off again. Shape, size and tile come from the part,
        // palette bits and flips from the sprite.
        out[i] = { sprite.x + offsetX - sprite.centreX, sprite.y + offsetY - sprite.centreY,
            static_cast<uint16_t>((sprite.a & 0x3FFF) | shape << 14),
            static_cast<uint16_t>((sprite.b & 0x3FFF) | size << 14),
            static_cast<uint16_t>((sprite.c & 0xF000) | priority << 10 | tile) };
    }
    return count;
}

void buildExtendedViewObjects(
    ExtendedViewState& view, const GameMemory& memory, const ExtendedViewVideo& video)
{
    // Cleared before the conditions below, so an early return leaves no pieces from the previous
    // frame.
    view.objects.clear();
    view.objects.objectVram = video.vram + objectTileBase;
    const auto& renderer = *reinterpret_cast<const GBAVideoSoftwareRenderer*>(video.renderer);
    const bool oneDimensionalTiles = video.io[0] & 0x40;
    if (!view.profile || !view.profile->spriteTable || !view.scene.objectsVisible
        || hostAltersObjects(renderer) || !oneDimensionalTiles || !view.gameWaiting) {
        return;
    }
    Builder builder { view, memory, video, *view.profile, renderer };
    if (!builder.build()) {
        view.objects.clear();
    }
}

// The span first to first + count must fit in the sprite row. Pieces are painted front-most first,
// so a later one replaces a pixel only with a strictly better priority.
void rasteriseExtendedViewObjects(ExtendedViewState& view, uint32_t row, uint32_t first, uint32_t count)
{
    uint32_t* out = view.spriteRow.get();
    std::fill_n(out + first, count, emptyObjectPixel);
    const ExtendedViewObjects& objects = view.objects;
    const int32_t screenY = static_cast<int32_t>(row) - static_cast<int32_t>(view.top);
    for (int i = 0; i < objects.pieceCount; ++i) {
        const ObjectPiece& piece = objects.pieces[i];
        if (screenY < piece.y || screenY >= piece.y + piece.height) {
            continue;
        }
        const int32_t pieceRow
            = piece.verticalFlip ? piece.height - 1 - (screenY - piece.y) : screenY - piece.y;
        const int32_t left = static_cast<int32_t>(view.left);
        // Clips the piece to the requested span in canvas columns: piece.x = -20 with view.left =
        // 40 starts at column 20.
        const int32_t from = std::max<int32_t>(static_cast<int32_t>(first), piece.x + left);
        const int32_t to
            = std::min<int32_t>(static_cast<int32_t>(first + count), piece.x + left + piece.width);
        for (int32_t x = from; x < to; ++x) {
            const int32_t column = x - left - piece.x;
            const int32_t pieceColumn = piece.horizontalFlip ? piece.width - 1 - column : column;
            // Tiles are 32 bytes and follow each other row by row. Tile 2 in a piece 16 wide, at
            // row 9 and column 10, gives 64 + 64 + 32 + 4 + 1 = 165.
            const uint32_t byte = piece.tile * 32u + (pieceRow / 8) * (piece.width / 8) * 32u
                + (pieceColumn / 8) * 32u + (pieceRow % 8) * 4u + (pieceColumn % 8) / 2u;
            uint8_t pair = 0;
            if (piece.image) {
                // Bytes past the end of the image read as 0, which is transparent.
                pair = byte < piece.imageSize ? piece.image[byte] : 0;
            } else {
                // The mask wraps the offset within the 32 KiB of object tiles.
                pair = objects.objectVram[byte & objectTileMask];
            }
            // The low four bits hold the left pixel of each pair.
            const unsigned index = (pieceColumn & 1) ? pair >> 4 : pair & 0xF;
            uint32_t& pixel = out[x];
            const bool empty = pixel & 0x08000000;
            const bool inFront = empty || piece.priority < (pixel >> 30);
            if (index && inFront) {
                pixel = piece.flags | (piece.palette[index] & 0x00FFFFFF);
            } else if (!index && !empty && piece.priority < (pixel >> 30)) {
                // A transparent pixel of a better priority keeps the colour below but passes on
                // its own priority and alpha mark, as the hardware does: priority 1 over a drawn
                // priority 2 leaves the old colour at priority 1.
                pixel = piece.flags | (pixel & 0x00FFFFFF);
            }
        }
    }
}

} // namespace veskcore
