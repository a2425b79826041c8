/*
 * Rebuilds, for one screen row, which background priority covers sprites at each pixel, by running
 * the library's own drawing routines again. The redraw test and the input snapshot let a caller
 * tell whether a row's bytes can be kept; recordOcclusionRow then resolves the windows and claims
 * pixels front to back, one background at a time. The helpers share the renderer's row, start, end
 * and currentWindow fields as scratch, so order matters: the object window marks left in the row
 * buffer are read back before the first background is drawn over them.
 */
#include "VeskCore/OcclusionScanline.hpp"

#include "VeskCore/OcclusionSoftwareRenderer.hpp"

#include <algorithm>
#include <cstring>

namespace veskcore {
namespace {

constexpr uint16_t modeMask = 0x0007;
constexpr uint16_t hblankIntervalFree = 0x0020;
constexpr uint16_t forcedBlank = 0x0080;
constexpr uint16_t objectLayerOn = 0x1000;
constexpr uint16_t objectWindowOn = 0x8000;
constexpr int backgroundFullyEnabled = 4;

bool objectWindowEnabled(const GBAVideoSoftwareRenderer& renderer)
{
    return renderer.dispcnt & objectWindowOn;
}

// Marks the pixels of row y inside the object window, exactly as the library marks them in its
// row buffer: its own sprite routine draws every object-window sprite over the row's spans, within
// the same sprite time budget the library applies.
void markObjectWindow(GBAVideoSoftwareRenderer& renderer, int y, std::array<bool, occlusionWidth>& inside)
{
    std::fill(std::begin(renderer.row), std::end(renderer.row), 0u);
    // The budget is smaller when the H-blank interval is left free, so fewer sprites may shape the
    // window.
    int cyclesLeft = (renderer.dispcnt & hblankIntervalFree) ? OBJ_HBLANK_FREE_LENGTH : OBJ_LENGTH;
    const int mosaicV = GBAMosaicControlGetObjV(renderer.mosaic) + 1;
    // Mosaic repeats the first line of each block: with mosaicV 4, row 10 samples row 8.
    const int mosaicY = y - (y % mosaicV);
    for (int i = 0; i < renderer.oamMax; ++i) {
        GBAVideoRendererSprite& sprite = renderer.sprites[i];
        // endY may pass 256 when a sprite wraps to the top of the screen. With sprite.y 240 and
        // endY 272, rows 0 to 15 pass this test, as 272 - 256 is 16.
        if ((y < sprite.y && (sprite.endY - 256 < 0 || y >= sprite.endY - 256)) || y >= sprite.endY) {
            continue;
        }
        if (GBAObjAttributesAGetMode(sprite.obj.a) == OBJ_MODE_OBJWIN) {
            int localY = y;
            if (GBAObjAttributesAIsMosaic(sprite.obj.a) && mosaicV > 1) {
                localY = mosaicY;
                // The mosaic block can begin above the sprite, so the sampled line is pulled down
                // to its first one. A sprite.y of 160 or more means a wrapped sprite, whose top
                // must not be used this way.
                if (localY < sprite.y && sprite.y < GBA_VIDEO_VERTICAL_PIXELS) {
                    localY = sprite.y;
                }
                if (localY >= (sprite.endY & 0xFF)) {
                    localY = sprite.endY - 1;
                }
            }
            renderer.end = 0;
            for (int w = 0; w < renderer.nWindows; ++w) {
                renderer.currentWindow = renderer.windows[w].control;
                renderer.start = renderer.end;
                renderer.end = renderer.windows[w].endX;
                GBAVideoSoftwareRendererPreprocessSprite(&renderer, &sprite.obj, sprite.index, localY);
            }
        }
        // Sprites of other modes on this row cost time too, so the charge stands outside the mode
        // test. The sprite that uses up the budget has already been drawn; those after it are
        // dropped.
        cyclesLeft -= sprite.cycles;
        if (cyclesLeft <= 0) {
            break;
        }
    }
    for (int x = 0; x < occlusionWidth; ++x) {
        inside[x] = renderer.row[x] & FLAG_OBJWIN;
    }
}

// The window control byte in force at each x of the row being drawn.
void fillWindowControls(
    GBAVideoSoftwareRenderer& renderer, int y, std::array<uint8_t, occlusionWidth>& window)
{
    int x = 0;
    // Spans are given by their right edge alone, each starting where the last ended. The max calls
    // keep x from moving back if an edge lies left of it, which would make an invalid fill range.
    for (int w = 0; w < renderer.nWindows && x < occlusionWidth; ++w) {
        const int end = std::min<int>(renderer.windows[w].endX, occlusionWidth);
        std::fill(window.begin() + x, window.begin() + std::max(x, end), renderer.windows[w].control.packed);
        x = std::max(x, end);
    }
    // Pixels beyond the last edge take the last span's control, or that of entry 0 when there are
    // no spans.
    std::fill(window.begin() + x, window.end(),
        renderer.windows[std::max(renderer.nWindows - 1, 0)].control.packed);
    // Must follow the span fill, because it overwrites those controls. It also leaves the object
    // window flags in renderer.row, where recordOcclusionRow picks them up for its seed.
    if (objectWindowEnabled(renderer)) {
        std::array<bool, occlusionWidth> inside {};
        markObjectWindow(renderer, y, inside);
        for (int i = 0; i < occlusionWidth; ++i) {
            if (inside[i]) {
                window[i] = renderer.objwin.packed;
            }
        }
    }
}

// Draws background n alone again with the library's own layer routine, span by span where the library
// draws it, into the row buffer seeded with `seed`. The routine's sampling at span edges and under mosaic
// is then the picture's by construction. A pixel it wrote no longer reads "unwritten" (the library may
// clear a finished pixel's layer flags, so the flags do not name the layer).
void drawBackgroundAlone(
    GBAVideoSoftwareRenderer& renderer, int n, int y, const std::array<uint32_t, occlusionWidth>& seed)
{
    // Seeding afresh for every background keeps the pixels of the one drawn before from counting
    // as this one's.
    std::copy(seed.begin(), seed.end(), std::begin(renderer.row));
    const unsigned bit = 1u << n;
    // A span whose own control shuts the background out must still be drawn if the object window
    // admits it, since object window pixels may lie inside that span.
    const bool objectWindowAdmits = objectWindowEnabled(renderer) && (renderer.objwin.packed & bit);
    renderer.end = 0;
    for (int w = 0; w < renderer.nWindows; ++w) {
        renderer.start = renderer.end;
        renderer.end = renderer.windows[w].endX;
        renderer.currentWindow = renderer.windows[w].control;
        if ((renderer.currentWindow.packed & bit) || objectWindowAdmits) {
            GBAVideoSoftwareRendererDrawBackgroundMode0(&renderer, &renderer.bg[n], y);
        }
    }
}

} // namespace

bool occlusionRowRecords(const GBAVideoSoftwareRenderer& renderer)
{
    // One comparison tests two things, mode 0 and the object layer bit: 0x1100 masks to 0x1000 and
    // passes, while 0x1101 masks to 0x1001 and fails.
    return (renderer.dispcnt & (modeMask | objectLayerOn)) == objectLayerOn
        && !(renderer.dispcnt & forcedBlank) && !renderer.d.disableOBJ;
}

bool occlusionRowRedrawn(const GBAVideoSoftwareRenderer& renderer, int y)
{
    // One dirty bit per row, 32 rows to a word: row 70 is bit 6 of word 2.
    if (renderer.scanlineDirty[y >> 5] & (1U << (y & 0x1F))) {
        return true;
    }
    if (std::memcmp(renderer.nextIo, renderer.cache[y].io, sizeof renderer.nextIo) != 0) {
        return true;
    }
    // Outside mode 0 the reference points of backgrounds 2 and 3 also count; they are compared
    // apart from the register values above.
    if ((renderer.dispcnt & modeMask) != 0) {
        const auto& scale = renderer.cache[y].scale;
        return scale[0][0] != renderer.bg[2].sx || scale[0][1] != renderer.bg[2].sy
            || scale[1][0] != renderer.bg[3].sx || scale[1][1] != renderer.bg[3].sy;
    }
    return false;
}

OcclusionScanlineInputs occlusionRowInputs(const GBAVideoSoftwareRenderer& renderer,
    const std::array<int32_t, 4>& enabledBefore, uint64_t backgroundVramGeneration, uint64_t objectGeneration)
{
    OcclusionScanlineInputs inputs;
    inputs.valid = true;
    inputs.dispcnt = renderer.dispcnt;
    inputs.hostObjectsDisabled = renderer.d.disableOBJ;
    // A row that records nothing keeps the defaults for the rest, so changes to backgrounds,
    // windows or sprites don't make its inputs differ.
    if (!occlusionRowRecords(renderer)) {
        return inputs;
    }
    inputs.mosaic = renderer.mosaic;
    for (int n = 0; n < 4; ++n) {
        const GBAVideoSoftwareBackground& bg = renderer.bg[n];
        inputs.backgrounds[n] = { enabledBefore[n], renderer.d.disableBG[n], bg.priority, bg.charBase,
            bg.screenBase, bg.size, bg.multipalette, bg.mosaic, bg.x, bg.y, bg.offsetX, bg.offsetY };
    }
    inputs.spanCount = std::clamp(renderer.nWindows, 0, static_cast<int>(inputs.spans.size()));
    for (int w = 0; w < inputs.spanCount; ++w) {
        inputs.spans[w] = { renderer.windows[w].endX, renderer.windows[w].control.packed };
    }
    // Sprite state enters only while the object window is on; otherwise moving sprites would force
    // a new recording of rows whose map they can't alter.
    if (objectWindowEnabled(renderer)) {
        inputs.objectWindowControl = renderer.objwin.packed;
        inputs.hostObjectWindowDisabled = renderer.d.disableOBJWIN;
        inputs.objectOffsetX = renderer.objOffsetX;
        inputs.objectOffsetY = renderer.objOffsetY;
        inputs.objectGeneration = objectGeneration;
    }
    inputs.backgroundVramGeneration = backgroundVramGeneration;
    return inputs;
}

void recordOcclusionRow(
    GBAVideoSoftwareRenderer& renderer, int y, const std::array<int32_t, 4>& enabledBefore, uint8_t* row)
{
    std::array<uint8_t, occlusionWidth> window;
    // Has to run before the seed loop, which reads the object window flags this call leaves in
    // renderer.row.
    fillWindowControls(renderer, y, window);
    std::array<uint32_t, occlusionWidth> seed;
    int open = 0;
    for (int x = 0; x < occlusionWidth; ++x) {
        // Without the object window the row buffer still holds earlier pixels, so its flag is
        // taken only when that window is on.
        seed[x] = FLAG_UNWRITTEN | (objectWindowEnabled(renderer) ? renderer.row[x] & FLAG_OBJWIN : 0);
        row[x] = (window[x] & windowAdmitsObjects) ? occlusionShowsObjects : occlusionHidesObjects;
        // Counts the pixels no background has claimed yet, which lets the drawing loop stop early
        // at zero.
        open += row[x] == occlusionShowsObjects;
    }
    // Front to back: by priority, then by number, as the hardware layers them. A claimed pixel already
    // holds the front-most layer.
    std::array<int, 4> drawn {};
    int count = 0;
    for (int n = 0; n < 4; ++n) {
        // Uses the counter from before the library drew the row; a background still below the full
        // value is left out of the map.
        if (enabledBefore[n] == backgroundFullyEnabled && !renderer.d.disableBG[n]) {
            drawn[count++] = n;
        }
    }
    // Stability settles ties in favour of the lower number: priorities 2, 0 and 0 for backgrounds
    // 0, 1 and 3 give the order 1, 3, 0.
    std::stable_sort(drawn.begin(), drawn.begin() + count,
        [&](int a, int b) { return renderer.bg[a].priority < renderer.bg[b].priority; });
    for (int i = 0; i < count && open > 0; ++i) {
        const int n = drawn[i];
        drawBackgroundAlone(renderer, n, y, seed);
        // Priority plus one gives 1 to 4, between the two fixed codes 0 and 5, and the background
        // number goes into bits 4 and 5. Background 2 at priority 1 becomes 0x22.
        const uint8_t code = static_cast<uint8_t>((renderer.bg[n].priority + 1) | n << 4);
        for (int x = 0; x < occlusionWidth; ++x) {
            // A pixel counts as untouched while every bit of FLAG_UNWRITTEN is set. Pixels that
            // hide objects stay 0, and claimed ones are not replaced by backgrounds further back.
            if (row[x] == occlusionShowsObjects && (renderer.row[x] & FLAG_UNWRITTEN) != FLAG_UNWRITTEN) {
                row[x] = code;
                --open;
            }
        }
    }
}

} // namespace veskcore
