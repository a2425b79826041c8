// The rules session's events: recording them in the journal, sending them one at a time and reconciling
// accepted saves.
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"

#include <limits>

namespace prylfeatures {
namespace {

using SessionCase = NuzlockeSessionError::Case;

// Whether the event starts an encounter or asks to catch in one: what a session for recovery only refuses.
bool opensEncounter(const NuzlockeEvent& event)
{
    return std::holds_alternative<NuzlockeEvent::EncounterStart>(event.value)
        || std::holds_alternative<NuzlockeEvent::AuthorizedEncounterStart>(event.value)
        || std::holds_alternative<NuzlockeEvent::CapturePermission>(event.value);
}

} // namespace

QCoro::Task<NuzlockeJournalEvent> NuzlockeSessionCoordinator::record(
    std::string rom, std::int64_t saveRevision, NuzlockeEvent event)
{
    const Busy busy(*this);
    // Without a given sequence the event simply takes the next free one.
    co_return recordNext(rom, saveRevision, event, std::nullopt);
}

QCoro::Task<NuzlockeJournalEvent> NuzlockeSessionCoordinator::recordOrReplay(
    std::string rom, std::int64_t saveRevision, NuzlockeEvent event, std::int64_t sequence)
{
    // `Busy` is left to `replayOrRecord`; taking it here as well would make that call refuse
    // itself.
    co_return co_await replayOrRecord(std::move(rom), saveRevision, std::move(event), sequence, Origin::live);
}

QCoro::Task<NuzlockeJournalEvent> NuzlockeSessionCoordinator::recordRecovered(
    std::string rom, std::int64_t saveRevision, NuzlockeEvent event, std::int64_t sequence)
{
    co_return co_await replayOrRecord(
        std::move(rom), saveRevision, std::move(event), sequence, Origin::recovered);
}

QCoro::Task<NuzlockeJournalEvent> NuzlockeSessionCoordinator::replayOrRecord(
    std::string rom, std::int64_t saveRevision, NuzlockeEvent event, std::int64_t sequence, Origin origin)
{
    const Busy busy(*this);
    // Also proves that the binding is set, which the next line dereferences.
    NuzlockeJournal& journal = openJournal();
    const std::string operation = m_metadata.binding->operation(sequence);
    // Makes a repeated call harmless. With the journal at 7, sequence 8 is recorded; asked again
    // with the same event, the retained 8 comes back and nothing is written; sequence 10 is
    // refused by `recordNext`. Different content under a retained sequence is a conflict and never
    // replaces the event.
    if (const std::optional<NuzlockeJournalEvent> retained = journal.retainedEvent(sequence, operation)) {
        requireNuzlocke(
            retained->rom == rom && retained->saveRevision == saveRevision && retained->event == event,
            NuzlockeError::Case::sequenceConflict);
        co_return *retained;
    }
    co_return recordNext(rom, saveRevision, event, sequence, origin);
}

// The caller must already hold `Busy`; both callers here do.
NuzlockeJournalEvent NuzlockeSessionCoordinator::recordNext(const std::string& rom, std::int64_t saveRevision,
    const NuzlockeEvent& event, std::optional<std::int64_t> sequence, Origin origin)
{
    NuzlockeJournal& journal = openJournal();
    requireNuzlocke(!m_recoveryOnly || origin == Origin::recovered || !opensEncounter(event),
        NuzlockeError::Case::runEnded);
    const std::int64_t current = journal.state().sequence;
    // The limit is tested first because `current + 1` would overflow at the largest value, which
    // is undefined for a signed integer.
    requireNuzlocke(
        current != std::numeric_limits<std::int64_t>::max() && (!sequence || *sequence == current + 1),
        NuzlockeError::Case::sequenceConflict);
    return journal.record(m_metadata.binding->operation(current + 1), rom, saveRevision, event);
}

QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::flush()
{
    const Busy busy(*this);
    co_return co_await flushLocked();
}

// For callers that hold `Busy` already, such as `flush` and `closeSession`.
QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::flushLocked()
{
    NuzlockeJournal& journal = openJournal();
    std::optional<NuzlockeServerSnapshot> last;
    while (!journal.pending().empty()) {
        // A copy, since the journal's list may change during the wait and a reference could
        // dangle.
        const NuzlockeJournalEvent head = journal.pending().front();
        const NuzlockeServerSnapshot snapshot
            = co_await exchange(head.request(*m_metadata.binding), head.operation);
        // The save revision may be ahead of the event's, as a newer save can have been accepted
        // since: an event from revision 3 takes a reply at 4 but not one at 2.
        requireSession(snapshot.sequence == head.sequence && snapshot.saveRevision >= head.saveRevision,
            SessionCase::invalidResponse);
        NuzlockeRunState service = NuzlockeRunState::fromServer(snapshot);
        // The journal may have changed while the reply was awaited.
        const std::vector<NuzlockeJournalEvent>& pending = journal.pending();
        requireNuzlocke(!pending.empty() && pending.front() == head, NuzlockeError::Case::sequenceConflict);
        // With 5, 6 and 7 pending, the reply to 5 shows the run as of 5; applying 6 and 7 to it
        // must give the journal's state.
        for (auto later = pending.begin() + 1; later != pending.end(); ++later)
            service.apply(later->event, later->sequence);
        requireSession(service == journal.state(), SessionCase::invalidResponse);
        // Comes after all checks, so a failure above leaves the event pending and the next flush
        // sends it again under the same operation.
        journal.acknowledge(snapshot.sequence, head.operation);
        last = snapshot;
    }
    // When nothing was pending there is no reply to return, so the service is asked for its state
    // and that is held against the journal instead.
    if (last)
        co_return *last;
    const NuzlockeServerSnapshot state = co_await requestState();
    requireSession(journal.acknowledgedSequence() == state.sequence
            && NuzlockeRunState::fromServer(state) == journal.state(),
        SessionCase::invalidResponse);
    co_return state;
}

QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::reconcileAcceptedSave(std::int64_t revision)
{
    const Busy busy(*this);
    // A negative revision or a session that is not open is reported as `saveNotReconciled` too,
    // not as `notConnected`.
    requireSession(
        revision >= 0 && m_journal && m_journal->pending().empty(), SessionCase::saveNotReconciled);
    const NuzlockeServerSnapshot state = co_await requestState();
    requireSession(state.saveRevision == revision && state.sequence == state.reconciledSequence
            && m_journal->acknowledgedSequence() == state.sequence,
        SessionCase::saveNotReconciled);
    mergeAndCompare(state, *m_journal);
    co_return state;
}

NuzlockeJournal& NuzlockeSessionCoordinator::openJournal() const
{
    // The phase counts besides the journal: a close whose reply failed leaves the journal attached
    // in phase closing, and no event may be added then.
    requireSession(
        m_metadata.phase == Phase::open && m_journal && m_metadata.binding, SessionCase::notConnected);
    return *m_journal;
}

} // namespace prylfeatures
