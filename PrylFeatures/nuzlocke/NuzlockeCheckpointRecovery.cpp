/*
 * Completes a pending checkpoint in a fixed order: its rule event goes into the session, the store
 * marks it recorded, and only then is the rebuilt save compared with the run's state.
 * recordPending does the first two steps, and project adds the event that shownBy derives and
 * flushes. shownBy changes nothing itself, so a refusal there records no event for the save.
 */
#include "PrylFeatures/nuzlocke/NuzlockeCheckpointRecovery.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

namespace prylfeatures {

QCoro::Task<NuzlockeRecoveryStore::Record> NuzlockeCheckpointRecovery::recordPending(
    NuzlockeSessionCoordinator& session, NuzlockeRecoveryStore& store)
{
    // A copy, so it stays valid while the coroutine is suspended.
    const std::optional<NuzlockeRecoveryStore::Record> pending = store.current();
    requireRecovery(pending.has_value(), NuzlockeRecoveryError::Case::unavailable);
    // Recording under another binding would put the event into the wrong run.
    requireRecovery(session.binding() == pending->binding, NuzlockeRecoveryError::Case::unavailable);
    if (!pending->rulesRecorded) {
        if (pending->rulesEvent) {
            // This must finish before the record is marked. If it throws, the mark is never set
            // and the next attempt uses the same sequence again.
            co_await session.recordRecovered(
                pending->event.rom, pending->saveRevision, *pending->rulesEvent, pending->rulesSequence);
        }
        // Also reached when the checkpoint has no rule event, so that it counts as done.
        store.markRulesRecorded(pending->checkpointSHA256, pending->rulesSequence);
    }
    // Read again because the copy above predates the mark.
    co_return recorded(store);
}

QCoro::Task<> NuzlockeCheckpointRecovery::project(prylcore::NuzlockeNativeRecoveredSave save,
    NuzlockeSessionCoordinator& session, NuzlockeRecoveryStore& store)
{
    const NuzlockeRecoveryStore::Record record = co_await recordPending(session, store);
    // The state is read after the recovered event was recorded, since that event may have changed
    // it.
    if (const std::optional<NuzlockeEvent> shown = shownBy(save, record, session.currentState()))
        co_await session.record(record.event.rom, record.saveRevision, *shown);
    // Runs even when the save shows nothing, so the recovered rule event is still sent.
    co_await session.flush();
}

NuzlockeRecoveryStore::Record NuzlockeCheckpointRecovery::recorded(const NuzlockeRecoveryStore& store)
{
    std::optional<NuzlockeRecoveryStore::Record> record = store.current();
    requireRecovery(record.has_value(), NuzlockeRecoveryError::Case::unavailable);
    return std::move(*record);
}

std::optional<NuzlockeEvent> NuzlockeCheckpointRecovery::shownBy(
    const prylcore::NuzlockeNativeRecoveredSave& save, const NuzlockeRecoveryStore::Record& record,
    const NuzlockeRunState& state)
{
    using Refusal = NuzlockeRecoveryError::Case;
    save.validate();
    // The rebuilt save is the one that followed the checkpoint's save, counted in 32 bits.
    const std::uint32_t nextCounter = record.checkpoint.saveCounter + 1u;
    // The counter wraps: a checkpoint at 0xFFFFFFFF expects a save with counter 0.
    requireRecovery(save.nativeGeneration == record.event.nativeGeneration
            && save.eventSequence == record.event.sequence && save.battleSerial == record.event.battleSerial
            && save.saveCounter == nextCounter,
        Refusal::conflict);

    // Checked before the active encounter, so a pending capture decides when both are set.
    if (const std::optional<NuzlockeCaptureIntent>& capture = state.pendingCapture) {
        // Also guards the dereference of deliveryLocation below.
        requireRecovery(save.captureDelivered && save.deliveryLocation, Refusal::conflict);
        // The save must have started from the very Pokémon the capture intent names.
        requireRecovery(save.originalPokemon == capture->source, Refusal::conflict);
        const NuzlockeCaptureDestination destination
            = NuzlockeCaptureDestination::make(*save.deliveryLocation);
        // A box keeps the record without its party-only tail.
        const std::size_t kept = destination.kind == "party" ? NuzlockeCaptureFinalized::partyRecordBytes
                                                             : NuzlockeCaptureFinalized::boxRecordBytes;
        std::vector<std::uint8_t> delivered(
            save.deliveredPokemon.begin(), save.deliveredPokemon.begin() + kept);
        return NuzlockeEvent { NuzlockeEvent::CaptureFinalized { NuzlockeCaptureFinalized::make(
            capture->encounter, capture->checkpointSHA256, std::move(delivered), destination) } };
    }
    if (const std::optional<NuzlockeEncounter>& active = state.active) {
        // A capture without a pending capture intent cannot be explained.
        requireRecovery(!save.captureDelivered, Refusal::conflict);
        return NuzlockeEvent { NuzlockeEvent::EncounterEnd { active->id, NuzlockeOutcome::interrupted } };
    }
    // With neither a capture nor an encounter open, the save has nothing to report.
    return std::nullopt;
}

} // namespace prylfeatures
