#pragma once

#include "VeskCore/VeskCore.h"
#include "VeskCore/internal/Mgba.hpp"
#include "VeskCore/internal/Patches.hpp"
#include "VeskCore/patches/RandomizerBlock.hpp"
#include "VeskCore/patches/RunRules.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace veskcore {

struct DirectSaveRecord;
struct ExtendedViewState;

// The stream record the core calls back through; `stream_owner` leads back to the handle.
struct StreamLink {
    mAVStream stream;
    VeskCore* stream_owner;
};

constexpr std::uint32_t ewramBase = 0x02000000;
constexpr std::uint32_t iwramBase = 0x03000000;
constexpr std::uint32_t romBase = 0x08000000;
constexpr std::uint16_t hardwareKeys = 0x03FF;
constexpr std::size_t audioBufferSamples = 2048;

// The library reads a cartridge through a power-of-two mask and compares header texts as strings,
// so a ROM copy is kept in zeroed memory up to the next power of two and a little beyond.
constexpr std::size_t romAllocationSize(std::uint64_t romSize)
{
    return std::bit_ceil(static_cast<std::size_t>(romSize)) + 16;
}

// Whether the library can read an image in place, without that padding: its mask stays inside an image
// whose size is a power of two, and every header text it compares lies well inside 64 KiB.
constexpr bool readableInPlace(std::uint64_t romSize)
{
    return std::has_single_bit(romSize) && romSize >= 65'536;
}

} // namespace veskcore

// One emulator instance. Everything the frame loop touches is inline, so running a frame allocates
// nothing. Only its owner thread may touch it; a direct-save worker works on copies.
struct VeskCore {
    VeskCore();
    ~VeskCore();
    VeskCore(const VeskCore&) = delete;
    VeskCore& operator=(const VeskCore&) = delete;

    mCore* core = nullptr;
    veskcore::StreamLink stream {};
    bool stream_attached = false;
    mCoreCallbacks callbacks {};
    std::uint32_t audio_rate = 0;

    const std::uint8_t* rom = nullptr; // the image the core reads; a shadow handle borrows it
    std::shared_ptr<const std::uint8_t> rom_holder; // keeps `rom` alive: a padded copy or a shared image
    std::uint64_t rom_size = 0;
    std::uint64_t save_size = 0; // as given to the load

    std::array<color_t, VESK_SCREEN_WIDTH * VESK_SCREEN_HEIGHT> video {};
    VeskFramePacket packet {};

    std::uint8_t loaded = 0;
    std::uint8_t frame_available = 0;
    std::uint8_t crashed = 0;
    std::uint8_t frame_run = 0;

    std::uint16_t held_keys = 0;
    std::array<VeskKeyStep, VESK_KEY_SCRIPT_MAX_STEPS> script_steps {};
    std::uint64_t script_count = 0;
    std::uint64_t script_index = 0;
    std::uint16_t script_frames_left = 0;

    std::uint64_t save_notifications = 0;
    std::uint64_t save_activity = 0;
    std::uint32_t last_dirt_age = 0;
    std::uint32_t last_dirty = 0;
    std::uint8_t last_rtc_present = 0;
    std::int64_t last_rtc_offset = 0;
    std::uint8_t last_rtc_control = 0;
    std::uint8_t save_given = 0;
    std::uint8_t save_written = 0;

    veskcore::PolicyState policies;
    veskcore::ExtendedViewState* extended_view = nullptr;

    std::array<std::uint8_t, 20> rom_sha1 {};
    std::uint8_t rom_sha1_valid = 0;
    std::uint8_t trainer_difficulty = 0;
    std::unique_ptr<veskcore::PolicyRecord> trainer_strategy;
    veskcore::RandomizerBlock randomizer;
    std::unique_ptr<veskcore::NuzlockeLayer> nuzlocke;
    std::unique_ptr<veskcore::DirectSaveRecord> direct_save;
};

namespace veskcore {

GBA& board(const VeskCore& handle);
bool hasClock(const VeskCore& handle);
bool flashBusy(const VeskCore& handle);
// The library's memory block that starts at `base`, or null when it is missing or shorter than `size`.
std::uint8_t* memoryBlock(const VeskCore& handle, std::uint32_t base, std::size_t size);

} // namespace veskcore
