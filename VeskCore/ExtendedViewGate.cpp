/*
 * Walks a fixed chain of checks, game memory first and video registers after, and returns at the
 * first one that fails with its status and reason. The scene is filled along the way, so after any
 * verdict other than ok it holds a mix of new and old values. Later steps lean on earlier ones:
 * the camera needs the player position, and the final comparison needs the layers, the tile
 * offsets and the loaded map. That comparison fills disagrees, which blockAt then uses to choose
 * between the hardware tile maps and the rebuilt map.
 */
#include "VeskCore/ExtendedViewGate.hpp"

#include "VeskCore/OcclusionSoftwareRenderer.hpp"

#include <algorithm>

namespace veskcore {
namespace {

// I/O register addresses.
constexpr uint32_t regDispcnt = 0x000;
constexpr uint32_t regBgControl = 0x008;
constexpr uint32_t regBgScroll = 0x010;
constexpr uint32_t regWin0H = 0x040;
constexpr uint32_t regWin1H = 0x042;
constexpr uint32_t regWin0V = 0x044;
constexpr uint32_t regWin1V = 0x046;
constexpr uint32_t regWinIn = 0x048;
constexpr uint32_t regMosaic = 0x04C;
constexpr uint32_t regBldcnt = 0x050;
constexpr std::array<uint32_t, 4> regDmaControl { 0x0BA, 0x0C6, 0x0D2, 0x0DE };
constexpr uint32_t regInterruptEnable = 0x200;

constexpr uint32_t callbackBit = 1;
// Inclusive: the save block may start anywhere from the profile's base to 124 bytes past it, on a
// multiple of 4.
constexpr uint32_t saveBlockSlack = 124;
constexpr uint32_t saveBlockBytes = 52;
constexpr uint32_t saveBlockBusyByte = 48;
constexpr uint32_t checkRecordBusyByte = 21;
// Tests the background mode (bits 0-2), forced blank (bit 7) and backgrounds 1-3 (bits 9-11). The
// required value means mode 0, no blanking and all three shown. Background 0 (bit 8) is not
// tested.
constexpr uint16_t requiredDisplayMask = 0xE87;
constexpr uint16_t requiredDisplay = 0xE00;

uint16_t videoRegister(const ExtendedViewVideo& video, uint32_t address)
{
    return video.io[address >> 1];
}

ExtendedViewVerdict verdict(ExtendedViewStatus status, ExtendedViewReason reason)
{
    return { status, reason };
}
ExtendedViewVerdict gated(ExtendedViewReason reason)
{
    return verdict(ExtendedViewStatus::gated, reason);
}
ExtendedViewVerdict unstable(ExtendedViewReason reason)
{
    return verdict(ExtendedViewStatus::unstable, reason);
}

int32_t modulo512(int32_t value)
{
    // The % operator keeps the sign of the dividend, so -8 % 512 is -8; adding 512 and reducing
    // again gives 504, which can be compared with a 9-bit scroll value.
    return ((value % 512) + 512) % 512;
}

// Window 1 draws nothing on screen.
bool windowEmptyOrOffScreen(uint16_t horizontal, uint16_t vertical)
{
    const unsigned left = horizontal >> 8, right = horizontal & 0xFF;
    const unsigned top = vertical >> 8, bottom = vertical & 0xFF;
    return (left > 0xEF && right >= left) || left == right || top == bottom || (top > 0x9F && bottom >= top);
}

std::optional<uint8_t> windowControl(const ExtendedViewVideo& video)
{
    const uint16_t dispcnt = videoRegister(video, regDispcnt);
    // With no window enabled nothing is masked, so every layer and effect bit reads as set.
    if (!(dispcnt & 0xE000)) {
        return 0xFF;
    }
    const uint16_t win0H = videoRegister(video, regWin0H), win0V = videoRegister(video, regWin0V);
    // Window 0 must cover the full 240x160 screen, so one control byte holds for every pixel. If
    // only window 1 or the object window is on, this is false and the frame is refused.
    const bool window0Whole = (dispcnt & 0x2000) && (win0H >> 8) == 0 && (win0H & 0xFF) >= 0xF0
        && (win0V >> 8) == 0 && (win0V & 0xFF) >= 0xA0;
    const bool window1Harmless = !(dispcnt & 0x4000)
        || windowEmptyOrOffScreen(videoRegister(video, regWin1H), videoRegister(video, regWin1V));
    // The low byte of WININ belongs to window 0. Bits 1-3 must admit backgrounds 1-3.
    const uint8_t inside = videoRegister(video, regWinIn) & 0xFF;
    if (!window0Whole || !window1Harmless || (inside & 0x0E) != 0x0E) {
        return std::nullopt;
    }
    return inside;
}

} // namespace

BlockTiles BandScene::hardwareBlock(int i, int j, const uint8_t* vram) const
{
    BlockTiles tiles;
    tiles.drawable = true;
    // The tile map is 32x32 and wraps, and a block spans two tiles: with yTileOffset 30, j = 3
    // gives 36 % 32 = row 4.
    const unsigned row = (yTileOffset + 2 * j) % 32;
    const unsigned column = (xTileOffset + 2 * i) % 32;
    constexpr std::array<unsigned, 4> quarters { 0, 1, 32, 33 };
    for (const BandLayer& layer : layers) {
        for (int q = 0; q < 4; ++q) {
            const unsigned index = (32 * row + column + quarters[q]) & 0x3FF;
            // Indexed by background number, because after the gate's sort a layer's position in
            // the array no longer tells which background it is. The largest screenBase is 0xF800,
            // so the read ends within the first 64 KiB of VRAM.
            tiles.layers[layer.number - 1][q] = field<uint16_t>(vram, layer.screenBase + 2 * index);
        }
    }
    return tiles;
}

BlockTiles BandScene::blockAt(int32_t bx, int32_t by, const uint8_t* vram) const
{
    const int32_t i = bx - playerX;
    const int32_t j = by - playerY;
    // Outside this 15x15 square the hardware is not consulted. The 32x32 tile map holds only 16
    // blocks a side, so a farther index would wrap onto another block.
    if (i >= 0 && i < agreementSide && j >= 0 && j < agreementSide && disagrees[j * agreementSide + i]) {
        return hardwareBlock(i, j, vram);
    }
    return map.blockAt(bx, by);
}

ExtendedViewVerdict runExtendedViewGate(const ExtendedViewProfile* profile, const GameMemory& memory,
    uint64_t capturedSequence, const ExtendedViewVideo& video, BandScene& scene)
{
    using enum ExtendedViewReason;
    // Cleared before the first return, so a run that stops early does not report the previous
    // run's count.
    scene.mismatchCount = 0;
    if (!profile) {
        return verdict(ExtendedViewStatus::unsupported, noProfile);
    }
    if (capturedSequence == 0) {
        return gated(nothingCaptured);
    }

    const uint8_t* mainState = memory.record(profile->mainState, 24, 4);
    if (!mainState) {
        return unstable(unreadableRecord);
    }
    const uint32_t vcountCallback = field<uint32_t>(mainState, 20);
    // Thumb function pointers carry a set bit 0, which is masked off here; the profile must
    // therefore hold the even address.
    if ((field<uint32_t>(mainState, 4) & ~callbackBit) != profile->overworldMainCallback) {
        return gated(notOverworldCallback);
    }
    if ((field<uint32_t>(mainState, 12) & ~callbackBit) != profile->overworldVBlankCallback) {
        return gated(notOverworldVBlank);
    }

    const std::optional<uint32_t> saveBlock = memory.read<uint32_t>(profile->saveBlockPointer);
    // The lower bound is tested before the unsigned subtraction, which would otherwise wrap for an
    // address below the base.
    const uint8_t* save = saveBlock && *saveBlock % 4 == 0 && *saveBlock >= profile->saveBlockBase
            && *saveBlock - profile->saveBlockBase <= saveBlockSlack
        ? memory.record(*saveBlock, saveBlockBytes, 4)
        : nullptr;
    if (!save) {
        return unstable(unreadableRecord);
    }
    if (save[saveBlockBusyByte] != 0) {
        return gated(saveBlockBusy);
    }
    scene.saveBlock = *saveBlock;
    scene.playerX = field<int16_t>(save, 0);
    scene.playerY = field<int16_t>(save, 2);
    scene.mapGroup = save[4];
    scene.mapNumber = save[5];

    // A zero address in the profile turns this check off. An unreadable byte gates just as 2 and 3
    // do.
    if (profile->stateByte) {
        const std::optional<uint8_t> state = memory.read<uint8_t>(profile->stateByte);
        if (!state || *state == 2 || *state == 3) {
            return gated(stateByte);
        }
    }

    const uint8_t* header = memory.record(profile->mapHeader, 28, 4);
    if (!header) {
        return unstable(unreadableRecord);
    }
    scene.layoutId = field<uint16_t>(header, 18);
    // A zero first entry disables both exclusions, so a single excluded layout has to go in the
    // first slot.
    if (profile->excludedLayouts[0]
        && (scene.layoutId == profile->excludedLayouts[0] || scene.layoutId == profile->excludedLayouts[1])) {
        return gated(excludedLayout);
    }

    const uint8_t* check = memory.record(profile->checkRecord, 28, 4);
    if (!check || check[checkRecordBusyByte] != 0) {
        return unstable(checkRecord);
    }

    // Must come before the cast below, which reads fields that only the software renderer has.
    if (!isSoftwareRenderer(video.renderer)) {
        return unstable(notSoftwareRenderer);
    }
    const auto& renderer = *reinterpret_cast<const GBAVideoSoftwareRenderer*>(video.renderer);

    scene.dispcnt = videoRegister(video, regDispcnt);
    if ((scene.dispcnt & requiredDisplayMask) != requiredDisplay) {
        return unstable(displayMode);
    }

    const std::optional<uint8_t> control = windowControl(video);
    if (!control) {
        return unstable(windows);
    }
    scene.windowControl = *control;
    scene.objectsVisible = (scene.windowControl & windowAdmitsObjects) && (scene.dispcnt & 0x1000);

    scene.bldcnt = videoRegister(video, regBldcnt);
    const unsigned blendMode = (scene.bldcnt >> 6) & 3;
    // Alpha blending is refused only when background 1, 2 or 3 is a first target: 0x0042
    // (background 1) fails, while 0x0050 (objects) passes.
    if (blendMode == 1 && (scene.bldcnt & 0x0E)) {
        return unstable(alphaBlending);
    }
    for (uint32_t dma : regDmaControl) {
        // Matches an enabled channel with HBlank start timing. Such a transfer can change
        // registers between lines, and then the values at the frame's end would not describe the
        // whole picture.
        if ((videoRegister(video, dma) & 0xB000) == 0xA000) {
            return unstable(hblankDma);
        }
    }
    const uint16_t interrupts = videoRegister(video, regInterruptEnable);
    // A VCount interrupt matters only if the game has installed a callback for it; an HBlank
    // interrupt is refused outright.
    if ((interrupts & 0x0002) || ((interrupts & 0x0004) && vcountCallback != 0)) {
        return unstable(scanlineInterrupt);
    }

    const bool effects = scene.windowControl & windowAdmitsEffects;
    const bool brightness = blendMode == 2 || blendMode == 3;
    const uint8_t backgroundMosaic = videoRegister(video, regMosaic) & 0xFF;
    for (unsigned n = 1; n <= 3; ++n) {
        const uint16_t bgcnt = videoRegister(video, regBgControl + 2 * n);
        // Refuses map sizes other than 32x32, 256-colour tiles, mosaic with a nonzero size, and
        // the upper two character bases. That leaves charBase at 0 or 0x4000.
        if ((bgcnt & 0xC000) || (bgcnt & 0x80) || ((bgcnt & 0x40) && backgroundMosaic) || (bgcnt & 0x08)) {
            return unstable(backgroundControl);
        }
        const bool variant = ((scene.bldcnt >> n) & 1) && effects && brightness;
        // For example, 0x1D05 gives priority 1, charBase 0x4000 and screenBase 0x1D * 0x800 =
        // 0xE800.
        scene.layers[n - 1] = { n, bgcnt & 3u, ((bgcnt >> 2) & 3u) * 0x4000u, ((bgcnt >> 8) & 0x1Fu) * 0x800u,
            variant ? renderer.variantPalette : renderer.normalPalette };
    }
    scene.normalPalette = renderer.normalPalette;
    scene.variantPalette = renderer.variantPalette;
    // Bit 7 is set in blend modes 2 and 3 alone, so this is the same brightness test as above,
    // with bit 5 selecting the backdrop as target.
    scene.backdrop = (effects && (scene.bldcnt & 0x20) && (scene.bldcnt & 0x80)) ? renderer.variantPalette[0]
                                                                                 : renderer.normalPalette[0];
    scene.eva = std::min<unsigned>(renderer.blda, 16);
    scene.evb = std::min<unsigned>(renderer.bldb, 16);
    scene.evy = std::min<unsigned>(renderer.bldy, 16);
    // The layers were filled in number order, so a stable sort leaves the lower number in front
    // when priorities tie.
    std::stable_sort(scene.layers.begin(), scene.layers.end(),
        [](const BandLayer& a, const BandLayer& b) { return a.priority < b.priority; });

    const uint8_t* offset = memory.record(profile->cameraOffset, 4);
    const uint8_t* totals = memory.record(profile->cameraTotals, 4, 2);
    if (!offset || !totals) {
        return unstable(unreadableRecord);
    }
    const int32_t tx = field<int16_t>(totals, 0);
    const int32_t ty = field<int16_t>(totals, 2);
    for (unsigned n = 1; n <= 3; ++n) {
        const uint16_t hofs = videoRegister(video, regBgScroll + 4 * n) & 0x1FF;
        const uint16_t vofs = videoRegister(video, regBgScroll + 4 * n + 2) & 0x1FF;
        // All three backgrounds must scroll exactly as the game's camera says, with 8 extra pixels
        // vertically. A total of -20 and an offset of 4 give -16, which must appear in the
        // register as 496.
        if (hofs != modulo512(tx + offset[0]) || vofs != modulo512(ty + offset[1] + 8)) {
            return unstable(scroll);
        }
    }
    scene.xTileOffset = offset[2];
    scene.yTileOffset = offset[3];
    // The pixel offset is a byte and wraps at 256, as does eight times the tile offset, so the
    // cast recovers their small signed difference: 4 - 8 * 31 = -244 becomes 12.
    scene.cameraX = tx + 16 * scene.playerX + static_cast<int8_t>(offset[0] - 8 * offset[2]);
    scene.cameraY = ty + 16 * scene.playerY + static_cast<int8_t>(offset[1] - 8 * offset[3]) + 8;

    if (!scene.map.load(memory, *profile)) {
        return unstable(mapData);
    }

    // Fills disagrees for all 225 blocks; the entries are valid only once this loop has run.
    for (int j = 0; j < agreementSide; ++j) {
        for (int i = 0; i < agreementSide; ++i) {
            const BlockTiles rebuilt = scene.map.blockAt(scene.playerX + i, scene.playerY + j);
            const bool disagrees
                = !rebuilt.drawable || rebuilt.layers != scene.hardwareBlock(i, j, video.vram).layers;
            scene.disagrees[j * agreementSide + i] = disagrees;
            scene.mismatchCount += disagrees;
        }
    }
    // Up to four differing blocks are tolerated, since blockAt draws those from the hardware tile
    // maps.
    if (scene.mismatchCount >= 5) {
        return unstable(tileMapsDisagree);
    }
    return verdict(ExtendedViewStatus::ok, ok);
}

} // namespace veskcore
