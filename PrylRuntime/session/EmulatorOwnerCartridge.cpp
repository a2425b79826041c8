/*
 * Replaces and tears down the cartridge the owner holds. A load raises the generation, clears the
 * previous cartridge, then creates and configures a core before handing it the image, clock and
 * policies; the battery tracker starts last, from the result. A throw once the core exists goes
 * through destroyCartridge, so the owner ends up either loaded or empty.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "VeskCore/VeskTrainerIdentity.h"

#include <limits>
#include <utility>

namespace prylruntime {

namespace {

// Lets go of the reference to a cartridge image that a core held.
void releaseImage(void* held)
{
    // Deletes the heap-allocated shared_ptr, not the bytes: the image lives on while m_rom or
    // another holder still refers to it.
    delete static_cast<std::shared_ptr<const prylcore::CartridgeImage::Bytes>*>(held);
}

} // namespace

void EmulatorOwner::prepareToUnload()
{
    // The checks below judge the state this pause leaves behind, so it has to come first.
    pauseFinishingStartedSave(true);
    if (m_mailbox->hasPendingSave())
        throw EmulatorError(EmulatorError::Case::pendingSave);
    // With nothing loaded the tracker is empty and the core null, and neither test blocks.
    if ((m_batteryTracker && m_batteryTracker->writeInProgress())
        || (m_core && vesk_core_flash_busy(m_core.get())))
        throw EmulatorError(EmulatorError::Case::saveInProgress);
}

void EmulatorOwner::loadPreparedCartridge(prylcore::CartridgeImage rom, const std::optional<Bytes>& save,
    std::optional<CartridgeRTCState> rtc, std::optional<Bytes> randomizerSeed, bool ferryPreparation)
{
    if (m_generation == std::numeric_limits<std::uint64_t>::max())
        std::terminate(); // a generation never repeats
    // Raised even if the load then fails: after generation 4, a failed load leaves 5 with nothing
    // loaded, and policies or permits bound to 4 no longer match.
    m_generation += 1;
    destroyCartridge();
    m_core.reset(vesk_core_create());
    if (!m_core)
        throw EmulatorError::native("Could not create emulator");
    try {
        check(vesk_core_configure_trainer_difficulty(m_core.get(), ferryPreparation ? 0 : 1));
        if (randomizerSeed)
            check(
                vesk_core_configure_randomizer(m_core.get(), randomizerSeed->data(), randomizerSeed->size()));
        // An empty save (a clock-only one) is no save, whatever storage its vector still holds.
        const bool saveBytes = save && !save->empty();
        // The core reads the shared image in place and holds a reference to it until it lets go.
        auto* held = new std::shared_ptr<const Bytes>(rom.shared());
        check(vesk_core_load_shared(m_core.get(), rom.bytes().data(), rom.bytes().size(), rom.digest().data(),
            saveBytes ? save->data() : nullptr, saveBytes ? save->size() : 0, releaseImage, held));
        m_randomizerSeed = std::move(randomizerSeed);
        m_ferryPreparationOnly = ferryPreparation;
        if (m_randomizerSeed && !ferryPreparation)
            attachNuzlockeRules();
        if (rtc) {
            VeskRTCState record {};
            record.version = 1;
            record.offset_seconds = rtc->offsetSeconds();
            record.control = rtc->control();
            check(vesk_core_restore_rtc(m_core.get(), &record));
        }
        // Set before the policies go in, since installCartridgePolicies picks its row by this hash
        // and also reads the seed stored above.
        m_romSHA1 = rom.sha1();
        m_rom = rom.shared();
        if (!ferryPreparation)
            installCartridgePolicies();
        // Save activity is read after the clock restore and the policies, so anything they added
        // is already in the tracker's starting value.
        m_batteryTracker.emplace(m_romSHA1, save, rtc, vesk_core_save_activity(m_core.get()));
        m_loaded = true;
        m_lastRate = vesk_core_audio_rate(m_core.get());
    } catch (...) {
        destroyCartridge();
        throw;
    }
}

// Also runs with nothing loaded, as on a first load. The core goes last because retiring the
// reservation still calls into it. The generation and the shared dex record are left alone.
void EmulatorOwner::destroyCartridge()
{
    if (m_nativeFrameObservation) {
        m_nativeFrameObservation->retire(NativeFrameObservationReset::cartridgeChanged);
        m_nativeFrameObservation.reset();
    }
    retireInputReservation();
    m_migrationPolicy.reset();
    dropLeasedControls();
    if (m_gameSaveObservation) {
        m_gameSaveObservation->cancel();
        m_gameSaveObservation.reset();
    }
    m_gameSaveTracker.reset();
    m_memoryHistory.reset();
    m_loaded = false;
    m_batteryTracker.reset();
    m_lastFrameSequence.reset();
    // An empty image, not null, so m_rom can be dereferenced after a teardown.
    m_rom = std::make_shared<const Bytes>();
    m_romSHA1.clear();
    m_randomizerSeed.reset();
    m_lastRate = 0;
    m_ferryPreparationOnly = false;
    m_nuzlockeReady = false;
    m_nuzlockeWaiting = false;
    m_nuzlockeResumeAfterACK = false;
    m_extendedViewApplied = prylcore::ExtendedViewSides::off;
    m_extendedViewFailedRequest.reset();
    m_core.reset();
}

void EmulatorOwner::retireInputReservation()
{
    if (m_inputReservation) {
        m_inputReservation->cancel();
        m_inputReservation.reset();
        // The identity writer acts only during the holder's frames.
        if (m_core)
            vesk_core_cancel_trainer_identity(m_core.get());
    }
    m_resumeAfterReservation = false;
}

std::optional<CartridgeRTCState> EmulatorOwner::captureRTC()
{
    if (!vesk_core_has_rtc(m_core.get()))
        return std::nullopt;
    VeskRTCState record {};
    check(vesk_core_copy_rtc(m_core.get(), &record));
    // loadPreparedCartridge writes the same version 1, so a captured clock can be restored as it
    // is.
    if (record.version != 1)
        throw EmulatorError::native("Unsupported RTC state version");
    return CartridgeRTCState(record.offset_seconds, record.control);
}

void EmulatorOwner::retireAuthoritativeRestore()
{
    // The field is emptied before the cancel, so a repeated call finds no ticket and does nothing.
    if (auto ticket = std::exchange(m_authoritativeRestore, nullptr))
        ticket->cancel();
}

} // namespace prylruntime
