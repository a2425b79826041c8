/*
 * Ties the core handle to the extended view: hooks feed it each frame, and two C functions let a
 * caller size the canvas and borrow the finished picture. The hook before capture gates and draws
 * the bands; the one after capture adds the game picture and makes the frame ready to borrow. The
 * view is created by the first successful configuration with a non-zero margin. Setting all
 * margins to zero frees only its buffers, and destroyExtendedView deletes it, so hasCanvas() tells
 * a view in use from an idle one.
 */
#include "VeskCore/ExtendedViewBridge.hpp"

#include "VeskCore/ExtendedViewState.hpp"
#include "VeskCore/OcclusionSoftwareRenderer.hpp"
#include "VeskCore/VeskExtendedView.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/DifficultyPolicy.hpp"

#include "Platform/Digest.hpp"

#include <new>

namespace veskcore {
namespace {

GameMemory capturedMemory(const VeskCore& handle)
{
    return GameMemory(handle.packet.ewram, handle.packet.iwram, handle.rom, handle.rom_size);
}

// Takes the renderer, I/O registers, video memory and OAM from the board itself, whereas
// capturedMemory takes the RAM from the packet.
ExtendedViewVideo currentVideo(const VeskCore& handle)
{
    GBA& gba = board(handle);
    return { gba.video.renderer, gba.memory.io, reinterpret_cast<const uint8_t*>(gba.video.vram),
        gba.video.oam.raw };
}

// The program counter is passed on with its pipeline offset still in it; extendedViewGameWaiting
// subtracts that.
CpuPosition cpuPosition(const VeskCore& handle)
{
    const ARMCore& cpu = *board(handle).cpu;
    return { static_cast<uint32_t>(cpu.gprs[ARM_PC]), cpu.executionMode == MODE_THUMB,
        cpu.privilegeMode == MODE_SYSTEM, static_cast<uint32_t>(cpu.bankedRegisters[BANK_SUPERVISOR][1]) };
}

void chooseProfile(ExtendedViewState& view, const VeskCore& handle)
{
    const std::span<const uint8_t> rom(handle.rom, handle.rom_size);
    // Hashes the whole ROM only when the handle has no valid digest stored.
    const std::string sha1
        = handle.rom_sha1_valid ? platform::hexLowercase(handle.rom_sha1) : platform::sha1Hex(rom);
    view.profile = chooseExtendedViewProfile(sha1, handle.rom, handle.rom_size);
    // The ROM's address and length are kept as the key by which a later configuration decides
    // whether this profile still applies.
    view.romData = handle.rom;
    view.romLength = handle.rom_size;
    view.profileResolved = true;
}

// The four buffers of a canvas, zeroed; null members when any allocation failed.
struct CanvasBuffers {
    std::unique_ptr<uint32_t[]> canvas;
    std::unique_ptr<uint32_t[]> rawCanvas;
    std::unique_ptr<uint32_t[]> spriteRow;
    std::unique_ptr<uint8_t[]> occlusion;

    bool allocate(uint32_t width, uint32_t height)
    {
        // Widened before multiplying so that the product is formed in size_t.
        const size_t pixels = static_cast<size_t>(width) * height;
        canvas.reset(new (std::nothrow) uint32_t[pixels]());
        rawCanvas.reset(new (std::nothrow) uint32_t[pixels]());
        spriteRow.reset(new (std::nothrow) uint32_t[width]());
        occlusion.reset(new (std::nothrow) uint8_t[pixels]());
        // On a partial failure the buffers that were obtained are freed with this object.
        return canvas && rawCanvas && spriteRow && occlusion;
    }
};

} // namespace

void extendedViewOnReset(VeskCore& handle)
{
    if (handle.extended_view) {
        resetExtendedView(*handle.extended_view);
    }
}

void extendedViewBeforeFrameCapture(VeskCore& handle)
{
    ExtendedViewState* view = handle.extended_view;
    if (view && view->hasCanvas()) {
        view->followerShift = difficulty_follower_view_shift(handle);
        extendedViewBeforeCapture(
            *view, capturedMemory(handle), handle.packet.sequence, currentVideo(handle));
    }
}

void extendedViewAfterFrameCapture(VeskCore& handle)
{
    ExtendedViewState* view = handle.extended_view;
    if (!view) {
        return;
    }
    const GameMemory memory = capturedMemory(handle);
    if (view->hasCanvas()) {
        const VeskFramePacket& packet = handle.packet;
        extendedViewAfterCapture(*view,
            { packet.pixels, packet.occlusion, packet.generation, packet.sequence, packet.emulator_frame,
                packet.occlusion_valid != 0 });
    }
    // Outside the canvas check on purpose of state: a released view keeps its profile, so
    // gameWaiting goes on being updated without a canvas.
    if (view->profile) {
        view->gameWaiting = extendedViewGameWaiting(*view->profile, cpuPosition(handle), memory);
    }
}

void destroyExtendedView(VeskCore& handle)
{
    if (handle.extended_view) {
        releaseExtendedView(*handle.extended_view);
        delete handle.extended_view;
        // Cleared so that a second call does nothing and the null checks in the other hooks hold.
        handle.extended_view = nullptr;
    }
}

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_configure_extended_view(
    VeskCore* handle, uint64_t generation, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom)
{
    if (!handle || left > VESK_EXTENDED_VIEW_MAX_HORIZONTAL || right > VESK_EXTENDED_VIEW_MAX_HORIZONTAL
        || top > VESK_EXTENDED_VIEW_MAX_VERTICAL || bottom > VESK_EXTENDED_VIEW_MAX_VERTICAL) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // A caller must pass the generation of the current packet; a request made for another one is
    // refused before anything changes.
    if (!handle->loaded || generation != handle->packet.generation) {
        return VESK_RESULT_INVALID_STATE;
    }
    ExtendedViewState* existing = handle->extended_view;
    if (left == 0 && right == 0 && top == 0 && bottom == 0) {
        if (existing) {
            // The state object stays attached with its profile, so enabling the view again for the
            // same ROM needs no new hash.
            releaseExtendedView(*existing);
        }
        return VESK_RESULT_OK;
    }
    // Unchanged margins leave the canvas, the fade level and any ready frame as they are, so
    // repeating a call does not restart the fade.
    if (existing && existing->hasCanvas() && existing->left == left && existing->right == right
        && existing->top == top && existing->bottom == bottom) {
        return VESK_RESULT_OK;
    }
    const uint32_t width = left + right + screenWidth;
    const uint32_t height = top + bottom + screenHeight;
    CanvasBuffers buffers;
    std::unique_ptr<ExtendedViewState> created;
    if (!existing) {
        created.reset(new (std::nothrow) ExtendedViewState());
    }
    // Everything that can run out of memory is obtained before the existing view is touched, so on
    // failure the old canvas keeps working. The cost is that old and new buffers exist together
    // for a moment.
    if ((!existing && !created) || !buffers.allocate(width, height)) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    ExtendedViewState& view = existing ? *existing : *created;
    releaseExtendedView(view);
    view.canvas = std::move(buffers.canvas);
    view.rawCanvas = std::move(buffers.rawCanvas);
    view.spriteRow = std::move(buffers.spriteRow);
    view.occlusion = std::move(buffers.occlusion);
    view.left = left;
    view.right = right;
    view.top = top;
    view.bottom = bottom;
    view.width = width;
    view.height = height;
    if (!view.profileResolved || view.romData != handle->rom || view.romLength != handle->rom_size) {
        chooseProfile(view, *handle);
    }
    // Has to follow the size assignments, because the reset fills width * height elements. It also
    // clears ready, so borrowing reports no frame until the next capture.
    resetExtendedView(view);
    if (created) {
        // Ownership passes to the handle only here; on an earlier return the unique_ptr frees the
        // new state.
        handle->extended_view = created.release();
    }
    return VESK_RESULT_OK;
}

// Lends the view's own canvas and occlusion plane without copying. The pointers go stale when a
// configuration replaces or releases the buffers or the view is destroyed, and later frames
// overwrite what they point to. The descriptor is written only on success.
extern "C" VeskResult vesk_core_borrow_extended_frame(VeskCore* handle, VeskExtendedFrame* descriptor)
{
    if (!handle || !descriptor) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const ExtendedViewState* view = handle->extended_view;
    if (!view || !view->hasCanvas()) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (handle->crashed) {
        return VESK_RESULT_CRASHED;
    }
    if (!view->ready) {
        return VESK_RESULT_NO_FRAME;
    }
    *descriptor = { view->generation, view->sequence, view->emulatorFrame,
        static_cast<uint32_t>(view->verdict.status), static_cast<uint32_t>(view->verdict.reason), view->width,
        view->height, view->left, view->top, view->right, view->bottom, view->bandLevel, view->mismatchCount,
        static_cast<uint8_t>(view->occlusionValid), view->canvas.get(), view->occlusion.get() };
    return VESK_RESULT_OK;
}
