/*
 * Carries the view through each frame: before capture it gates the scene and draws or fades the
 * bands, and after capture it copies the game picture into the middle of the canvas. An accepted
 * frame raises the band level by one and a refused one lowers it, within 0 to bandFadeFrames.
 * Refused frames draw nothing new but keep fading the last raw bands. A separate check tells from
 * the CPU's position whether the game sits in its main loop wait.
 */
#include "VeskCore/ExtendedViewBands.hpp"
#include "VeskCore/ExtendedViewState.hpp"

#include <algorithm>
#include <cstring>

namespace veskcore {
namespace {

constexpr uint32_t biosEnd = 0x4000;
constexpr uint32_t mainLoopWindow = 48;
constexpr uint8_t thumbSoftwareInterrupt = 0xDF;

size_t pixelCount(const ExtendedViewState& view)
{
    return static_cast<size_t>(view.width) * view.height;
}

// These are the BIOS calls Halt, IntrWait and VBlankIntrWait.
bool waitsForVerticalBlank(uint8_t interrupt)
{
    return interrupt == 2 || interrupt == 4 || interrupt == 5;
}

} // namespace

void resetExtendedView(ExtendedViewState& view)
{
    view.bandLevel = 0;
    view.ready = false;
    view.gameWaiting = false;
    view.objects.clear();
    view.verdict = { ExtendedViewStatus::gated, ExtendedViewReason::nothingCaptured };
    // Level 0 with no raw change matches the zeroed canvases below, just as the cleared flag
    // matches the zeroed occlusion plane.
    view.fadedBandLevel = 0;
    view.rawBandsChanged = false;
    view.bandOcclusionCleared = true;
    if (view.hasCanvas()) {
        std::fill_n(view.canvas.get(), pixelCount(view), 0u);
        std::fill_n(view.rawCanvas.get(), pixelCount(view), 0u);
        std::fill_n(view.occlusion.get(), pixelCount(view), uint8_t { 0 });
    }
}

void releaseExtendedView(ExtendedViewState& view)
{
    view.canvas.reset();
    view.rawCanvas.reset();
    view.spriteRow.reset();
    view.occlusion.reset();
    view.ready = false;
    view.objects.clear();
    view.left = view.right = view.top = view.bottom = 0;
    view.width = view.height = 0;
}

void extendedViewBeforeCapture(ExtendedViewState& view, const GameMemory& memory, uint64_t capturedSequence,
    const ExtendedViewVideo& video)
{
    if (!view.hasCanvas()) {
        return;
    }
    // Stays false until extendedViewAfterCapture has filled in the middle, so a half-built canvas
    // is not lent out.
    view.ready = false;
    view.verdict = runExtendedViewGate(view.profile, memory, capturedSequence, video, view.scene);
    view.mismatchCount = view.scene.mismatchCount;
    if (view.verdict.ok()) {
        // Objects come first because drawing the bands rasterises them row by row.
        buildExtendedViewObjects(view, memory, video);
        drawExtendedViewBands(view, video.vram);
        if (view.bandLevel < bandFadeFrames) {
            // Raised before the fade below, so the first accepted frame after a reset already
            // shows at 1/12.
            ++view.bandLevel;
        }
    } else {
        view.objects.clear();
        if (view.bandLevel > 0) {
            --view.bandLevel;
        }
    }
    fadeExtendedViewBands(view);
    if (!view.verdict.ok()) {
        // Occlusion drops to zero on the first refused frame, while the colours take several
        // frames to fade.
        clearExtendedViewBandOcclusion(view);
    }
}

void extendedViewAfterCapture(ExtendedViewState& view, const CapturedFrame& frame)
{
    if (!view.hasCanvas()) {
        return;
    }
    for (uint32_t y = 0; y < screenHeight; ++y) {
        const size_t at = static_cast<size_t>(view.top + y) * view.width + view.left;
        uint32_t* row = view.canvas.get() + at;
        std::memcpy(row, frame.pixels + 4 * y * screenWidth, 4 * screenWidth); // red in the low byte
        // Clears the top byte, which the canvas format keeps at zero.
        std::transform(row, row + screenWidth, row, [](uint32_t pixel) { return pixel & 0x00FFFFFF; });
        std::memcpy(view.occlusion.get() + at, frame.occlusion + y * screenWidth, screenWidth);
    }
    view.generation = frame.generation;
    view.sequence = frame.sequence;
    view.emulatorFrame = frame.emulatorFrame;
    view.occlusionValid = frame.occlusionValid;
    view.ready = true;
}

bool extendedViewGameWaiting(
    const ExtendedViewProfile& profile, const CpuPosition& cpu, const GameMemory& memory)
{
    // The program counter runs two instructions ahead: 4 bytes in Thumb, 8 in ARM.
    uint32_t address = cpu.programCounter - (cpu.thumb ? 4 : 8);
    if (address < biosEnd && cpu.systemMode) {
        // In the BIOS: the game is where the software interrupt that entered it was raised.
        const uint32_t returnAddress = cpu.supervisorLinkRegister;
        // A Thumb software interrupt is two bytes long and ends at the return address, with the
        // call number in its low byte. The test for 2 keeps the subtraction from wrapping.
        const uint8_t* instruction = returnAddress >= 2 ? memory.record(returnAddress - 2, 2) : nullptr;
        const bool inRom = returnAddress >= GameMemory::romBase && instruction;
        address = inRom && instruction[1] == thumbSoftwareInterrupt && waitsForVerticalBlank(instruction[0])
            ? returnAddress - 2
            : 0;
    }
    // The first comparison stops the unsigned subtraction from wrapping; offsets 0 to 47 match.
    return address >= profile.mainLoopWait && address - profile.mainLoopWait < mainLoopWindow;
}

} // namespace veskcore
