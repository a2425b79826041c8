/*
 * Creates, loads, resets and destroys the emulator core behind a handle, and takes the settings
 * that may change only while nothing is loaded. A load hands the ROM and save to the core, applies
 * the configured changes and ends in a reset, which rebuilds the state of the run. If a step fails
 * once the core has the ROM, the load is unwound so that the handle can load again. The callbacks
 * registered at creation write into this same handle, so they are detached before it is freed.
 */
#include "VeskCore/ExtendedViewBridge.hpp"
#include "VeskCore/OcclusionRenderer.h"
#include "VeskCore/internal/CartridgeClock.hpp"
#include "VeskCore/internal/DirectSave.hpp"
#include "VeskCore/internal/FrameLoop.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/internal/SaveFile.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

VeskCore::VeskCore() = default;
VeskCore::~VeskCore() = default;

namespace veskcore {

namespace {

constexpr std::uint64_t minimumCartridgeSize = 192;
constexpr std::uint64_t maximumRomSize = 32 * 1024 * 1024;
// A save has to match one of these lengths exactly. A missing save has size 0 and is dealt with in
// load(), not through this list.
constexpr std::array<std::uint64_t, 5> saveSizes { 512, 8192, 32768, 65536, 131072 };
constexpr std::uint64_t flash1MSize = 131072;

void discardLogMessage(mLogger*, int, mLogLevel, const char*, va_list)
{
}

// The library prints every message to standard output unless a logger is set; its default logger
// is process-wide, so every core (also a direct-save worker's) goes quiet at once.
void silenceLibraryLog()
{
    // The library keeps a pointer to the logger, so it needs static storage; call_once lets
    // several threads create cores at the same time.
    static mLogger quiet { discardLogMessage, nullptr };
    static std::once_flag once;
    std::call_once(once, [] { mLogSetDefaultLogger(&quiet); });
}

void save_updated(void* context)
{
    ++static_cast<VeskCore*>(context)->save_notifications;
}

void core_crashed(void* context)
{
    auto& handle = *static_cast<VeskCore*>(context);
    handle.crashed = 1;
    if (handle.core) {
        regional_detach(handle);
        lc_warp_detach(handle);
        redux_warp_retire(handle);
        end_trainer_identity(handle);
    }
}

// Samples are read at the rate the game plays them; samples of an old rate are never read at a new one.
void useAudioRate(VeskCore& handle, unsigned rate)
{
    mCore* core = handle.core;
    for (int channel = 0; channel < 2; ++channel) {
        blip_t* buffer = core->getAudioChannel(core, channel);
        // Both channels get the same pair of rates, since they are two halves of one stereo
        // stream.
        blip_set_rates(buffer, core->frequency(core), rate);
        blip_clear(buffer);
    }
    handle.audio_rate = rate;
}

void audio_rate_changed(mAVStream* stream, unsigned rate)
{
    // The library passes back only the stream pointer. The cast finds the owner because the stream
    // is the first member of StreamLink, so it has to stay first.
    useAudioRate(*reinterpret_cast<StreamLink*>(stream)->stream_owner, rate);
}

bool isSaveSize(std::uint64_t size)
{
    return std::ranges::find(saveSizes, size) != saveSizes.end();
}

// Clearing `loaded` is what lets the configure calls and a new load through again.
void clearLoadTimeState(VeskCore& handle)
{
    handle.rom_sha1_valid = 0;
    handle.save_given = 0;
    handle.loaded = 0;
    handle.rom_size = 0;
    handle.randomizer.clearOutcome();
}

// Undoes a load whose ROM and save are already in the core.
void abandonLoad(VeskCore& handle)
{
    // The core reads the image without owning it, so it has to let go of the ROM before the holder
    // frees the bytes.
    handle.core->unloadROM(handle.core);
    handle.rom_holder.reset();
    handle.rom = nullptr;
    handle.save_size = 0;
    clearLoadTimeState(handle);
}

// Clock values that have to survive a core reset; `present` is false when no game is loaded or the
// cartridge has no clock.
struct ClockSetting {
    bool present = false;
    std::int64_t offset = 0;
    std::uint8_t control = 0;
};

ClockSetting readClock(const VeskCore& handle)
{
    if (!hasClock(handle)) {
        return {};
    }
    const GBARTC& rtc = board(handle).memory.hw.rtc;
    return { true, static_cast<std::int64_t>(rtc.offset), static_cast<std::uint8_t>(rtc.control) };
}

// Stores the current save and clock values as the point of comparison. It runs last among the
// clock steps of a reset, so a restored clock does not look like a change.
void takeSaveWatchBaselines(VeskCore& handle)
{
    const GBASavedata& savedata = board(handle).memory.savedata;
    handle.last_dirt_age = savedata.dirtAge;
    handle.last_dirty = static_cast<std::uint32_t>(savedata.dirty);
    const ClockSetting clock = readClock(handle);
    handle.last_rtc_present = clock.present;
    handle.last_rtc_offset = clock.offset;
    handle.last_rtc_control = clock.control;
}

void clearForLoad(VeskCore& handle)
{
    clear_battle_controls(handle);
    clear_direct_save(handle);
    clear_policies(handle);
}

// The image the core is to read: the caller's own while `shared` keeps it alive and the core can read it in
// place, otherwise a padded copy; none when memory ran out.
std::shared_ptr<const std::uint8_t> romToRead(
    const uint8_t* rom, uint64_t rom_size, std::shared_ptr<const std::uint8_t> shared)
{
    // When a copy is made instead, `shared` ends with this call, so the caller's release runs as
    // soon as the bytes are copied and not when the game is unloaded.
    if (shared && readableInPlace(rom_size)) {
        return shared;
    }
    try {
        // Only the padding past the image is zeroed: the image itself is copied over at once.
        const std::size_t allocation = romAllocationSize(rom_size);
        std::shared_ptr<std::uint8_t[]> copy(new std::uint8_t[allocation]);
        std::memcpy(copy.get(), rom, rom_size);
        std::memset(copy.get() + rom_size, 0, allocation - rom_size);
        const std::uint8_t* bytes = copy.get();
        // This constructor shares ownership with `copy` but points at const bytes, so the array is
        // still deleted as an array when the last holder goes.
        return std::shared_ptr<const std::uint8_t>(std::move(copy), bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

GBA& board(const VeskCore& handle)
{
    return *static_cast<GBA*>(handle.core->board);
}

bool hasClock(const VeskCore& handle)
{
    // `loaded` is tested first, so the device bits are read only while a cartridge is in the core.
    return handle.loaded && (board(handle).memory.hw.devices & HW_RTC);
}

bool flashBusy(const VeskCore& handle)
{
    if (!handle.loaded) {
        return false;
    }
    const GBA& gba = board(handle);
    // The library keeps this event scheduled while a save write is settling, so a pending event
    // means the chip is still busy.
    return mTimingIsScheduled(&gba.timing, &gba.memory.savedata.dust);
}

// Gives null unless the block at `base` holds at least `size` bytes, so a caller may index
// anything below `size` without a further check.
std::uint8_t* memoryBlock(const VeskCore& handle, std::uint32_t base, std::size_t size)
{
    std::size_t available = 0;
    auto* block = static_cast<std::uint8_t*>(mCoreGetMemoryBlock(handle.core, base, &available));
    return block && available >= size ? block : nullptr;
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskCore* vesk_core_create(void)
{
    silenceLibraryLog();
    auto* handle = new (std::nothrow) VeskCore();
    if (!handle) {
        return nullptr;
    }
    mCore* core = GBACoreCreate();
    if (!core) {
        delete handle;
        return nullptr;
    }
    if (!core->init(core)) {
        // deinit expects a core whose init succeeded, so after a failure the bare allocation is
        // freed instead.
        std::free(core);
        delete handle;
        return nullptr;
    }
    handle->core = core;
    mCoreInitConfig(core, nullptr);
    // These defaults start the game without a BIOS image and at full volume (256 is a gain of 1).
    // They have to be set before mCoreLoadForeignConfig, which makes the core read them.
    mCoreConfigSetDefaultIntValue(&core->config, "useBios", 0);
    mCoreConfigSetDefaultIntValue(&core->config, "skipBios", 1);
    mCoreConfigSetDefaultIntValue(&core->config, "volume", 256);
    mCoreLoadForeignConfig(core, &core->config);
    core->setVideoBuffer(core, handle->video.data(), VESK_SCREEN_WIDTH);
    core->setAudioBufferSize(core, audioBufferSamples);
    // The stream is attached at the first reset: this library version divides by the audio sample
    // interval when a stream with a rate callback is attached, and that interval is 0 until a reset.
    handle->stream.stream_owner = handle;
    handle->stream.stream.audioRateChanged = audio_rate_changed;
    handle->callbacks.context = handle;
    handle->callbacks.videoFrameEnded = frame_ended_callback;
    handle->callbacks.coreCrashed = core_crashed;
    handle->callbacks.savedataUpdated = save_updated;
    core->addCoreCallbacks(core, &handle->callbacks);
    return handle;
}

void vesk_core_destroy(VeskCore** pointer)
{
    // The caller's pointer is nulled at the end, so a second call with the same variable returns
    // here.
    if (!pointer || !*pointer) {
        return;
    }
    VeskCore& handle = **pointer;
    // These take the handle while its core still exists, so they have to run before deinit.
    nuzlocke_free(handle);
    trainer_switch_free(handle);
    clear_admin_cheats(handle);
    clear_battle_controls(handle);
    clear_direct_save(handle);
    clear_policies(handle);
    mCore* core = handle.core;
    // The stream and the callbacks point into the handle; detaching them first keeps the teardown
    // from calling back into it.
    core->setAVStream(core, nullptr);
    core->clearCoreCallbacks(core);
    // The configuration is a member of the core, which deinit frees, so it has to be released
    // first.
    mCoreConfigDeinit(&core->config);
    core->deinit(core);
    handle.core = nullptr;
    destroyExtendedView(handle);
    // Dropped only after deinit, because the core may read the image in place until then. For a
    // shared image this can be what triggers the caller's release.
    handle.rom_holder.reset();
    delete *pointer;
    *pointer = nullptr;
}

namespace {

// `shared`, when given, holds the caller's image for as long as the core may read it.
VeskResult load(VeskCore* handle, const uint8_t* rom, uint64_t rom_size, const uint8_t* rom_sha1,
    const uint8_t* save, uint64_t save_size, std::shared_ptr<const std::uint8_t> shared = nullptr)
{
    // This comes before the argument checks, so even a refused load drops battle controls, direct
    // save and policies.
    if (handle) {
        clearForLoad(*handle);
    }
    if (!handle || !rom || rom_size < minimumCartridgeSize || rom_size > maximumRomSize) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // No save is the pair null and 0. A pointer with size 0, a null pointer with size 512, or a
    // length such as 1000 is refused.
    if (save_size == 0 ? save != nullptr : (!save || !isSaveSize(save_size))) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (handle->loaded) {
        return VESK_RESULT_INVALID_STATE;
    }
    trainer_switch_free(*handle);

    mCore* core = handle->core;
    std::shared_ptr<const std::uint8_t> romHolder = romToRead(rom, rom_size, std::move(shared));
    if (!romHolder) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    // This file is a view of the holder's bytes, not a copy, so the holder has to outlive it.
    VFile* romFile = VFileFromConstMemory(romHolder.get(), rom_size);
    if (!romFile) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    if (!core->isROM(romFile)) {
        romFile->close(romFile);
        return VESK_RESULT_LOAD_FAILED;
    }
    VFile* saveFile = openSaveFile({ save, static_cast<std::size_t>(save_size) });
    if (!saveFile) {
        romFile->close(romFile);
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    // Each file belongs to this function until the core accepts it. After loadROM succeeds the ROM
    // file is the core's and goes with unloadROM, which is why the loadSave failure below closes
    // only the save file.
    if (!core->loadROM(core, romFile)) {
        romFile->close(romFile);
        saveFile->close(saveFile);
        return VESK_RESULT_LOAD_FAILED;
    }
    if (!core->loadSave(core, saveFile)) {
        saveFile->close(saveFile);
        core->unloadROM(core);
        return VESK_RESULT_LOAD_FAILED;
    }

    // The raw pointer is read before the move, which leaves romHolder empty.
    handle->rom = romHolder.get();
    handle->rom_holder = std::move(romHolder);
    handle->rom_size = rom_size;
    if (rom_sha1) {
        std::copy_n(rom_sha1, handle->rom_sha1.size(), handle->rom_sha1.begin());
        handle->rom_sha1_valid = 1;
    }
    handle->save_size = save_size;
    // Set before the steps below, because vesk_core_reset refuses a handle that is not loaded.
    handle->loaded = 1;
    handle->save_given = save_size != 0;

    // The chain stops at the first failure, and abandonLoad then removes the ROM and save
    // together, so no half-changed game stays loaded.
    if (!apply_kanto_encounter_policy(*handle) || !apply_randomizer(*handle)
        || !apply_trainer_difficulty(*handle)) {
        abandonLoad(*handle);
        return VESK_RESULT_LOAD_FAILED;
    }
    const VeskResult reset = vesk_core_reset(handle);
    if (reset != VESK_RESULT_OK) {
        trainer_switch_free(*handle);
        abandonLoad(*handle);
    }
    return reset;
}

} // namespace

VeskResult vesk_core_load(
    VeskCore* handle, const uint8_t* rom, uint64_t rom_size, const uint8_t* save, uint64_t save_size)
{
    // With no shared owner the image is copied, so the caller may free `rom` as soon as this
    // returns. No SHA-1 is recorded on this path.
    return load(handle, rom, rom_size, nullptr, save, save_size);
}

VeskResult vesk_core_load_shared(VeskCore* handle, const uint8_t* rom, uint64_t rom_size,
    const uint8_t* rom_sha1, const uint8_t* save, uint64_t save_size, void (*release)(void* context),
    void* context)
{
    if (!release) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::shared_ptr<const std::uint8_t> shared;
    try {
        // From here on `release` runs exactly once, whatever the outcome: on a refused load, after
        // a copy has been made, or when the last holder of the image lets go. A null `rom` also
        // triggers it, since a shared_ptr calls its custom deleter for null too.
        shared.reset(rom, [release, context](const std::uint8_t*) { release(context); });
    } catch (const std::bad_alloc&) {
        // The failed reset has called `release` already.
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    return load(handle, rom, rom_size, rom_sha1, save, save_size, std::move(shared));
}

VeskResult vesk_core_reset(VeskCore* handle)
{
    if (!handle || !handle->loaded) {
        return VESK_RESULT_INVALID_STATE;
    }
    // Tested before anything is cleared, so a refusal leaves the current run untouched.
    if (handle->nuzlocke && handle->nuzlocke->waits()) {
        return VESK_RESULT_INVALID_STATE;
    }
    nuzlocke_free(*handle);
    trainer_switch_free(*handle);
    clear_admin_cheats(*handle);
    clear_battle_controls(*handle);
    clear_direct_save(*handle);
    clear_policies(*handle);
    handle->policies.trainerIdentity = {};
    handle->policies.regional = {};
    handle->policies.lcWarp = {};
    handle->policies.reduxWarp = {};

    mCore* core = handle->core;
    handle->held_keys = 0;
    handle->script_count = 0;
    handle->script_index = 0;
    handle->script_frames_left = 0;
    core->setKeys(core, 0);

    // The packet is wiped but its generation counts on: 7 before the reset becomes 8, so a reader
    // can tell the packets of the two runs apart.
    const std::uint64_t generation = handle->packet.generation + 1;
    std::memset(&handle->packet, 0, sizeof handle->packet);
    handle->packet.generation = generation;
    handle->frame_available = 0;
    handle->crashed = 0;
    handle->frame_run = 0;
    extendedViewOnReset(*handle);

    // Read before the core reset, which sets the cartridge hardware up anew; the values are put
    // back below once the clock exists again.
    const ClockSetting clock = readClock(*handle);
    core->reset(core);
    if (!handle->stream_attached) {
        core->setAVStream(core, &handle->stream.stream);
        handle->stream_attached = true;
    }
    GBA& gba = board(*handle);
    // Needed after every reset, because the library deinitialises the renderer during it and the
    // recorder goes with it.
    GBAVideoSoftwareRendererSetOcclusion(gba.video.renderer, true);
    // A game the library does not know gets 64 KiB flash on its first command, whatever was loaded.
    if (handle->save_size == flash1MSize && gba.memory.savedata.type == SAVEDATA_AUTODETECT) {
        // A save type the library has already settled on is kept; only an undecided one is forced.
        GBASavedataForceType(&gba.memory.savedata, SAVEDATA_FLASH1M);
    }
    // Has to precede the restore below, so that a clock added here gets its former offset and
    // control back as well.
    if (addsCartridgeClock(handle->rom_sha1) && !(gba.memory.hw.devices & HW_RTC)) {
        GBAHardwareInitRTC(&gba.memory.hw);
    }
    if (clock.present && hasClock(*handle)) {
        gba.memory.hw.rtc.offset = static_cast<time_t>(clock.offset);
        gba.memory.hw.rtc.control = clock.control;
    }
    takeSaveWatchBaselines(*handle);
    // The sample interval is counted in CPU cycles and is valid only after the reset: 16777216 Hz
    // with an interval of 512 gives 32768 samples per second.
    useAudioRate(*handle, static_cast<unsigned>(GBA_ARM7TDMI_FREQUENCY / gba.audio.sampleInterval));

    if (handle->trainer_difficulty == 1) {
        // During a load, a failure here travels back to load(), which then undoes the whole load.
        return trainer_switch_profiles(*handle);
    }
    return VESK_RESULT_OK;
}

const char* vesk_result_string(VeskResult result)
{
    switch (result) {
    case VESK_RESULT_OK:
        return "OK";
    case VESK_RESULT_INVALID_ARGUMENT:
        return "Invalid argument";
    case VESK_RESULT_INVALID_STATE:
        return "Invalid state";
    case VESK_RESULT_OUT_OF_MEMORY:
        return "Out of memory";
    case VESK_RESULT_LOAD_FAILED:
        return "Load failed";
    case VESK_RESULT_NO_FRAME:
        return "No frame available";
    case VESK_RESULT_BUFFER_TOO_SMALL:
        return "Buffer too small";
    case VESK_RESULT_CRASHED:
        return "Emulator stopped unexpectedly";
    // Callers from C can pass any integer, so unknown values get a text too. The strings are
    // literals and must not be freed.
    default:
        return "Unknown error";
    }
}

VeskResult vesk_core_configure_trainer_difficulty(VeskCore* handle, uint8_t enabled)
{
    if (!handle) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // load() applies this setting to the cartridge, so it cannot change while a game is loaded.
    if (handle->loaded) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (enabled > 1) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    handle->trainer_difficulty = enabled;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_configure_randomizer(VeskCore* handle, const uint8_t* seed, uint64_t count)
{
    if (!handle) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (handle->loaded) {
        return VESK_RESULT_INVALID_STATE;
    }
    // A seed has to have exactly the stored length; a null seed goes with a count of 0.
    if (seed ? count != handle->randomizer.seed.size() : count != 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Everything is replaced by defaults first, so a null seed removes an earlier one along with
    // its results.
    handle->randomizer = {};
    if (seed) {
        std::copy_n(seed, handle->randomizer.seed.size(), handle->randomizer.seed.begin());
    }
    return VESK_RESULT_OK;
}

} // extern "C"
