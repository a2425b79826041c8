/*
 * Reads memory and save data out of the core, watches for finished saves and pauses the emulator
 * without cutting off a started write. The capture methods join raw bytes with the generation, ROM
 * and frame they belong to. Two separate trackers follow a requested game save and battery writes,
 * and a captured battery save goes to the mailbox. Pausing may run further frames before it
 * suspends, so a snapshot taken before a pause can be out of date after it.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "VeskCore/VeskSaveCandidate.h"

namespace prylruntime {

namespace {

constexpr std::uint32_t ewramAddress = 0x02000000;
constexpr std::uint32_t iwramAddress = 0x03000000;
// 128 KiB. This is all the room copySaveMemory offers the core, so a larger save format would need
// it raised.
constexpr std::size_t largestSaveSize = 131'072;

} // namespace

Bytes EmulatorOwner::readMemory(std::uint32_t address, std::size_t byteCount)
{
    Bytes bytes(byteCount);
    check(vesk_core_read_memory(m_core.get(), address, bytes.data(), byteCount));
    return bytes;
}

prylcore::MemorySnapshot EmulatorOwner::readRAM()
{
    Bytes ewram = m_buffers->take(VESK_EWRAM_SIZE);
    check(vesk_core_read_memory(m_core.get(), ewramAddress, ewram.data(), ewram.size()));
    Bytes iwram = m_buffers->take(VESK_IWRAM_SIZE);
    check(vesk_core_read_memory(m_core.get(), iwramAddress, iwram.data(), iwram.size()));
    return prylcore::MemorySnapshot(std::move(ewram), std::move(iwram), m_rom, {}, m_buffers);
}

// The sequence returned here is what a later expected frame sequence is compared with, so no frame
// may run between reading the memory and reading the sequence.
ReservedEmulatorSnapshot EmulatorOwner::captureReservedMemory()
{
    if (!m_lastFrameSequence)
        throw EmulatorError(EmulatorError::Case::noFrame);
    prylcore::MemorySnapshot memory = readRAM();
    return { m_generation, m_romSHA1, *m_lastFrameSequence, m_frame.emulatorFrame, std::move(memory) };
}

// The result code is returned rather than thrown because the callers differ: captureSave turns a
// failure into an error, while observeBatterySave gives up for this frame.
EmulatorOwner::SaveMemory EmulatorOwner::copySaveMemory()
{
    // Copied out of a buffer kept for the purpose: the save is read every frame while one is awaited, and
    // a fresh buffer would be cleared first for nothing.
    m_saveScratch.resize(largestSaveSize);
    std::uint64_t length = 0;
    const VeskResult result
        = vesk_core_copy_save_candidate(m_core.get(), m_saveScratch.data(), m_saveScratch.size(), &length);
    if (result != VESK_RESULT_OK)
        return { result, {} };
    return { result, Bytes(m_saveScratch.begin(), m_saveScratch.begin() + std::ptrdiff_t(length)) };
}

RawSaveCandidate EmulatorOwner::captureSave(std::uint64_t expectedGeneration)
{
    requireLoaded();
    requireGeneration(expectedGeneration);
    if (!m_lastFrameSequence)
        throw EmulatorError(EmulatorError::Case::noFrame);
    prylcore::MemorySnapshot memory = readRAM();
    auto [result, bytes] = copySaveMemory();
    check(result);
    if (!BatterySaveImage::supportedByteCounts().contains(bytes.size()))
        throw EmulatorError::native("Unsupported save size: " + std::to_string(bytes.size()));
    return { m_romSHA1, m_generation, *m_lastFrameSequence, std::move(memory), std::move(bytes),
        vesk_core_save_notifications(m_core.get()), vesk_core_flash_busy(m_core.get()),
        directSaveEvidence() };
}

// Gives nothing when the status cannot be read, when its request number is 0 or when the phase is
// unknown, so callers handle one kind of absence.
std::optional<DirectSaveEvidence> EmulatorOwner::directSaveEvidence()
{
    VeskDirectSaveStatus status {};
    if (vesk_core_direct_save_status(m_core.get(), &status) != VESK_RESULT_OK || status.request == 0)
        return std::nullopt;
    auto phase = DirectSaveEvidence::phaseFromRawValue(status.phase);
    if (!phase)
        return std::nullopt;
    bool inFlight
        = *phase == DirectSaveEvidence::Phase::armed || *phase == DirectSaveEvidence::Phase::running;
    // Stays 0 while a save is armed or running, or when no change frame is recorded. Otherwise a
    // change at frame 480 gives 20 at frame 500.
    std::uint64_t framesSinceFinish
        = inFlight || status.changed_frame == 0 ? 0 : status.frame - status.changed_frame;
    return DirectSaveEvidence { status.request, *phase, status.baseline_counter, status.counter,
        status.attempt_status, framesSinceFinish, status.background != 0, status.refusal };
}

void EmulatorOwner::observeSaveCompletion()
{
    observeGameSave();
    observeBatterySave();
}

void EmulatorOwner::observeGameSave()
{
    if (!m_gameSaveObservation || !m_gameSaveTracker)
        return;
    bool keep = false;
    try {
        keep = m_gameSaveObservation->observe([this]() -> std::optional<CompletedGameSave> {
            auto evidence = directSaveEvidence();
            auto read8 = [this](std::uint32_t address) { return readMemory(address, 1)[0]; };
            auto read32 = [this](std::uint32_t address) {
                auto bytes = readMemory(address, 4);
                // Little-endian: the bytes 78 56 34 12 give 0x12345678.
                return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
                    | std::uint32_t(bytes[3]) << 24;
            };
            // This check needs only a few small reads, while captureSave copies the whole RAM and
            // the save, so the full capture is made only on frames that call for it.
            if (!FireRedSaveTracker::needsObservation(
                    m_gameSaveObservation->romID(), evidence, read8, read32)) {
                m_gameSaveTracker->reset();
                return std::nullopt;
            }
            return m_gameSaveTracker->observe(captureSave(m_gameSaveObservation->generation()));
        });
    } catch (...) {
        // A failing observation ends silently: its holder sees it inactive.
    }
    // After an exception keep is still false, so a failure and a normal end are cleaned up alike.
    // The caller of beginGameSaveObservation holds the same observation and sees the cancel.
    if (!keep) {
        m_gameSaveObservation->cancel();
        m_gameSaveObservation.reset();
        m_gameSaveTracker.reset();
    }
}

void EmulatorOwner::observeBatterySave()
{
    if (!m_batteryTracker || !m_lastFrameSequence)
        return;
    // The tracker is told about each frame that gets here; the clock and the save are copied only
    // when it answers true.
    if (!m_batteryTracker->observe(
            *m_lastFrameSequence, vesk_core_save_activity(m_core.get()), vesk_core_flash_busy(m_core.get())))
        return;
    auto rtc = captureRTC();
    auto [result, bytes] = copySaveMemory();
    if (result != VESK_RESULT_OK)
        return;
    if (!BatterySaveImage::supportedByteCounts().contains(bytes.size()) && !(bytes.empty() && rtc))
        return; // the tracker stays ready and retries on the next frame
    if (auto save = m_batteryTracker->capture(std::move(bytes), rtc, m_generation, *m_lastFrameSequence))
        m_mailbox->retainBatterySave(std::move(*save));
}

// The order matters. Input ends and the keys are released first, so the drain frames run without
// held buttons. A drain error is kept until the emulator is suspended and then rethrown, so a
// failed drain still leaves it paused.
void EmulatorOwner::pauseFinishingStartedSave(bool settlingBackgroundSave)
{
    m_nuzlockeResumeAfterACK = false;
    retireInputReservation();
    if (m_core)
        vesk_core_release_keys(m_core.get());
    std::exception_ptr drainError;
    if (m_loaded) {
        try {
            bool settledDone = false;
            if (settlingBackgroundSave) {
                auto evidence = directSaveEvidence();
                if (evidence && evidence->writingInBackground()) {
                    check(vesk_core_direct_save_settle(m_core.get()));
                    evidence = directSaveEvidence();
                    settledDone = evidence && evidence->phase == DirectSaveEvidence::Phase::done;
                    m_mailbox->setDirectSave(evidence);
                }
            }
            bool drain = (m_batteryTracker && m_batteryTracker->writeInProgress()) || settledDone;
            // The write is checked after a frame, not before it, so a save that was just settled
            // gets one frame even if the tracker reports no write yet. The loop also ends when a
            // save is pending in the mailbox or the frame limit is reached.
            for (std::uint64_t frame = 0; drain && frame < BatterySaveTracker::maximumDrainFrames; ++frame) {
                if (m_mailbox->hasPendingSave())
                    break;
                if (m_mailbox->isStopping())
                    throw EmulatorError(EmulatorError::Case::stopped);
                captureFrame(NativeFrameProgression::saveDrain);
                if (!m_batteryTracker || !m_batteryTracker->writeInProgress())
                    break;
            }
        } catch (...) {
            drainError = std::current_exception();
        }
    }
    suspend();
    if (m_nativeFrameObservation)
        m_nativeFrameObservation->reset(NativeFrameObservationReset::paused);
    if (drainError)
        std::rethrow_exception(drainError);
}

} // namespace prylruntime
