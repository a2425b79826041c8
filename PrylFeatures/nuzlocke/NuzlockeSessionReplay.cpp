// The rules session's cold replacement encounter replay: the encounter bookkeeping a replacement ROM left
// unsent is sent before the game loads again, and an encounter it can no longer finish ends as interrupted.
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"

#include <limits>

namespace prylfeatures {
namespace {

using SessionCase = NuzlockeSessionError::Case;

// Whether a pending event is bookkeeping of an encounter that caught nothing.
bool isEncounterBookkeeping(const NuzlockeEvent& event)
{
    if (std::holds_alternative<NuzlockeEvent::EncounterStart>(event.value))
        return true;
    const auto* end = std::get_if<NuzlockeEvent::EncounterEnd>(&event.value);
    return end && end->outcome != NuzlockeOutcome::caught;
}

// Whether nothing but encounter bookkeeping of `rom` at the service's save revision separates the journal
// from the service: no death, catch or capture in between, and a run still going on both sides.
bool onlyEncountersOutstanding(
    const NuzlockeServerSnapshot& server, const NuzlockeJournal& journal, const std::string& rom)
{
    const NuzlockeRunState service = NuzlockeRunState::fromServer(server);
    const NuzlockeRunState& local = journal.state();
    if (server.ended || server.terminal || server.pendingCleanup || server.pendingCapture || local.ended
        || local.pendingCapture || local.dead != service.dead || local.caughtLines != service.caughtLines)
        return false;
    for (const NuzlockeJournalEvent& pending : journal.pending())
        if (pending.rom != rom || pending.saveRevision != server.saveRevision
            || !isEncounterBookkeeping(pending.event))
            return false;
    return true;
}

bool withinRange(std::int64_t value, std::int64_t lowest, std::int64_t highest)
{
    return lowest <= value && value <= highest;
}

} // namespace

QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::replayColdReplacementEncounters(
    std::string rom)
{
    const Busy busy(*this);
    requireSession(
        !m_recoveryOnly && NuzlockeBinding::replacementRoms().contains(rom), SessionCase::notConnected);
    NuzlockeJournal& journal = openJournal();
    const NuzlockeBinding bound = *m_metadata.binding;

    const NuzlockeServerSnapshot server = co_await requestState();
    requireSession(onlyEncountersOutstanding(server, journal, rom), SessionCase::saveNotReconciled);
    const std::int64_t local = journal.state().sequence;
    if (const std::optional<ColdEncounterReplay>& cut = m_metadata.coldEncounterReplay) {
        // A replay cut short left the journal at its end or one interrupted end further, and the service
        // anywhere from where it stood up to the journal.
        requireSession(cut->rom == rom && cut->session == bound.session
                && cut->saveRevision == server.saveRevision
                && withinRange(local, cut->throughSequence, cut->throughSequence + 1)
                && withinRange(server.sequence, cut->fromSequence, local),
            SessionCase::saveNotReconciled);
    } else {
        const std::vector<NuzlockeJournalEvent>& pending = journal.pending();
        requireSession(local > server.sequence && local < std::numeric_limits<std::int64_t>::max()
                && !pending.empty()
                && withinRange(pending.front().sequence, 1, server.reconciledSequence + 1),
            SessionCase::saveNotReconciled);
        Metadata replaying = m_metadata;
        replaying.coldEncounterReplay
            = ColdEncounterReplay { rom, bound.session, server.saveRevision, server.sequence, local };
        store(std::move(replaying));
    }

    NuzlockeServerSnapshot result = co_await flushLocked();
    requireSession(result.saveRevision == server.saveRevision, SessionCase::saveNotReconciled);
    if (const std::optional<NuzlockeEncounter> active = journal.state().active) {
        requireSession(active->area.rom == rom, SessionCase::saveNotReconciled);
        recordNext(rom, result.saveRevision,
            { NuzlockeEvent::EncounterEnd { active->id, NuzlockeOutcome::interrupted } }, std::nullopt);
        const std::int64_t saveRevision = result.saveRevision;
        result = co_await flushLocked();
        requireSession(
            !result.activeEncounter && !result.pendingCapture && result.saveRevision == saveRevision,
            SessionCase::saveNotReconciled);
    }

    Metadata replayed = m_metadata;
    replayed.coldEncounterReplay.reset();
    store(std::move(replayed));
    co_return result;
}

} // namespace prylfeatures
