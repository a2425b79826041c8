/*
 * Keeps the rule events of a run on disk until the service has acknowledged them. The image holds
 * the state at the last acknowledgement, the events pending after it and the state they lead to;
 * replaying the pending events on the first state must always give the second. Opening either
 * checks a stored image or starts a new one. Later changes are made on a copy, which commit writes
 * to the file before it becomes the image in memory. If that write fails, the journal is marked
 * faulted and refuses further use.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJournal.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"

#include <algorithm>
#include <limits>
#include <span>

namespace prylfeatures {
namespace {

using Case = NuzlockeError::Case;

// The directory, once the binding and the sequence allow touching it.
const std::filesystem::path& checkedDirectory(
    const std::filesystem::path& directory, const NuzlockeBinding& binding, std::int64_t serverSequence)
{
    // Runs while m_file is being initialised, so a bad binding or a negative sequence throws
    // before the file object exists.
    binding.validate();
    requireNuzlocke(serverSequence >= 0, Case::invalidBinding);
    return directory;
}

// A stored event made again, so that it passes the checks of a new one.
NuzlockeJournalEvent remade(const NuzlockeJournalEvent& stored)
{
    return NuzlockeJournalEvent::make(
        stored.operation, stored.sequence, stored.rom, stored.saveRevision, stored.event);
}

// The run state a service snapshot gives a journal that starts from it.
NuzlockeRunState cleanState(
    const NuzlockeServerSnapshot& snapshot, const NuzlockeBinding& binding, std::int64_t serverSequence)
{
    snapshot.validate();
    // Only a settled snapshot will do: with an encounter open or events not yet reconciled, the
    // new journal would start from a state that can still change.
    requireNuzlocke(snapshot.sequence == serverSequence && snapshot.reconciledSequence == serverSequence
            && snapshot.session == binding.session && !snapshot.activeEncounter && !snapshot.pendingCleanup,
        Case::sequenceConflict);
    return NuzlockeRunState::fromServer(snapshot);
}

// True when every element of inner is also in outer: {1, 4, 6} covers {1, 6}, and an empty inner
// set is always covered. std::includes needs both ranges sorted, which ordered sets are.
template <typename Set> bool covers(const Set& outer, const Set& inner)
{
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

// `state` after the events, each at its own sequence.
NuzlockeRunState replayed(NuzlockeRunState state, std::span<const NuzlockeJournalEvent> events)
{
    for (const NuzlockeJournalEvent& event : events)
        state.apply(event.event, event.sequence);
    return state;
}

// The image's own rules, which every operation keeps; reading a file checks them all.
void checkStored(const NuzlockeJournalImage& image, const NuzlockeBinding& given)
{
    // Only profile and version have to match the given binding. A different session is let through
    // here, because reopen has its own path for it.
    requireNuzlocke(image.schema == 1 && image.binding.profile == given.profile
            && image.binding.version == given.version && image.acknowledged >= 0
            && image.acknowledged == image.acknowledgedState.sequence
            && image.pending.size() <= NuzlockeJournal::pendingLimit,
        Case::journalCorrupt);
    image.binding.validate();
    if (image.acknowledgedEvent) {
        const NuzlockeJournalEvent event = remade(*image.acknowledgedEvent);
        // The operation name follows from the binding and the sequence, so a stored event whose
        // name and number disagree is refused.
        requireNuzlocke(event.sequence == image.acknowledged && image.acknowledgedOperation == event.operation
                && image.binding.operation(image.acknowledged) == event.operation,
            Case::journalCorrupt);
    }
    // The pending events must lead from the acknowledged state to the stored one.
    NuzlockeRunState replay = image.acknowledgedState;
    std::set<std::string, std::less<>> operations;
    for (const NuzlockeJournalEvent& stored : image.pending) {
        const NuzlockeJournalEvent event = remade(stored);
        // insert reports false for a name already in the set, so the same operation cannot be
        // pending twice.
        requireNuzlocke(operations.insert(event.operation).second, Case::journalCorrupt);
        requireNuzlocke(image.binding.operation(event.sequence) == event.operation, Case::journalCorrupt);
        replay.apply(event.event, event.sequence);
    }
    requireNuzlocke(replay == image.state, Case::journalCorrupt);
}

} // namespace

NuzlockeJournal::NuzlockeJournal(const std::filesystem::path& directory, const NuzlockeBinding& binding,
    std::int64_t serverSequence, const std::optional<NuzlockeServerSnapshot>& restoredSnapshot,
    pryltradestorage::JournalFault fault)
    : m_file(checkedDirectory(directory, binding, serverSequence))
    , m_fault(std::move(fault))
    , m_given(binding)
{
    if (std::optional<NuzlockeJournalImage> stored = m_file.read())
        reopen(std::move(*stored), serverSequence, restoredSnapshot);
    else if (restoredSnapshot)
        start(serverSequence, cleanState(*restoredSnapshot, binding, serverSequence));
    else {
        // Without a file and a snapshot only a run at sequence 0 can start empty; a higher
        // sequence means there is history that this journal lacks.
        requireNuzlocke(serverSequence == 0, Case::journalCorrupt);
        start(serverSequence, NuzlockeRunState {});
    }
}

void NuzlockeJournal::reopen(NuzlockeJournalImage stored, std::int64_t serverSequence,
    const std::optional<NuzlockeServerSnapshot>& restoredSnapshot)
{
    checkStored(stored, m_given);
    if (stored.binding == m_given) {
        // The service may have applied some of the pending events before the device heard its answer.
        requireNuzlocke(stored.acknowledged <= serverSequence && serverSequence <= stored.state.sequence,
            Case::sequenceConflict);
        m_image = std::move(stored);
        return;
    }
    // A run of another rules session of the same character starts over from the service's snapshot, as
    // long as that snapshot keeps everything the device recorded.
    const NuzlockeRunState& old = stored.state;
    // Starting over drops the stored image, so nothing may still wait to be sent and no encounter
    // may be open.
    requireNuzlocke(stored.pending.empty() && !old.active && restoredSnapshot, Case::sequenceConflict);
    const NuzlockeRunState clean = cleanState(*restoredSnapshot, m_given, serverSequence);
    requireNuzlocke(clean.sequence >= old.sequence && covers(clean.usedAreas, old.usedAreas)
            && covers(clean.dead, old.dead) && covers(clean.caughtLines, old.caughtLines)
            && (!old.ended || clean.ended),
        Case::sequenceConflict);
    start(serverSequence, clean);
}

void NuzlockeJournal::start(std::int64_t serverSequence, const NuzlockeRunState& starting)
{
    // Nothing is pending at the start, so the acknowledged state and the current state are the
    // same.
    const NuzlockeJournalImage image { 1, m_given, serverSequence, std::nullopt, std::nullopt, starting,
        starting, {} };
    // Called directly and not through commit: an exception here ends the construction, so there is
    // no journal left to mark as faulted.
    m_file.persist(image, m_fault);
    m_image = image;
}

bool NuzlockeJournal::eventQueueDrained() const
{
    return m_image.pending.empty() && !m_image.state.active;
}

bool NuzlockeJournal::mayLeaveDevice(const NuzlockeServerSnapshot& snapshot) const
{
    snapshot.validate();
    // A snapshot without a session passes this test, but one with another session does not. An
    // acknowledged sequence that differs from the service's in either direction is refused.
    if (m_faulted || !eventQueueDrained() || (snapshot.session && snapshot.session != m_image.binding.session)
        || snapshot.sequence != m_image.acknowledged || snapshot.reconciledSequence != snapshot.sequence
        || snapshot.pendingCleanup || snapshot.activeEncounter)
        return false;
    return NuzlockeRunState::fromServer(snapshot) == m_image.state;
}

NuzlockeJournalEvent NuzlockeJournal::record(const std::string& operation, const std::string& rom,
    std::int64_t saveRevision, const NuzlockeEvent& event)
{
    requireUsable();
    // Makes a retry harmless: the same operation with the same content returns the held event
    // without a new write. This comes before the limit check, so a full journal can still answer a
    // retry.
    const auto held = std::find_if(m_image.pending.begin(), m_image.pending.end(),
        [&](const NuzlockeJournalEvent& pending) { return pending.operation == operation; });
    if (held != m_image.pending.end()) {
        requireNuzlocke(held->rom == rom && held->saveRevision == saveRevision && held->event == event,
            Case::sequenceConflict);
        return *held;
    }
    requireNuzlocke(m_image.pending.size() < pendingLimit, Case::journalFull);
    const std::int64_t current = m_image.state.sequence;
    requireNuzlocke(current != std::numeric_limits<std::int64_t>::max(), Case::sequenceConflict);
    const std::int64_t sequence = current + 1;
    // An operation already acknowledged is no longer pending, so repeating it ends here, since its
    // name belongs to an earlier sequence.
    requireNuzlocke(operation == m_image.binding.operation(sequence), Case::sequenceConflict);
    NuzlockeJournalEvent journaled
        = NuzlockeJournalEvent::make(operation, sequence, rom, saveRevision, event);

    NuzlockeJournalImage next = m_image;
    // apply may refuse the event; only the copy is touched, so the journal then stays as it was
    // and remains usable.
    next.state.apply(event, sequence);
    next.pending.push_back(journaled);
    commit(std::move(next));
    return journaled;
}

std::optional<NuzlockeJournalEvent> NuzlockeJournal::retainedEvent(
    std::int64_t sequence, const std::string& operation) const
{
    requireUsable();
    // An event matches by both; one that matches by only one of them names another event.
    auto matches = [&](const NuzlockeJournalEvent& event) {
        // Asking for sequence 6 with the operation of event 7 throws at the first event that
        // matches by one of them, where an empty result would hide the mix-up.
        const bool sameSequence = event.sequence == sequence;
        requireNuzlocke(sameSequence == (event.operation == operation), Case::sequenceConflict);
        return sameSequence;
    };
    for (const NuzlockeJournalEvent& event : m_image.pending)
        if (matches(event))
            return event;
    // The last acknowledged event is kept for this lookup; older ones are gone and give no result.
    if (m_image.acknowledgedEvent && matches(*m_image.acknowledgedEvent))
        return m_image.acknowledgedEvent;
    return std::nullopt;
}

void NuzlockeJournal::acknowledge(std::int64_t sequence, const std::string& operation)
{
    requireUsable();
    // A repeated acknowledgement of the latest event is accepted without a write.
    if (sequence == m_image.acknowledged && m_image.acknowledgedOperation == operation)
        return;
    const auto last = std::find_if(
        m_image.pending.begin(), m_image.pending.end(), [&](const NuzlockeJournalEvent& event) {
            return event.sequence == sequence && event.operation == operation;
        });
    requireNuzlocke(
        sequence > m_image.acknowledged && last != m_image.pending.end(), Case::acknowledgementConflict);

    // Acknowledging an event covers all those before it. With 6, 7 and 8 pending, 7 gives a count
    // of 2: 6 and 7 are replayed into the acknowledged state and removed, and 8 stays.
    const auto count = last - m_image.pending.begin() + 1;
    NuzlockeJournalImage next = m_image;
    next.acknowledgedState = replayed(next.acknowledgedState, std::span(next.pending).first(count));
    next.acknowledged = sequence;
    next.acknowledgedOperation = operation;
    // The iterator points into m_image and not into the copy, so the erase below does not affect
    // it.
    next.acknowledgedEvent = *last;
    next.pending.erase(next.pending.begin(), next.pending.begin() + count);
    commit(std::move(next));
}

void NuzlockeJournal::mergeAcceptedCaughtLines(const std::set<std::int64_t>& lines)
{
    requireUsable();
    // With no event pending both states are equal, so the merged one can simply be copied over the
    // other and the replay rule still holds.
    requireNuzlocke(eventQueueDrained(), Case::sequenceConflict);
    NuzlockeJournalImage next = m_image;
    next.acknowledgedState.mergeAcceptedCaughtLines(lines);
    next.state = next.acknowledgedState;
    commit(std::move(next));
}

void NuzlockeJournal::requireUsable() const
{
    requireNuzlocke(!m_faulted, Case::journalCorrupt);
}

void NuzlockeJournal::commit(NuzlockeJournalImage next)
{
    try {
        m_file.persist(next, m_fault);
    } catch (...) {
        // After a failed write it is not certain which image the file holds, so memory keeps the
        // old one and requireUsable turns down every later change. Nothing here clears the mark;
        // the journal has to be opened again.
        m_faulted = true;
        throw;
    }
    m_image = std::move(next);
}

} // namespace prylfeatures
