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
constexpr uint8_t admitsObjects = 0x10;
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

// Colour index of a text background at background pixel (localX, inY); 0 is transparent.
class TextBackgroundRow {
public:
    TextBackgroundRow(
        const GBAVideoSoftwareRenderer& renderer, const GBAVideoSoftwareBackground& background, int inY)
        : vram_(reinterpret_cast<const uint8_t*>(renderer.d.vram))
        , background_(background)
        , inY_(inY)
    {
        unsigned yBase = inY & 0xF8;
        if (background.size == 2) {
            yBase += inY & 0x100;
        } else if (background.size == 3) {
            yBase += (inY & 0x100) << 1;
        }
        rowBase_ = (background.screenBase >> 1) + (yBase << 2);
    }

    unsigned colorIndex(int localX)
    {
        const int column = localX >> 3;
        if (column != cachedColumn_) {
            load(localX);
            cachedColumn_ = column;
        }
        if (!tileValid_) {
            return 0;
        }
        int pixel = localX & 7;
        if (GBA_TEXT_MAP_HFLIP(mapData_)) {
            pixel = 7 - pixel;
        }
        if (background_.multipalette) {
            return tileRow_[pixel];
        }
        const uint8_t pair = tileRow_[pixel >> 1];
        return (pixel & 1) ? (pair >> 4) : (pair & 0xF);
    }

private:
    void load(int localX)
    {
        unsigned xBase = localX & 0xF8;
        if (background_.size & 1) {
            xBase += (localX & 0x100) << 5;
        }
        std::memcpy(&mapData_, vram_ + 2 * (rowBase_ + (xBase >> 3)), sizeof mapData_);
        int tileY = inY_ & 7;
        if (GBA_TEXT_MAP_VFLIP(mapData_)) {
            tileY = 7 - tileY;
        }
        const uint32_t charBase = background_.multipalette
            ? background_.charBase + (GBA_TEXT_MAP_TILE(mapData_) << 6) + (tileY << 3)
            : background_.charBase + (GBA_TEXT_MAP_TILE(mapData_) << 5) + (tileY << 2);
        tileValid_ = charBase < backgroundVramSize;
        if (tileValid_) {
            tileRow_ = vram_ + charBase;
        }
    }

    const uint8_t* vram_;
    const GBAVideoSoftwareBackground& background_;
    int inY_;
    unsigned rowBase_ = 0;
    int cachedColumn_ = -1;
    uint16_t mapData_ = 0;
    bool tileValid_ = false;
    const uint8_t* tileRow_ = nullptr;
};

void recordBackground(const GBAVideoSoftwareRenderer& renderer, const GBAVideoSoftwareBackground& background,
    int y, const std::array<uint8_t, occlusionWidth>& window, uint8_t* row)
{
    const unsigned number = background.index;
    const unsigned depth = background.priority + 1;
    const uint8_t code = static_cast<uint8_t>(depth | (number << 4));
    int sampleY = y;
    if (background.mosaic) {
        sampleY -= y % (GBAMosaicControlGetBgV(renderer.mosaic) + 1);
    }
    const int mosaicH = (background.mosaic && GBAMosaicControlGetBgH(renderer.mosaic))
        ? GBAMosaicControlGetBgH(renderer.mosaic) + 1
        : 1;
    TextBackgroundRow source(renderer, background, sampleY + background.y - background.offsetY);
    for (int x = 0; x < occlusionWidth; ++x) {
        if (!((window[x] >> number) & 1)) {
            continue;
        }
        // Keep the front-most pair: a lower priority, then a lower background number.
        const uint8_t current = row[x];
        const unsigned currentDepth = current & 7;
        if (currentDepth < depth || (currentDepth == depth && (current >> 4) <= number)) {
            continue;
        }
        const int sampleX = x - (x % mosaicH);
        if (source.colorIndex((sampleX + background.x - background.offsetX) & 0x1FF)) {
            row[x] = code;
        }
    }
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
    for (int x = 0; x < occlusionWidth; ++x) {
        row[x] = (window[x] & admitsObjects) ? occlusionShowsObjects : occlusionHidesObjects;
    }
    for (int n = 0; n < 4; ++n) {
        if (enabledBefore[n] == backgroundFullyEnabled && !renderer.d.disableBG[n]) {
            recordBackground(renderer, renderer.bg[n], y, window, row);
        }
    }
}

} // namespace veskcore
