/*
 * Paints the bands, the canvas area around the 240 by 160 game picture, from the scene stored in
 * the view. Each pixel starts as a background colour, may be covered by the object row's pixel,
 * and ends up in the raw canvas with a matching byte in the occlusion plane. Fading then derives
 * the shown canvas from the raw one, so the level can change without another draw. The flags
 * rawBandsChanged and bandOcclusionCleared, with fadedBandLevel, let the fade and the clear return
 * early when their result would not change.
 */
#include "VeskCore/ExtendedViewBands.hpp"

#include "VeskCore/ExtendedViewColour.hpp"
#include "VeskCore/ExtendedViewObjects.hpp"
#include "VeskCore/OcclusionScanline.hpp"

#include <algorithm>

namespace veskcore {
namespace {

constexpr uint32_t colourMask = 0x00FFFFFF;
constexpr uint32_t alphaMark = 0x06000000;
// One past the largest two-bit priority, 3, so an object of any priority passes the comparison
// against the backdrop.
constexpr unsigned noLayer = 4;

int32_t floorDiv16(int32_t value)
{
    // Rounds towards negative infinity; plain division would put -1 in block 0. Here -1 gives -(16
    // / 16) = -1, -16 gives -(31 / 16) = -1 and -17 gives -(32 / 16) = -2.
    return value >= 0 ? value / 16 : -((15 - value) / 16);
}

uint32_t channel(uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

// What a band pixel shows below any object.
struct Ground {
    uint32_t colour = 0;
    uint32_t normalColour = 0; // the same pixel in the layer's normal palette, for alpha blending
    unsigned priority = noLayer;
    const BandLayer* layer = nullptr; // null: the backdrop
    uint8_t occlusion = occlusionHidesObjects;
};

// The first layer with a non-zero index wins, so scene.layers has to run from front to back.
Ground groundAt(const BandScene& scene, const BlockTiles& block, int32_t px, int32_t py, const uint8_t* vram)
{
    Ground ground;
    ground.colour = ground.normalColour = scene.backdrop;
    if (!block.drawable) {
        return ground;
    }
    ground.occlusion = occlusionShowsObjects;
    // Picks one of the block's four 8 by 8 tiles: px 11, py 3 gives quarter 1, column 3, row 3.
    const int quarter = (py >= 8 ? 2 : 0) + (px >= 8 ? 1 : 0);
    for (const BandLayer& layer : scene.layers) {
        const uint16_t entry = block.layers[layer.number - 1][quarter];
        int column = px & 7;
        int row = py & 7;
        if (entry & 0x400) {
            column = 7 - column;
        }
        if (entry & 0x800) {
            row = 7 - row;
        }
        // A tile takes 32 bytes, 4 per row, with the left pixel of each pair in the low nibble.
        // Column 5 of row 2 is the high nibble of byte 10.
        const uint8_t pair = vram[layer.charBase + (entry & 0x3FFu) * 32 + row * 4 + column / 2];
        const unsigned index = (column & 1) ? pair >> 4 : pair & 0xF;
        // Index 0 is transparent and lets the next layer show.
        if (index) {
            const unsigned entryIndex = (entry >> 12) * 16 + index;
            ground.colour = layer.palette[entryIndex];
            ground.normalColour = scene.normalPalette[entryIndex];
            ground.priority = layer.priority;
            ground.layer = &layer;
            // Layer 2 at priority 1 gives 0x22.
            ground.occlusion = static_cast<uint8_t>((layer.priority + 1) | (layer.number << 4));
            return ground;
        }
    }
    return ground;
}

uint32_t objectOver(const BandScene& scene, uint32_t object, const Ground& ground)
{
    const uint32_t colour = object & colourMask;
    if ((object & alphaMark) != alphaMark) {
        return colour;
    }
    const unsigned mode = (scene.bldcnt >> 6) & 3;
    // Bits 8 and up of BLDCNT name the second targets by layer number; bit 13 is the backdrop.
    const bool secondTarget = ground.layer ? ((scene.bldcnt >> (8 + ground.layer->number)) & 1)
            && !(mode == 1 && scene.eva == 16 && scene.evb == 0)
                                           : (scene.bldcnt & 0x2000);
    if (secondTarget) {
        uint32_t mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c
                = (scene.eva * channel(colour, shift) + scene.evb * channel(ground.normalColour, shift)) / 16;
            // The clamp keeps a sum such as 16 and 16 sixteenths of 255, which is 510, from
            // spilling into the next channel.
            mixed |= std::min<uint32_t>(255, c) << shift;
        }
        return mixed;
    }
    return (scene.windowControl & 0x20) ? brightnessEffect(colour, mode, scene.evy) : colour;
}

} // namespace

void drawExtendedViewBands(ExtendedViewState& view, const uint8_t* vram)
{
    // Makes the next fade run even when the level has stayed the same.
    view.rawBandsChanged = true;
    view.bandOcclusionCleared = false;
    const BandScene& scene = view.scene;
    forEachBandSegment(view, [&](uint32_t row, uint32_t first, uint32_t count) {
        // Has to precede the pixel loop, which reads view.spriteRow; that buffer holds one row and
        // is reused.
        rasteriseExtendedViewObjects(view, row, first, count);
        const int32_t worldY = static_cast<int32_t>(row) - static_cast<int32_t>(view.top) + scene.cameraY;
        const int32_t by = floorDiv16(worldY);
        const int32_t py = worldY - 16 * by;
        // No quotient by 16 equals INT32_MIN, so the first pixel always fetches a block.
        int32_t cachedBx = INT32_MIN;
        BlockTiles block;
        for (uint32_t x = first; x < first + count; ++x) {
            const int32_t worldX = static_cast<int32_t>(x) - static_cast<int32_t>(view.left) + scene.cameraX;
            const int32_t bx = floorDiv16(worldX);
            if (bx != cachedBx) {
                block = scene.blockAt(bx, by, vram);
                cachedBx = bx;
            }
            const Ground ground = groundAt(scene, block, worldX - 16 * bx, py, vram);
            uint32_t colour = ground.colour;
            const uint32_t object = view.spriteRow[x];
            // Bit 27 marks an empty word and the top two bits hold the priority; on a tie the
            // object wins.
            if (!(object & 0x08000000) && (object >> 30) <= ground.priority) {
                colour = objectOver(scene, object, ground);
            }
            const size_t at = static_cast<size_t>(row) * view.width + x;
            view.rawCanvas[at] = colour & colourMask;
            view.occlusion[at] = scene.objectsVisible ? ground.occlusion : occlusionHidesObjects;
        }
    });
}

void fadeExtendedViewBands(ExtendedViewState& view)
{
    const uint32_t level = view.bandLevel;
    if (!view.rawBandsChanged && view.fadedBandLevel == level) {
        return;
    }
    forEachBandSegment(view, [&](uint32_t row, uint32_t first, uint32_t count) {
        const size_t start = static_cast<size_t>(row) * view.width + first;
        const uint32_t* raw = view.rawCanvas.get() + start;
        uint32_t* shown = view.canvas.get() + start;
        if (level >= bandFadeFrames) {
            std::copy_n(raw, count, shown);
        } else if (level == 0) {
            std::fill_n(shown, count, 0u);
        } else {
            std::transform(raw, raw + count, shown, [&](uint32_t pixel) {
                // At level 3 a channel of 200 becomes 200 * 3 / 12 = 50.
                return perChannel(pixel, [&](uint32_t c) { return c * level / bandFadeFrames; });
            });
        }
    });
    view.fadedBandLevel = level;
    view.rawBandsChanged = false;
}

void clearExtendedViewBandOcclusion(ExtendedViewState& view)
{
    // Repeated calls cost nothing until a draw writes the plane again and lowers the flag.
    if (view.bandOcclusionCleared) {
        return;
    }
    view.bandOcclusionCleared = true;
    forEachBandSegment(view, [&](uint32_t row, uint32_t first, uint32_t count) {
        std::fill_n(view.occlusion.get() + static_cast<size_t>(row) * view.width + first, count,
            occlusionHidesObjects);
    });
}

} // namespace veskcore
