/*
 * Carries native game events into the rules journal and returns the decision for the game. The
 * track answers a repeated event at once; otherwise `process` either replays the recovery record
 * kept for that event or translates the event and journals it. Both paths record the rule first
 * and mark the recovery record afterwards, so an event interrupted in between can be resumed
 * through `replay`.
 */
#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

namespace prylfeatures {

using prylcore::NuzlockeNativeCheckpoint;
using prylcore::NuzlockeNativeEvent;

// The coordinator and the recovery store are borrowed and must outlive the driver. The store may
// be null, but then `journal` accepts only the end of an encounter.
NuzlockeNativeJournalDriver::NuzlockeNativeJournalDriver(NuzlockeSessionCoordinator& coordinator,
    NuzlockeSpeciesRules species, std::uint64_t generation, std::string ownerToken,
    NuzlockeRecoveryStore* recovery)
    : m_coordinator(coordinator)
    , m_recovery(recovery)
    , m_track(NuzlockeDriverTrack::Rules::native, std::move(species), generation, std::move(ownerToken))
{
}

QCoro::Task<> NuzlockeNativeJournalDriver::prepareColdOwner(std::int64_t saveRevision)
{
    return m_track.prepareColdOwner(m_coordinator, saveRevision, true);
}

QCoro::Task<NuzlockeNativeDecision> NuzlockeNativeJournalDriver::process(NuzlockeNativeEvent event,
    std::int64_t saveRevision, std::optional<NuzlockeNativeCheckpoint> checkpoint,
    std::optional<std::string> authorization)
{
    if (std::optional<NuzlockeNativeDecision> repeated = m_track.admit(event, authorization))
        co_return *repeated;
    // The guard lives in the coroutine's frame, so it spans the suspensions below and is released
    // on an exception too.
    const NuzlockeDriverTrack::Busy busy(m_track);
    NuzlockeBinding binding = m_coordinator.binding();
    std::optional<NuzlockeEvent> rule;
    if (std::optional<NuzlockeRecoveryRecord> record = recordOf(event))
        rule = co_await replay(std::move(*record), event, std::move(binding), saveRevision, checkpoint);
    else
        rule = co_await journal(event, std::move(binding), saveRevision, checkpoint, authorization);
    // The state is read again here because recording the rule may have changed it.
    co_return m_track.finish(event, rule, m_coordinator.currentState());
}

// Matches a record by owner, generation and sequence only; `replay` compares the content. With a
// record for generation 3, sequence 7, event 7 of that generation is replayed while event 8 takes
// the journal path.
std::optional<NuzlockeRecoveryRecord> NuzlockeNativeJournalDriver::recordOf(
    const NuzlockeNativeEvent& event) const
{
    if (!m_recovery)
        return std::nullopt;
    std::optional<NuzlockeRecoveryRecord> record = m_recovery->current();
    if (!record || record->ownerToken != m_track.ownerToken()
        || record->event.nativeGeneration != event.nativeGeneration
        || record->event.sequence != event.sequence)
        return std::nullopt;
    return record;
}

QCoro::Task<std::optional<NuzlockeEvent>> NuzlockeNativeJournalDriver::replay(NuzlockeRecoveryRecord record,
    NuzlockeNativeEvent event, NuzlockeBinding binding, std::int64_t saveRevision,
    std::optional<NuzlockeNativeCheckpoint> checkpoint)
{
    // The same identity with different content is a conflict, not a new event. A missing
    // checkpoint is accepted, since the record holds its own.
    requireRecovery(record.event == event && record.binding == binding && record.saveRevision == saveRevision
            && (!checkpoint || record.checkpoint == *checkpoint),
        NuzlockeRecoveryError::Case::conflict);
    // The rule goes in under the sequence stored with it, not a fresh one, so a second attempt
    // aims at the same place. A record without a rule is only marked.
    if (record.rulesEvent) {
        co_await m_coordinator.recordOrReplay(
            event.rom, saveRevision, *record.rulesEvent, record.rulesSequence);
    }
    m_recovery->markRulesRecorded(record.checkpointSHA256, record.rulesSequence);
    if (isAuthorizedStart(record.rulesEvent))
        co_await m_coordinator.flush();
    co_return record.rulesEvent;
}

QCoro::Task<std::optional<NuzlockeEvent>> NuzlockeNativeJournalDriver::journal(NuzlockeNativeEvent event,
    NuzlockeBinding binding, std::int64_t saveRevision, std::optional<NuzlockeNativeCheckpoint> checkpoint,
    std::optional<std::string> authorization)
{
    const NuzlockeRunState state = m_coordinator.currentState();
    // The end of an encounter is the one kind that may come without a checkpoint; in that case no
    // recovery record is prepared for it.
    if (event.kind != NuzlockeNativeEvent::Kind::encounterEnd)
        requireRecovery(checkpoint && m_recovery, NuzlockeRecoveryError::Case::unavailable);
    if (checkpoint)
        checkpoint->validate(event);
    std::optional<NuzlockeEvent> rule
        = m_track.translate(event, state, binding, checkpoint ? &*checkpoint : nullptr, authorization);
    // An event without a rule does not advance the run: at state sequence 41 its record stores 41.
    const std::int64_t rulesSequence = rule ? nextRulesSequence(state) : state.sequence;

    // The checkpoint is stored before the journal is touched, so a crash in between replays the same rule.
    std::optional<NuzlockeRecoveryRecord> record;
    if (checkpoint && m_recovery) {
        record = m_recovery->prepare(
            binding, m_track.ownerToken(), event, *checkpoint, saveRevision, rulesSequence, rule);
    }
    if (rule)
        co_await m_coordinator.recordOrReplay(event.rom, saveRevision, *rule, rulesSequence);
    if (record)
        m_recovery->markRulesRecorded(record->checkpointSHA256, rulesSequence);
    // The answer to an authorized start waits for this flush. If it throws, the rule has already
    // been recorded.
    if (isAuthorizedStart(rule))
        co_await m_coordinator.flush();
    co_return rule;
}

} // namespace prylfeatures
