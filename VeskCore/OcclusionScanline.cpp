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
constexpr uint32_t backgroundVramSize = 0x10000;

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
    int cyclesLeft = (renderer.dispcnt & hblankIntervalFree) ? OBJ_HBLANK_FREE_LENGTH : OBJ_LENGTH;
    const int mosaicV = GBAMosaicControlGetObjV(renderer.mosaic) + 1;
    const int mosaicY = y - (y % mosaicV);
    for (int i = 0; i < renderer.oamMax; ++i) {
        GBAVideoRendererSprite& sprite = renderer.sprites[i];
        if ((y < sprite.y && (sprite.endY - 256 < 0 || y >= sprite.endY - 256)) || y >= sprite.endY) {
            continue;
        }
        if (GBAObjAttributesAGetMode(sprite.obj.a) == OBJ_MODE_OBJWIN) {
            int localY = y;
            if (GBAObjAttributesAIsMosaic(sprite.obj.a) && mosaicV > 1) {
                localY = mosaicY;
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
    for (int w = 0; w < renderer.nWindows && x < occlusionWidth; ++w) {
        const int end = std::min<int>(renderer.windows[w].endX, occlusionWidth);
        std::fill(window.begin() + x, window.begin() + std::max(x, end), renderer.windows[w].control.packed);
        x = std::max(x, end);
    }
    std::fill(window.begin() + x, window.end(),
        renderer.windows[std::max(renderer.nWindows - 1, 0)].control.packed);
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

// One row of a text background: the 8 pixels of the tile under any background x.
class TextBackgroundRow {
public:
    struct Tile {
        uint64_t pixels = 0; // colour indices, pixel 0 in the low bits; 0 where transparent
        bool horizontalFlip = false;
    };

    TextBackgroundRow(
        const GBAVideoSoftwareRenderer& renderer, const GBAVideoSoftwareBackground& background, int inY)
        : vram_(reinterpret_cast<const uint8_t*>(renderer.d.vram))
        , background_(background)
        , tileY_(inY & 7)
        , bitsPerPixel_(background.multipalette ? 8 : 4)
    {
        unsigned yBase = inY & 0xF8;
        if (background.size == 2) {
            yBase += inY & 0x100;
        } else if (background.size == 3) {
            yBase += (inY & 0x100) << 1;
        }
        rowBase_ = (background.screenBase >> 1) + (yBase << 2);
    }

    Tile tileAt(int localX) const
    {
        unsigned xBase = localX & 0xF8;
        if (background_.size & 1) {
            xBase += (localX & 0x100) << 5;
        }
        uint16_t mapData;
        std::memcpy(&mapData, vram_ + 2 * (rowBase_ + (xBase >> 3)), sizeof mapData);
        const int tileY = GBA_TEXT_MAP_VFLIP(mapData) ? 7 - tileY_ : tileY_;
        const uint32_t rowBytes = bitsPerPixel_; // 8 pixels of 4 or 8 bits
        const uint32_t charBase
            = background_.charBase + GBA_TEXT_MAP_TILE(mapData) * 8 * rowBytes + tileY * rowBytes;
        Tile tile;
        tile.horizontalFlip = GBA_TEXT_MAP_HFLIP(mapData);
        if (charBase < backgroundVramSize) {
            std::memcpy(&tile.pixels, vram_ + charBase, rowBytes);
        }
        return tile;
    }

    unsigned indexOf(const Tile& tile, int pixel) const
    {
        if (tile.horizontalFlip) {
            pixel = 7 - pixel;
        }
        return (tile.pixels >> (pixel * bitsPerPixel_)) & ((1u << bitsPerPixel_) - 1);
    }

private:
    const uint8_t* vram_;
    const GBAVideoSoftwareBackground& background_;
    int tileY_;
    int bitsPerPixel_;
    unsigned rowBase_ = 0;
};

// Claims the row's still open pixels (seeded "objects shown") where this background is opaque and admitted.
// Backgrounds come front to back, so a claimed pixel already holds the front-most pair. Returns how many
// pixels stay open.
int recordBackground(const GBAVideoSoftwareRenderer& renderer, const GBAVideoSoftwareBackground& background,
    int y, const std::array<uint8_t, occlusionWidth>& window, uint8_t* row, int open)
{
    const unsigned number = background.index;
    const uint8_t code = static_cast<uint8_t>((background.priority + 1) | (number << 4));
    int sampleY = y;
    if (background.mosaic) {
        sampleY -= y % (GBAMosaicControlGetBgV(renderer.mosaic) + 1);
    }
    const int mosaicH = (background.mosaic && GBAMosaicControlGetBgH(renderer.mosaic))
        ? GBAMosaicControlGetBgH(renderer.mosaic) + 1
        : 1;
    const TextBackgroundRow source(renderer, background, sampleY + background.y - background.offsetY);
    const int scroll = background.x - background.offsetX;
    const auto claim = [&](int x, unsigned index) {
        if (index && row[x] == occlusionShowsObjects && ((window[x] >> number) & 1)) {
            row[x] = code;
            --open;
        }
    };
    if (mosaicH > 1) {
        for (int x = 0; x < occlusionWidth && open > 0; ++x) {
            const int localX = (x - (x % mosaicH) + scroll) & 0x1FF;
            claim(x, source.indexOf(source.tileAt(localX), localX & 7));
        }
        return open;
    }
    // A tile at a time: one map and one tile read for up to 8 pixels, none for a transparent tile row.
    for (int x = 0; x < occlusionWidth && open > 0;) {
        const int localX = (x + scroll) & 0x1FF;
        const int first = localX & 7;
        const int run = std::min(8 - first, occlusionWidth - x);
        const TextBackgroundRow::Tile tile = source.tileAt(localX);
        for (int k = 0; tile.pixels && k < run; ++k) {
            claim(x + k, source.indexOf(tile, first + k));
        }
        x += run;
    }
    return open;
}

} // namespace

bool occlusionRowRecords(const GBAVideoSoftwareRenderer& renderer)
{
    return (renderer.dispcnt & (modeMask | objectLayerOn)) == objectLayerOn
        && !(renderer.dispcnt & forcedBlank) && !renderer.d.disableOBJ;
}

bool occlusionRowRedrawn(const GBAVideoSoftwareRenderer& renderer, int y)
{
    if (renderer.scanlineDirty[y >> 5] & (1U << (y & 0x1F))) {
        return true;
    }
    if (std::memcmp(renderer.nextIo, renderer.cache[y].io, sizeof renderer.nextIo) != 0) {
        return true;
    }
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
    fillWindowControls(renderer, y, window);
    int open = 0;
    for (int x = 0; x < occlusionWidth; ++x) {
        row[x] = (window[x] & windowAdmitsObjects) ? occlusionShowsObjects : occlusionHidesObjects;
        open += row[x] == occlusionShowsObjects;
    }
    // Front to back: by priority, then by number, as the hardware layers them.
    std::array<const GBAVideoSoftwareBackground*, 4> drawn {};
    int count = 0;
    for (int n = 0; n < 4; ++n) {
        if (enabledBefore[n] == backgroundFullyEnabled && !renderer.d.disableBG[n]) {
            drawn[count++] = &renderer.bg[n];
        }
    }
    std::stable_sort(drawn.begin(), drawn.begin() + count,
        [](const GBAVideoSoftwareBackground* a, const GBAVideoSoftwareBackground* b) {
            return a->priority < b->priority;
        });
    for (int i = 0; i < count && open > 0; ++i) {
        open = recordBackground(renderer, *drawn[i], y, window, row, open);
    }
}

} // namespace veskcore
