/*
 * Dispatches session operations and carries out the general ones: loading, play control, saves,
 * battery restore, input reservations and RAM writes. Every operation enters through the visitor,
 * which first settles what an open battery restore allows, and then reaches its own overload. The
 * overloads run their guards before they change anything, since suspending or destroying the
 * cartridge cannot be taken back. A reservation suspends play and gives one holder control of
 * input until it is released or cancelled. Code that alters memory also discards the history,
 * overlays and observations derived from it.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylRuntime/session/SessionClock.hpp"

namespace prylruntime {

namespace op = sessionoperation;

namespace {

constexpr sessionresult::Completed completed {};

// These operations end an open restore and then run normally, so a user can still load, unload or
// pause while a restore is unfinished.
template <typename Operation> constexpr bool retiresOpenRestore()
{
    return std::is_same_v<Operation,
               op::Load> || std::is_same_v<Operation, op::LoadFerryPreparation> || std::is_same_v<Operation, op::Unload> || std::is_same_v<Operation, op::Pause> || std::is_same_v<Operation, op::ReleaseKeys>;
}

// These run while a restore stays open. An operation listed in neither template is refused, which
// is also what a newly added one gets by default.
template <typename Operation> constexpr bool proceedsBesideOpenRestore()
{
    return std::is_same_v<Operation,
               op::FinishAuthoritativeRestore> || std::is_same_v<Operation, op::AbortAuthoritativeRestore> || std::is_same_v<Operation, op::SetSharedDex>;
}

} // namespace

SessionOperationResult EmulatorOwner::perform(SessionOperation& operation)
{
    return std::visit(
        [this](auto& concrete) -> SessionOperationResult {
            using Operation = std::decay_t<decltype(concrete)>;
            // The restore test happens at run time, but the branch for each operation type is
            // chosen at compile time. Pause, for example, retires the restore and proceeds, while
            // Keys throws inProgress.
            if (m_authoritativeRestore) {
                if constexpr (retiresOpenRestore<Operation>())
                    retireAuthoritativeRestore();
                else if constexpr (!proceedsBesideOpenRestore<Operation>())
                    throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::inProgress);
            }
            return perform(concrete);
        },
        operation);
}

// Guards.

void EmulatorOwner::requireLoaded() const
{
    if (!m_loaded)
        throw EmulatorError(EmulatorError::Case::notLoaded);
}

// The generation tells one load from another, so a request prepared for an earlier cartridge fails
// here even if the ROM is the same.
void EmulatorOwner::requireGeneration(std::uint64_t expected) const
{
    if (expected != m_generation)
        throw EmulatorError::generationMismatch(expected, m_generation);
}

// Throws a RAMTransactionError wherever it is used, including for save observations and input
// reservations.
void EmulatorOwner::requireROM(const std::string& expected) const
{
    if (expected != m_romSHA1)
        throw RAMTransactionError(RAMTransactionError::Case::cartridgeMismatch);
}

void EmulatorOwner::requireNoReservation() const
{
    if (m_inputReservation)
        throw InputReservationError(InputReservationError::Case::alreadyReserved);
}

// A paused game is reported with the same notLoaded case as an absent cartridge.
void EmulatorOwner::requireRunning() const
{
    if (m_pacer.isPaused())
        throw EmulatorError(EmulatorError::Case::notLoaded);
}

void EmulatorOwner::requireNotFerry() const
{
    if (m_ferryPreparationOnly)
        throw EmulatorError(EmulatorError::Case::nuzlockeNotReady);
}

void EmulatorOwner::requireNoPendingSave() const
{
    if (m_mailbox->hasPendingSave())
        throw EmulatorError(EmulatorError::Case::pendingSave);
}

// The pending save is tested first, so pendingSave wins when a write is in progress too. Reads the
// flash state from the core, so callers establish that a cartridge is loaded beforehand.
void EmulatorOwner::requireQuietSave() const
{
    requireNoPendingSave();
    if ((m_batteryTracker && m_batteryTracker->writeInProgress()) || vesk_core_flash_busy(m_core.get()))
        throw EmulatorError(EmulatorError::Case::saveInProgress);
}

// The pointer itself is compared, so another reservation with equal generation and ROM does not
// pass. A null reservation is refused even when none is held.
void EmulatorOwner::requireCurrent(const Reservation& reservation) const
{
    if (!m_loaded || !reservation || reservation != m_inputReservation
        || reservation->generation() != m_generation || reservation->romID() != m_romSHA1)
        throw InputReservationError(InputReservationError::Case::notCurrent);
}

// Anything derived from the old memory contents is dropped together; leaving one out would let
// stale data be shown or compared with new data.
void EmulatorOwner::memoryChanged()
{
    if (m_nativeFrameObservation)
        m_nativeFrameObservation->reset(NativeFrameObservationReset::memoryMutation);
    m_memoryHistory.invalidate();
    m_mailbox->invalidatePresentationOverlays();
}

// Cartridge lifecycle.

SessionOperationResult EmulatorOwner::perform(op::Load& operation)
{
    prepareToUnload();
    // The ROM and seed are moved out of the operation, so the same operation object cannot be
    // performed again.
    loadPreparedCartridge(
        std::move(operation.rom), operation.save, operation.rtc, std::move(operation.randomizerSeed), false);
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::LoadFerryPreparation& operation)
{
    prepareToUnload();
    loadPreparedCartridge(
        std::move(operation.rom), operation.save, std::nullopt, std::move(operation.randomizerSeed), true);
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::AdvanceFerryBootFrame& operation)
{
    // Allowed until a first frame sequence is recorded, and with the pacer still paused. After
    // that this operation refuses, so it cannot be used to play on.
    if (!m_ferryPreparationOnly || !m_loaded || !m_pacer.isPaused() || m_inputReservation
        || operation.expectedGeneration != m_generation || operation.expectedROMID != m_romSHA1
        || m_lastFrameSequence || m_mailbox->hasPendingSave())
        throw EmulatorError(EmulatorError::Case::nuzlockeNotReady);
    // Keys are released first so that the boot frame runs without input.
    vesk_core_release_keys(m_core.get());
    captureFrame(NativeFrameProgression::reserved);
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::Unload&)
{
    prepareToUnload();
    destroyCartridge();
    m_sharedDexRecord.reset();
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::CartridgeIdentity&)
{
    requireLoaded();
    return EmulatorCartridgeIdentity { m_generation, m_romSHA1, m_lastFrameSequence };
}

// Play control.

SessionOperationResult EmulatorOwner::perform(op::Resume&)
{
    requireNotFerry();
    requireNoReservation();
    requireLoaded();
    // A seeded cartridge may not run before PrepareNuzlocke has restored its dead records.
    if (m_randomizerSeed && !m_nuzlockeReady)
        throw EmulatorError(EmulatorError::Case::nuzlockeNotReady);
    // While an event waits, the request is just remembered; AcknowledgeNuzlockeEvent acts on it
    // once the queue is empty. Resuming a game that already runs changes nothing, and in
    // particular does not clear the mailbox.
    if (m_nuzlockeWaiting) {
        m_nuzlockeResumeAfterACK = true;
    } else if (m_pacer.isPaused()) {
        m_mailbox->clear();
        m_pacer.resume(systemUptime());
    }
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::Pause&)
{
    pauseFinishingStartedSave(false);
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::Keys& operation)
{
    requireNotFerry();
    requireNoReservation();
    if (m_nuzlockeWaiting)
        throw EmulatorError(EmulatorError::Case::nuzlockeEventPending);
    requireLoaded();
    requireRunning();
    requireNoPendingSave();
    check(vesk_core_set_keys(m_core.get(), operation.rawKeys));
    return completed;
}

// Works without a cartridge and does not refuse a held reservation but retires it, so input can be
// let go in any state.
SessionOperationResult EmulatorOwner::perform(op::ReleaseKeys&)
{
    if (m_nativeFrameObservation)
        m_nativeFrameObservation->reset(NativeFrameObservationReset::paused);
    retireInputReservation();
    if (m_core)
        vesk_core_release_keys(m_core.get());
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::Execute& operation)
{
    requireNotFerry();
    requireNoReservation();
    requireLoaded();
    requireRunning();
    requireNoPendingSave();
    if (auto* script = std::get_if<prylcore::KeyScript>(&operation.command)) {
        const auto& steps = script->steps();
        std::vector<VeskKeyStep> native;
        for (const auto& step : steps) {
            // A step may last 1 to 600 frames: 600 passes and 601 throws. The test comes before
            // the cast, so the 16-bit count below cannot lose digits.
            if (step.frameCount() < 1 || step.frameCount() > 600)
                throw EmulatorError(EmulatorError::Case::scriptOutsideNativeBounds);
            native.push_back({ step.keys().rawValue, static_cast<std::uint16_t>(step.frameCount()) });
        }
        // Empty scripts are refused, and exactly VESK_KEY_SCRIPT_MAX_STEPS steps are still
        // accepted. The native call comes after all steps were tested, so a bad last step means
        // that none is played.
        if (native.empty() || native.size() > VESK_KEY_SCRIPT_MAX_STEPS)
            throw EmulatorError(EmulatorError::Case::scriptOutsideNativeBounds);
        check(vesk_core_key_script(m_core.get(), native.data(), native.size()));
    } else {
        const auto& write = std::get<prylcore::RAMWrite>(operation.command);
        // Invalidated before the write, so stale data is gone even if the native call fails.
        memoryChanged();
        check(vesk_core_write_memory(
            m_core.get(), write.address(), write.bytes().data(), write.bytes().size()));
    }
    return completed;
}

// Saves.

SessionOperationResult EmulatorOwner::perform(op::CaptureSaveCandidate& operation)
{
    return captureSave(operation.expectedGeneration);
}

SessionOperationResult EmulatorOwner::perform(op::CaptureRTCState& operation)
{
    requireLoaded();
    requireGeneration(operation.expectedGeneration);
    return sessionresult::RTCState { captureRTC() };
}

SessionOperationResult EmulatorOwner::perform(op::AcknowledgeCompletedSave& operation)
{
    requireGeneration(operation.expectedGeneration);
    m_mailbox->acknowledgeCompletedSave(operation.digest, operation.expectedGeneration);
    // Refreshes a running pacer with the current time. A paused one is left alone, so
    // acknowledging a save does not start play.
    if (!m_pacer.isPaused())
        m_pacer.resume(systemUptime());
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::AcknowledgeBatterySave& operation)
{
    requireGeneration(operation.expectedGeneration);
    auto save = m_mailbox->acknowledgeBatterySave(operation.digest, operation.expectedGeneration);
    // The tracker receives the save that the mailbox returned for this digest, not one supplied by
    // the caller.
    if (m_batteryTracker)
        m_batteryTracker->acknowledge(save);
    if (!m_pacer.isPaused())
        m_pacer.resume(systemUptime());
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::ObserveGameSave& operation)
{
    auto& observation = operation.observation;
    requireLoaded();
    requireGeneration(observation->generation());
    requireROM(observation->romID());
    if (!GameSaveProfile::matching(m_romSHA1))
        throw SaveError(SaveError::Case::unsupportedROM);
    // An empty probe: it delivers no save and serves to find out whether the observation still
    // accepts calls. It runs before the old observation is cancelled, so a dead replacement does
    // not cost the caller the working one.
    if (!observation->observe([] { return std::optional<CompletedGameSave>(); }))
        throw RAMTransactionError(RAMTransactionError::Case::permitRevoked);
    if (m_gameSaveObservation)
        m_gameSaveObservation->cancel();
    m_gameSaveObservation = observation;
    // A fresh tracker, so nothing half seen for the previous observer is reported to the new one.
    m_gameSaveTracker.emplace();
    return completed;
}

SessionOperationResult EmulatorOwner::perform(op::CartridgeSaveBoundary& operation)
{
    requireLoaded();
    requireGeneration(operation.expectedGeneration);
    requireROM(operation.expectedROMID);
    // Reports the save state and leaves the judgement to the caller; a busy flash or a pending
    // save is part of the answer here, not an error.
    return CartridgeSaveBoundary { m_generation, m_romSHA1, m_lastFrameSequence, m_pacer.isPaused(),
        m_inputReservation != nullptr, m_batteryTracker && m_batteryTracker->writeInProgress(),
        vesk_core_flash_busy(m_core.get()), m_mailbox->hasPendingSave() };
}

SessionOperationResult EmulatorOwner::perform(op::ObserveNativeFrames& operation)
{
    auto& observation = operation.observation;
    requireLoaded();
    requireGeneration(observation->generation());
    requireROM(observation->romID());
    if (!observation->isActive())
        throw NativeFrameObservationError(NativeFrameObservationError::Case::cancelled);
    // The old observation is told that it was replaced, and this happens after the new one proved
    // active.
    if (m_nativeFrameObservation)
        m_nativeFrameObservation->retire(NativeFrameObservationReset::replaced);
    m_nativeFrameObservation = observation;
    return completed;
}

// Authoritative battery restore.

SessionOperationResult EmulatorOwner::perform(op::BeginAuthoritativeRestore& operation)
{
    const auto& replacement = *operation.replacement;
    auto& permit = *operation.permit;
    requireNotFerry();
    requireLoaded();
    requireGeneration(permit.expectedGeneration());
    requireROM(replacement.context().romSHA1());
    // The permit must cover this replacement; its generation and the replacement's ROM were
    // matched with the cartridge just above.
    permit.validateReplacement(replacement);
    requireNoReservation();
    requireQuietSave();
    return permit.whileValid([&] {
        // The ticket copies what the reload needs, including the ROM and seed, so it must be built
        // before destroyCartridge. If building it throws, the game is still loaded.
        auto ticket = std::make_shared<AuthoritativeRestoreTicket>(
            replacement, operation.permit, *m_rom, operation.previousDigest, m_randomizerSeed);
        suspend();
        destroyCartridge();
        m_authoritativeRestore = ticket;
        return SessionOperationResult(ticket);
    });
}

SessionOperationResult EmulatorOwner::perform(op::FinishAuthoritativeRestore& operation)
{
    auto ticket = operation.ticket;
    // Begin left the owner without a cartridge; if one has been loaded since, finishing would
    // overwrite it.
    if (ticket != m_authoritativeRestore || m_loaded)
        throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::notCurrent);
    try {
        auto receipt = ticket->whileActive([&] {
            auto& permit = ticket->permit();
            requireGeneration(permit.expectedGeneration());
            const auto& image = operation.loaded.image;
            const auto& replacement = ticket->replacement();
            // The image read back must be byte for byte the approved replacement and belong to the
            // same ROM, or nothing is loaded.
            if (image.romSHA1() != replacement.context().romSHA1()
                || image.bytes() != replacement.image().bytes)
                throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::contextMismatch);
            loadPreparedCartridge(ticket->rom(), image.bytes(), image.rtc(), ticket->randomizerSeed(), false);
            // m_generation is read after the load, so the receipt names the generation under which
            // the restored cartridge runs.
            return AuthoritativeRestoreReceipt { replacement.context(), permit.recovery(), m_generation,
                image.digest() };
        });
        retireAuthoritativeRestore();
        return receipt;
    } catch (...) {
        // A failed finish closes the restore as well: the ticket is spent, and a new attempt
        // starts with BeginAuthoritativeRestore.
        retireAuthoritativeRestore();
        throw;
    }
}

SessionOperationResult EmulatorOwner::perform(op::AbortAuthoritativeRestore& operation)
{
    // An old or null ticket is ignored and still reported as completed, so aborting twice does no
    // harm.
    if (operation.ticket && operation.ticket == m_authoritativeRestore)
        retireAuthoritativeRestore();
    return completed;
}

// Input reservations.

SessionOperationResult EmulatorOwner::perform(op::ReserveInput& operation)
{
    requireNoReservation();
    requireLoaded();
    requireGeneration(operation.expectedGeneration);
    requireROM(operation.expectedROMID);
    // AdvanceReservedInput compares its batch with the last frame sequence, so a reservation needs
    // a frame to start from.
    if (!m_lastFrameSequence)
        throw EmulatorError(EmulatorError::Case::noFrame);
    requireQuietSave();
    auto reservation = std::make_shared<EmulatorInputReservation>(m_generation, m_romSHA1);
    // Read before suspend, which stops the pacer. The reservation is stored afterwards because
    // suspending cancels whichever reservation is held.
    bool wasRunning = !m_pacer.isPaused();
    suspend();
    m_inputReservation = reservation;
    m_resumeAfterReservation = wasRunning;
    return reservation;
}

SessionOperationResult EmulatorOwner::perform(op::CaptureReservedMemory& operation)
{
    requireCurrent(operation.reservation);
    return operation.reservation->whileActive([this] { return captureReservedMemory(); });
}

SessionOperationResult EmulatorOwner::perform(op::AdvanceReservedInput& operation)
{
    auto reservation = operation.reservation;
    const auto& batch = operation.batch;
    requireCurrent(reservation);
    // Releases the keys on each way out, exceptions included. It is created after requireCurrent,
    // so a stale caller does not touch the keys.
    struct ReleaseKeysOnExit {
        VeskCore* core;
        ~ReleaseKeysOnExit() { vesk_core_release_keys(core); }
    } releaseKeys { m_core.get() };

    // The frame number and all expected bytes are checked in one scope before the first key is
    // set. A batch planned against other memory therefore plays no frame at all.
    reservation->whileActive([&] {
        if (m_lastFrameSequence != batch.expectedFrameSequence())
            throw InputReservationError::staleBoundary(
                batch.expectedFrameSequence(), m_lastFrameSequence.value_or(0));
        for (const auto& expectation : batch.expectations()) {
            if (readMemory(expectation.address(), expectation.bytes().size()) != expectation.bytes())
                throw RAMTransactionError::preimageMismatch(expectation.address());
        }
    });
    // Each frame gets its own reservation scope, so a cancellation can take effect between frames.
    // Steps of 2 and 3 frames make 5 passes, with the stop request and pending save tested before
    // each one.
    for (const auto& step : batch.script().steps()) {
        for (std::uint32_t frame = 0; frame < step.frameCount(); ++frame) {
            if (m_mailbox->isStopping())
                throw EmulatorError(EmulatorError::Case::stopped);
            requireNoPendingSave();
            try {
                reservation->whileActive([&] {
                    check(vesk_core_set_keys(m_core.get(), step.keys().rawValue));
                    captureFrame(NativeFrameProgression::reserved);
                });
            } catch (const EmulatorError& error) {
                // Outside the reservation's scope: suspending cancels the reservation, which waits for it.
                suspend();
                m_mailbox->fail(error);
                throw;
            }
        }
    }
    return reservation->whileActive([this] { return captureReservedMemory(); });
}

SessionOperationResult EmulatorOwner::perform(op::ReleaseInputReservation& operation)
{
    requireCurrent(operation.reservation);
    // Copied first, so the decision does not depend on what retiring the reservation does to the
    // member.
    bool resume = m_resumeAfterReservation;
    if (m_nativeFrameObservation)
        m_nativeFrameObservation->reset(NativeFrameObservationReset::reservationReleased);
    retireInputReservation();
    vesk_core_release_keys(m_core.get());
    m_memoryHistory.invalidate();
    m_epoch += 1;
    m_mailbox->clear();
    if (resume)
        m_pacer.resume(systemUptime());
    return completed;
}

// Guarded RAM transactions.

SessionOperationResult EmulatorOwner::perform(op::RAMTransaction& operation)
{
    const auto& transaction = operation.transaction;
    const auto& reservation = operation.reservation;
    // The token must match the state: the holder passes its own reservation, and without a
    // reservation none may be passed.
    if (m_inputReservation && reservation != m_inputReservation)
        throw InputReservationError(InputReservationError::Case::alreadyReserved);
    if (!m_inputReservation && reservation)
        throw InputReservationError(InputReservationError::Case::notCurrent);
    requireLoaded();
    requireGeneration(transaction.expectedGeneration());
    requireROM(transaction.expectedROMID());
    requireQuietSave();
    // Observations are reset before the attempt, even if the transaction then fails or changes
    // nothing.
    if (m_nativeFrameObservation)
        m_nativeFrameObservation->reset(NativeFrameObservationReset::memoryMutation);

    auto read
        = [this](std::uint32_t address, std::size_t byteCount) { return readMemory(address, byteCount); };
    auto write = [this](std::uint32_t address, const Bytes& bytes) {
        check(vesk_core_write_memory(m_core.get(), address, bytes.data(), bytes.size()));
    };
    // The permit's scope lies inside the reservation's when there is one, so both must hold while
    // the spans are written.
    auto apply = [&] {
        return operation.permit->whileValid(
            [&] { return RAMTransactionExecutor::apply(transaction, read, write); });
    };
    int changedSpans = 0;
    try {
        changedSpans = reservation ? reservation->whileActive(apply) : apply();
    } catch (const RAMTransactionError& error) {
        // Other transaction errors are passed on with the cartridge kept. When the rollback could
        // not be verified, memory may be neither the old nor the new state, so the cartridge is
        // destroyed and the failure posted to the mailbox too.
        if (error.errorCase() != RAMTransactionError::Case::rollbackUnverified)
            throw;
        suspend();
        destroyCartridge();
        m_mailbox->fail(
            EmulatorError::native("RAM transaction could not be restored; reload the last saved game."));
        throw;
    }
    // With no span changed, the memory history and overlays still match and are kept.
    if (changedSpans > 0) {
        m_memoryHistory.invalidate();
        m_mailbox->invalidatePresentationOverlays();
    }
    return RAMTransactionReceipt { transaction.id(), m_generation, m_romSHA1, changedSpans };
}

} // namespace prylruntime
