/*
 * Runs the owner's side of Nuzlocke play on a seeded cartridge: it takes events from the native
 * queue, lets the caller answer them, and saves, recovers or rewrites game state around them.
 * PrepareNuzlocke comes first, since the m_nuzlockeReady flag it sets is required by most later
 * steps. The event at the head of the queue is peeked, optionally captured in a checkpoint, and
 * then acknowledged, which may let play resume. Handlers compare generation, ROM or seed with the
 * loaded cartridge before they act, so data from another run is refused.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "PrylRuntime/session/SessionClock.hpp"
#include "PrylRuntime/session/nuzlocke/NativeNuzlockeRecoveryBridge.hpp"

#include "Platform/Digest.hpp"

namespace prylruntime {

namespace op = sessionoperation;
namespace bridge = NativeNuzlockeRecoveryBridge;
using prylcore::NuzlockeNativeEvent;

namespace {

constexpr sessionresult::Completed nuzlockeCompleted {};

// Many different preconditions end in this one error, so a caller cannot tell from
// nuzlockeNotReady which of them failed.
void requireNuzlocke(bool condition)
{
    if (!condition)
        throw EmulatorError(EmulatorError::Case::nuzlockeNotReady);
}

} // namespace

void EmulatorOwner::attachNuzlockeRules()
{
    check(vesk_core_nuzlocke_attach(m_core.get(), nuzlockeStatus().generation));
}

VeskNuzlockeStatus EmulatorOwner::nuzlockeStatus()
{
    VeskNuzlockeStatus status {};
    check(vesk_core_nuzlocke_status(m_core.get(), &status));
    return status;
}

// Answers without throwing: a missing cartridge or seed, a native error, a detached or failed
// layer and a queued event all give nullopt. A value means that there was nothing to fetch for
// that generation.
std::optional<std::uint64_t> EmulatorOwner::quietNuzlockeGeneration() const
{
    // What perform(PendingNuzlockeEvent) checks, and the state in which its peek finds no event.
    if (!m_loaded || !m_randomizerSeed || !m_core)
        return std::nullopt;
    VeskNuzlockeStatus status {};
    if (vesk_core_nuzlocke_status(m_core.get(), &status) != VESK_RESULT_OK || !status.attached
        || status.failed || status.queued_events != 0)
        return std::nullopt;
    return m_generation;
}

// Peeking leaves the event queued. With noEventIsAnswer false, an empty queue goes to check like
// any other native result, because the caller claims to hold an event that must still be there.
std::optional<NuzlockeNativeEvent> EmulatorOwner::waitingNuzlockeEvent(bool noEventIsAnswer)
{
    NuzlockeNativeEventRecord record {};
    VeskResult result = vesk_core_nuzlocke_peek(m_core.get(), record.data());
    if (result == VESK_RESULT_NO_FRAME && noEventIsAnswer)
        return std::nullopt;
    check(result);
    return bridge::event(record, m_generation, m_romSHA1);
}

SessionOperationResult EmulatorOwner::perform(op::PrepareNuzlocke& operation)
{
    requireLoaded();
    requireGeneration(operation.expectedGeneration);
    requireNuzlocke(m_randomizerSeed.has_value());
    requireNuzlocke(m_romSHA1 == operation.expectedROMID);
    // The dead records are restored into a paused game, so no frame runs between the queue test
    // below and the restore.
    requireNuzlocke(m_pacer.isPaused());
    auto status = nuzlockeStatus();
    if (!status.attached || status.failed || status.queued_events != 0)
        throw EmulatorError(EmulatorError::Case::nuzlockeEventPending);
    const auto& records = operation.deadRecords;
    // Both native functions take the same arguments; the flag tells which form the records have.
    auto restore
        = operation.identities ? vesk_core_nuzlocke_restore_dead_identities : vesk_core_nuzlocke_restore_dead;
    check(restore(m_core.get(), status.generation, records.data(), records.size()));
    // Set after the restore succeeded. Resume refuses a seeded cartridge until this flag is true,
    // so play cannot start without the dead records.
    m_nuzlockeReady = true;
    return nuzlockeCompleted;
}

SessionOperationResult EmulatorOwner::perform(op::PendingNuzlockeEvent& operation)
{
    requireLoaded();
    requireGeneration(operation.expectedGeneration);
    requireNuzlocke(m_randomizerSeed.has_value());
    return sessionresult::NuzlockeEvent { waitingNuzlockeEvent(true) };
}

SessionOperationResult EmulatorOwner::perform(op::AcknowledgeNuzlockeEvent& operation)
{
    const auto& event = operation.event;
    requireLoaded();
    requireGeneration(event.generation);
    requireNuzlocke(m_nuzlockeReady && event.rom == m_romSHA1);
    // The whole event must equal the head of the queue. An event that was already acknowledged, or
    // one further back, is refused before anything changes.
    if (waitingNuzlockeEvent(false) != event)
        throw EmulatorError::native("Nuzlocke event acknowledgement mismatch");
    const bool asksForCapture = event.kind == NuzlockeNativeEvent::Kind::wildStart;
    // An answer must be present for wildStart and absent for every other kind; a missing and a
    // surplus answer both throw.
    requireNuzlocke(operation.captureAllowed.has_value() == asksForCapture);
    // The permission is sent before the acknowledgement, so if it is refused the event is still
    // queued.
    if (asksForCapture)
        check(vesk_core_nuzlocke_capture_permission(
            m_core.get(), event.nativeGeneration, event.battleSerial, *operation.captureAllowed ? 1 : 0));
    check(vesk_core_nuzlocke_ack(m_core.get(), event.nativeGeneration, event.sequence));
    auto status = nuzlockeStatus();
    // A halted layer keeps the game stopped: the event is consumed, but nothing runs again.
    requireNuzlocke(!status.failed);
    // With three events queued, the first two acknowledgements return here and the game stays
    // held; the third empties the queue and goes on.
    if (status.queued_events != 0)
        return nuzlockeCompleted;
    m_nuzlockeWaiting = false;
    // Play restarts if a resume was remembered during the wait and no input reservation holds the
    // game. The remembered wish is cleared in either case.
    if (m_nuzlockeResumeAfterACK && !m_inputReservation)
        m_pacer.resume(systemUptime());
    m_nuzlockeResumeAfterACK = false;
    return nuzlockeCompleted;
}

SessionOperationResult EmulatorOwner::perform(op::CaptureNuzlockeCheckpoint& operation)
{
    const auto& event = operation.event;
    requireNuzlocke(m_loaded && m_nuzlockeReady);
    requireNuzlocke(event.generation == m_generation && event.rom == m_romSHA1);
    // The checkpoint belongs to the event at the head, which stays queued for a later
    // acknowledgement.
    if (waitingNuzlockeEvent(false) != event)
        throw EmulatorError(EmulatorError::Case::nuzlockeEventPending);
    return bridge::capture(m_core.get(), event);
}

SessionOperationResult EmulatorOwner::perform(op::RetireNuzlockeRecoveredOwner& operation)
{
    const auto& checkpoint = operation.checkpoint;
    const auto& recovered = operation.recovered;
    requireNuzlocke(m_loaded && m_generation == operation.expectedGeneration);
    requireNuzlocke(m_randomizerSeed == checkpoint.seed && checkpoint.rom == m_romSHA1);
    requireNuzlocke(m_pacer.isPaused() || m_nuzlockeWaiting);
    recovered.validate();
    bool parsesBack = false;
    // A parse failure becomes false, so the caller gets the same nuzlockeNotReady as for data that
    // parses to something else.
    try {
        parsesBack = bridge::parse(checkpoint.data) == checkpoint;
    } catch (const prylcore::NuzlockeNativeEventError&) {
    }
    requireNuzlocke(parsesBack);
    requireNuzlocke(recovered.nativeGeneration == checkpoint.nativeGeneration
        && recovered.eventSequence == checkpoint.eventSequence
        && recovered.battleSerial == checkpoint.battleSerial);
    // A checkpoint counter of 7 requires a recovered counter of 8. Adding in 64 bits keeps a
    // narrower counter at its maximum from wrapping to 0 and matching.
    requireNuzlocke(std::uint64_t { recovered.saveCounter } == std::uint64_t { checkpoint.saveCounter } + 1);
    // A terminal checkpoint needs a terminal recovery, but a recovery may be terminal when its
    // checkpoint was not.
    requireNuzlocke(!checkpoint.terminal || recovered.terminal);
    requireNuzlocke(platform::sha256Hex(recovered.image) == operation.acceptedDigest);
    // Every test comes before this point, so a refused request leaves the cartridge loaded.
    suspend();
    destroyCartridge();
    return nuzlockeCompleted;
}

// Seed and ROM identify the run. The generation is left out, so a checkpoint taken under another
// generation of the same run is accepted.
void EmulatorOwner::requireCheckpointOfThisRun(const prylcore::NuzlockeNativeCheckpoint& checkpoint) const
{
    requireNuzlocke(m_loaded && m_randomizerSeed == checkpoint.seed && checkpoint.rom == m_romSHA1);
}

SessionOperationResult EmulatorOwner::perform(op::RecoverNuzlockeCheckpoint& operation)
{
    requireCheckpointOfThisRun(operation.checkpoint);
    // The rebuild runs the game's own save routines.
    const GameCodeRun running(*m_mailbox);
    return bridge::recover(m_core.get(), operation.checkpoint, operation.deadIdentityBytes);
}

SessionOperationResult EmulatorOwner::perform(op::ProjectNuzlockeHeldSave& operation)
{
    requireCheckpointOfThisRun(operation.checkpoint);
    requireNuzlocke(m_nuzlockeReady);
    const GameCodeRun running(*m_mailbox);
    return bridge::projectHeld(m_core.get(), operation.checkpoint, operation.deadIdentityBytes);
}

// The battery tracker starts again from the accepted image, so the game's next save is judged against it.
SessionOperationResult EmulatorOwner::perform(op::ApplyNuzlockeRecoveryBaseline& operation)
{
    const auto& event = operation.event;
    const auto& checkpoint = operation.checkpoint;
    const auto& recovered = operation.recovered;
    requireNuzlocke(m_loaded && event.generation == m_generation);
    requireNuzlocke(m_randomizerSeed && *m_randomizerSeed == checkpoint.seed);
    requireNuzlocke(event.rom == m_romSHA1);
    // No save may be under way at any stage, be it in the mailbox, the trackers or the flash chip;
    // replacing the baseline then would mix two saves.
    requireNuzlocke(!m_mailbox->hasPendingSave());
    requireNuzlocke(!(m_gameSaveTracker && m_gameSaveTracker->writeInProgress()));
    requireNuzlocke(!(m_batteryTracker && m_batteryTracker->writeInProgress()));
    requireNuzlocke(!vesk_core_flash_busy(m_core.get()));
    if (waitingNuzlockeEvent(false) != event)
        throw EmulatorError(EmulatorError::Case::nuzlockeEventPending);
    bridge::applyBaseline(m_core.get(), event, checkpoint, recovered, operation.acceptedDigest);
    const auto rtc = captureRTC();
    // Built as a local first, so if construction throws, the old tracker is still in place.
    BatterySaveTracker baseline(m_romSHA1, recovered.image, rtc, vesk_core_save_activity(m_core.get()));
    m_batteryTracker.emplace(std::move(baseline));
    if (m_gameSaveTracker)
        m_gameSaveTracker->reset();
    // History and frame observations from before the new baseline no longer describe this memory.
    m_memoryHistory.invalidate();
    if (m_nativeFrameObservation)
        m_nativeFrameObservation->reset(NativeFrameObservationReset::memoryMutation);
    return nuzlockeCompleted;
}

SessionOperationResult EmulatorOwner::perform(op::CaptureNuzlockeStorage& operation)
{
    requireCurrent(operation.reservation);
    requireNuzlocke(m_nuzlockeReady);
    return operation.reservation->whileActive([this] {
        auto status = nuzlockeStatus();
        // The party count starts at 0 and is filled in by the snapshot, together with the two
        // presized buffers.
        NuzlockeNativeStorage storage { m_generation, status.generation, m_romSHA1,
            Bytes(NuzlockeNativeStorage::partyBytes), 0, Bytes(NuzlockeNativeStorage::boxesBytes) };
        check(vesk_core_nuzlocke_storage_snapshot(m_core.get(), status.generation, storage.party.data(),
            storage.party.size(), &storage.partyCount, storage.boxes.data(), storage.boxes.size()));
        return SessionOperationResult(std::move(storage));
    });
}

SessionOperationResult EmulatorOwner::perform(op::ApplyNuzlockeQuarantine& operation)
{
    const auto& before = operation.before;
    requireCurrent(operation.reservation);
    requireNuzlocke(m_nuzlockeReady && before.generation == m_generation && before.rom == m_romSHA1);
    operation.reservation->whileActive([&] {
        // The earlier contents travel with the new ones, along with the native generation they
        // were read under.
        check(vesk_core_nuzlocke_apply_quarantine(m_core.get(), before.nativeGeneration, before.party.data(),
            before.partyCount, operation.partyAfter.data(), operation.partyCountAfter, before.party.size(),
            before.boxes.data(), operation.boxesAfter.data(), before.boxes.size()));
        // Called after the native write succeeded and still inside the reservation's scope.
        memoryChanged();
    });
    return nuzlockeCompleted;
}

SessionOperationResult EmulatorOwner::perform(op::SetPendingNuzlockeCatches& operation)
{
    requireLoaded();
    requireGeneration(operation.expectedGeneration);
    requireNuzlocke(m_nuzlockeReady);
    auto status = nuzlockeStatus();
    check(vesk_core_nuzlocke_set_pending_catches(
        m_core.get(), status.generation, operation.catches.data(), operation.catches.size()));
    return nuzlockeCompleted;
}

} // namespace prylruntime
