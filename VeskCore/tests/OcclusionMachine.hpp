// A GBA core on a program that only spins, with the occlusion recorder switched on as the bridge does:
// the occlusion tests own every register, tile and sprite and compare the map with the picture drawn.
#pragma once

#include "VeskCore/OcclusionRenderer.h"
#include "VeskCore/OcclusionSoftwareRenderer.hpp"

#include <mgba-util/vfs.h>
#include <mgba/core/config.h>
#include <mgba/core/log.h>
#include <mgba/gba/core.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace veskcore::occlusiontest {

inline constexpr int width = VESK_OCCLUSION_WIDTH;
inline constexpr int height = VESK_OCCLUSION_HEIGHT;
using OcclusionMap = std::array<uint8_t, VESK_OCCLUSION_SIZE>;

inline constexpr uint32_t io = 0x04000000;
inline constexpr uint32_t palette = 0x05000000;
inline constexpr uint32_t vram = 0x06000000;
inline constexpr uint32_t oam = 0x07000000;

inline std::vector<uint8_t> spinningProgram()
{
    std::vector<uint8_t> rom(512, 0);
    // An ARM branch to itself: the offset of -2 words cancels the 8 bytes by which the program
    // counter runs ahead.
    const uint32_t branchToSelf = 0xEAFFFFFE;
    std::memcpy(rom.data(), &branchToSelf, sizeof branchToSelf);
    // The fixed byte of the GBA cartridge header, which mGBA looks for when it decides whether an
    // image is a GBA program.
    rom[0xB2] = 0x96;
    return rom;
}

class Machine {
public:
    explicit Machine(std::vector<uint8_t> rom)
        : rom_(std::move(rom))
        , video_(width * height)
    {
        static mLogger quiet { ignoreLog, nullptr };
        mLogSetDefaultLogger(&quiet);
        core_ = GBACoreCreate();
        if (!core_ || !core_->init(core_)) {
            throw std::runtime_error("mGBA could not create a GBA core");
        }
        mCoreInitConfig(core_, nullptr);
        mCoreConfigSetDefaultIntValue(&core_->config, "useBios", 0);
        mCoreConfigSetDefaultIntValue(&core_->config, "skipBios", 1);
        mCoreLoadForeignConfig(core_, &core_->config);
        // Has to be set before the reset below, because mGBA attaches its software renderer during
        // a reset only when there is a buffer to draw into. The stride counts pixels, not bytes.
        core_->setVideoBuffer(core_, video_.data(), width);
        // The file object refers to the bytes without copying them, so rom_ must stay alive and
        // unchanged as long as the core does.
        if (!core_->loadROM(core_, VFileFromConstMemory(rom_.data(), rom_.size()))) {
            throw std::runtime_error("mGBA refused the program");
        }
        reset();
    }
    ~Machine()
    {
        mCoreConfigDeinit(&core_->config);
        core_->deinit(core_);
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // What the bridge does at every reset of the core.
    void reset()
    {
        core_->reset(core_);
        // Comes after the core's reset, since only then does the video unit hold the renderer that
        // will draw.
        GBAVideoSoftwareRendererSetOcclusion(renderer(), true);
    }

    GBAVideoRenderer* renderer() const { return static_cast<GBA*>(core_->board)->video.renderer; }
    GBAVideoSoftwareRenderer& software() const
    {
        // Valid because mGBA's software renderer has the general renderer struct as its first
        // member.
        return *reinterpret_cast<GBAVideoSoftwareRenderer*>(renderer());
    }

    // Goes over the bus, so a write to a display register takes effect as if the program had made
    // it.
    void write16(uint32_t address, uint16_t value) { core_->busWrite16(core_, address, value); }
    std::vector<uint8_t> saveState() const
    {
        std::vector<uint8_t> state(core_->stateSize(core_));
        core_->saveState(core_, state.data());
        return state;
    }
    // No size is passed on, so the state must come from saveState.
    void loadState(const std::vector<uint8_t>& state) { core_->loadState(core_, state.data()); }
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            core_->runFrame(core_);
        }
    }

    // Empty when the renderer has no map to hand over, so a test can tell that from a map full of
    // zeros.
    std::optional<OcclusionMap> occlusion() const
    {
        OcclusionMap map;
        if (!GBAVideoSoftwareRendererCopyOcclusion(renderer(), map.data(), map.size())) {
            return std::nullopt;
        }
        return map;
    }

    // The pixel's colour as the 15-bit value it was drawn from.
    uint16_t colour(int x, int y) const
    {
        const uint32_t pixel = video_[static_cast<size_t>(y * width + x)];
        return static_cast<uint16_t>(
            ((pixel & 0xFF) >> 3) | (((pixel >> 8) & 0xFF) >> 3) << 5 | (((pixel >> 16) & 0xFF) >> 3) << 10);
    }

private:
    static void ignoreLog(mLogger*, int, mLogLevel, const char*, va_list) { }

    std::vector<uint8_t> rom_;
    std::vector<color_t> video_;
    mCore* core_ = nullptr;
};

} // namespace veskcore::occlusiontest
