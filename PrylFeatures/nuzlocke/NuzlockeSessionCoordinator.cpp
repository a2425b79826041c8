/*
 * Takes one run's rules session from closed through opening, open and closing back to closed.
 * Opening and closing work alike: the request about to be sent is stored as the metadata's
 * control, sent, its reply checked against that control, and only then the next phase is stored.
 * Requests here go through `exchange`, which gives the answer to `reply` for the checks shared by
 * all of them. `m_metadata` mirrors the session file, while `m_journal` is set only once an open
 * has proved that both sides agree and is dropped when a close is done.
 */
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

#include "Platform/DurableFile.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace prylfeatures {
namespace {

using SessionCase = NuzlockeSessionError::Case;

} // namespace

NuzlockeSessionCoordinator::Busy::Busy(NuzlockeSessionCoordinator& coordinator)
    : m_coordinator(coordinator)
{
    // Both checks throw before the flag is set, and a constructor that throws runs no destructor,
    // so a refused second operation leaves the running one's flag alone.
    requireSession(!coordinator.m_faulted, SessionCase::storageFailed);
    requireSession(!coordinator.m_busy, SessionCase::operationInProgress);
    coordinator.m_busy = true;
}

NuzlockeSessionCoordinator::Busy::~Busy()
{
    m_coordinator.m_busy = false;
}

NuzlockeSessionCoordinator::NuzlockeSessionCoordinator(const std::filesystem::path& directory,
    std::string profile, Transport transport, pryltradestorage::JournalFault fault)
    : m_directory(directory)
    , m_profile(std::move(profile))
    , m_transport(std::move(transport))
    , m_fault(std::move(fault))
    , m_metadataURL(directory / metadataName)
    , m_journalDirectory(directory / journalFolderName)
{
    // Checks the member because the parameter has been moved from, and does so before the disk is
    // touched. The order after it matters: `lock` expects the directory to exist, and `load` may
    // write a fresh session file, which only the holder of the lock may do.
    requireNuzlocke(NuzlockeBinding::identifier(m_profile), NuzlockeError::Case::invalidBinding);
    pryltradestorage::journalfiles::openJournalRoot("file://" + directory.string(), true);
    lock();
    // A failed load releases the lock with the descriptor as construction unwinds.
    m_metadata = load();
}

NuzlockeSessionCoordinator::~NuzlockeSessionCoordinator() = default;

QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::openSession()
{
    // No `Busy` is taken here: `closeSession` and `openBoundSession` each take their own, and one
    // held around them would make them fail with `operationInProgress`.
    if (m_metadata.phase == Phase::closing)
        co_await closeSession();
    NuzlockeServerSnapshot opened = co_await openBoundSession(false);
    if (m_metadata.coldEncounterReplay)
        opened = co_await replayColdReplacementEncounters(m_metadata.coldEncounterReplay->rom);
    co_return opened;
}

QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::openRecoverySession()
{
    // Finishing the close leaves no session open, so after this return `currentState` and
    // `binding` still refuse with `notConnected`.
    if (m_metadata.phase == Phase::closing)
        co_return co_await closeSession();
    co_return co_await openBoundSession(true);
}

QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::openBoundSession(bool recoveryOnly)
{
    const Busy busy(*this);
    if (recoveryOnly)
        requireSession(m_metadata.journalExpected && m_metadata.binding && m_metadata.phase != Phase::closed,
            SessionCase::missingJournal);
    requireSession(!m_journal, SessionCase::operationInProgress);
    requireSession(m_metadata.phase != Phase::closing, SessionCase::closeRecoveryRequired);
    // Checked before any request goes out, so a lost journal stops the open while the stored phase
    // is still unchanged.
    if (m_metadata.journalExpected)
        requireSession(std::filesystem::exists(m_journalDirectory / NuzlockeJournalFile::fileName),
            SessionCase::missingJournal);

    Control control;
    if (m_metadata.phase == Phase::opening) {
        // The stored request goes again unchanged; the service answers it as it answered the first.
        requireSession(m_metadata.control.has_value(), SessionCase::corruptMetadata);
        control = *m_metadata.control;
    } else {
        const NuzlockeServerSnapshot state = co_await requestState();
        requireNuzlocke(!state.terminal || recoveryOnly, NuzlockeError::Case::runEnded);
        // The phase has to be tested as well, because a closed session keeps its binding. Phase
        // open at this point means an earlier coordinator went away without closing, so its
        // session is named for resuming; after a proper close the field stays empty and a new
        // session is asked for.
        const bool resuming = m_metadata.phase == Phase::open && m_metadata.binding;
        control = { 1, "open_session", platform::freshIdentifier(), state.sequence, state.saveRevision,
            std::nullopt, resuming ? std::optional(m_metadata.binding->session) : std::nullopt };
        Metadata opening = m_metadata;
        opening.phase = Phase::opening;
        opening.control = control;
        opening.closingState.reset();
        store(std::move(opening));
    }

    const NuzlockeServerSnapshot snapshot = co_await exchange(encode(control), control.operation);
    // Opening must not move the run: a control that expects sequence 12 accepts only a reply at 12
    // with the same save revision. When a session was to be resumed, the reply must name that very
    // session.
    requireSession(snapshot.sequence == control.expectedSequence
            && snapshot.saveRevision == control.saveRevision && snapshot.session
            && (!control.resumeSession || snapshot.session == control.resumeSession),
        SessionCase::invalidResponse);
    const NuzlockeBinding bound = NuzlockeBinding::make(m_profile, *snapshot.session, snapshot.seedVersion);
    // Stored before the journal is made and with `journalExpected` as it was. A first open that
    // stops between here and the last store is therefore resumed later without demanding a journal
    // file.
    Metadata open = m_metadata;
    open.phase = Phase::open;
    open.binding = bound;
    open.control.reset();
    store(std::move(open));

    auto journal = std::make_unique<NuzlockeJournal>(
        m_journalDirectory, bound, control.expectedSequence, snapshot, m_fault);
    const std::vector<NuzlockeJournalEvent>& pending = journal->pending();
    // With nothing pending and all events reconciled, the two sides can be compared directly and
    // newly accepted caught lines taken over. Otherwise the pending events are first applied to
    // the service's state.
    if (pending.empty() && control.expectedSequence == snapshot.reconciledSequence)
        mergeAndCompare(snapshot, *journal);
    else {
        // The service may not have seen the newest events yet; with them it must reach the journal's state.
        NuzlockeRunState service = NuzlockeRunState::fromServer(snapshot);
        // Say 11, 12 and 13 are pending and the service stands at 11 because its reply to 11 was
        // lost. Event 11 is skipped, since the service's state already holds it, and applying 12
        // and 13 must give the journal's state.
        for (const NuzlockeJournalEvent& event : pending)
            if (event.sequence > control.expectedSequence)
                service.apply(event.event, event.sequence);
        requireSession(service == journal->state(), SessionCase::invalidResponse);
    }
    // Attached only after the comparison, so a failed one leaves the coordinator without a journal
    // and the open can be tried again.
    m_journal = std::move(journal);
    m_recoveryOnly = recoveryOnly;
    Metadata attached = m_metadata;
    attached.journalExpected = true;
    store(std::move(attached));
    co_return snapshot;
}

QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::closeSession()
{
    const Busy busy(*this);
    Control control;
    NuzlockeRunState closingState;
    // An interrupted close needs no journal: the request and the state it must end in both come
    // from the session file, so it can be finished right after a restart.
    if (m_metadata.phase == Phase::closing) {
        requireSession(m_metadata.control && m_metadata.closingState, SessionCase::corruptMetadata);
        control = *m_metadata.control;
        closingState = *m_metadata.closingState;
    } else {
        requireSession(
            m_metadata.phase == Phase::open && m_journal && m_metadata.binding, SessionCase::notConnected);
        // `flushLocked` instead of `flush`, because this operation already holds `Busy`.
        co_await flushLocked();
        const NuzlockeServerSnapshot state = co_await requestState();
        mergeAndCompare(state, *m_journal);
        requireSession(m_journal->mayLeaveDevice(state), SessionCase::saveNotReconciled);
        control = { 1, "close_session", platform::freshIdentifier(), state.sequence, state.saveRevision,
            m_metadata.binding->session, std::nullopt };
        // Read after `mergeAndCompare`, which may have added caught lines; an earlier copy would
        // not match the reply to the close.
        closingState = m_journal->state();
        Metadata closing = m_metadata;
        closing.phase = Phase::closing;
        closing.control = control;
        closing.closingState = closingState;
        store(std::move(closing));
    }

    const NuzlockeServerSnapshot snapshot = co_await exchange(encode(control), control.operation);
    // For a close at sequence 40 the reply must show 40 both as its sequence and as the reconciled
    // one, with no encounter, cleanup or session left.
    requireSession(snapshot.sequence == control.expectedSequence
            && snapshot.reconciledSequence == control.expectedSequence
            && snapshot.saveRevision == control.saveRevision && !snapshot.activeEncounter
            && !snapshot.pendingCleanup && !snapshot.session,
        SessionCase::invalidResponse);
    requireSession(NuzlockeRunState::fromServer(snapshot) == closingState, SessionCase::invalidResponse);
    Metadata closed = m_metadata;
    closed.phase = Phase::closed;
    closed.control.reset();
    closed.closingState.reset();
    closed.journalExpected = false;
    // A closed session keeps no replay: the file could not be loaded again with one.
    closed.coldEncounterReplay.reset();
    store(std::move(closed));
    // Dropped after the store, so a crash before that write leaves phase closing on disk and the
    // same close is sent again.
    m_journal.reset();
    co_return snapshot;
}

NuzlockeRunState NuzlockeSessionCoordinator::currentState() const
{
    // A fault does not drop the journal, so the flag is tested too.
    requireSession(!m_faulted && m_journal, SessionCase::notConnected);
    return m_journal->state();
}

NuzlockeBinding NuzlockeSessionCoordinator::binding() const
{
    requireSession(!m_faulted && m_journal && m_metadata.binding, SessionCase::notConnected);
    return *m_metadata.binding;
}

// Works on a copy and touches the journal last, so a refused comparison changes nothing.
void NuzlockeSessionCoordinator::mergeAndCompare(
    const NuzlockeServerSnapshot& snapshot, NuzlockeJournal& journal)
{
    requireSession(journal.pending().empty() && journal.acknowledgedSequence() == snapshot.sequence,
        SessionCase::saveNotReconciled);
    const NuzlockeRunState local = journal.state();
    NuzlockeRunState candidate = local;
    const std::set<std::int64_t> accepted(snapshot.caughtLines.begin(), snapshot.caughtLines.end());
    // Lines the service took from an accepted save count only once no encounter is open.
    if (!local.active) {
        // With local lines {10, 25}, a service list of {10, 25, 40} adds 40 to the candidate,
        // while {10, 40} is refused because a line the journal knows is missing.
        requireSession(std::includes(accepted.begin(), accepted.end(), local.caughtLines.begin(),
                           local.caughtLines.end()),
            SessionCase::invalidResponse);
        candidate.mergeAcceptedCaughtLines(accepted);
    }
    requireSession(NuzlockeRunState::fromServer(snapshot) == candidate, SessionCase::invalidResponse);
    if (candidate != local)
        journal.mergeAcceptedCaughtLines(accepted);
}

QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::requestState()
{
    const std::string body = nuzlockeJsonText({ { "action", "state" }, { "v", 1 } });
    co_return co_await exchange({ body.begin(), body.end() }, std::nullopt);
}

// The arguments are taken by value because the coroutine still needs `operation` after the wait,
// when a caller's temporary could be gone.
QCoro::Task<NuzlockeServerSnapshot> NuzlockeSessionCoordinator::exchange(
    std::vector<std::uint8_t> body, std::optional<std::string> operation)
{
    const std::vector<std::uint8_t> answer = co_await m_transport(std::move(body));
    co_return reply(answer, operation);
}

NuzlockeServerSnapshot NuzlockeSessionCoordinator::reply(
    const std::vector<std::uint8_t>& bytes, const std::optional<std::string>& operation) const
{
    // The size is checked before parsing, so an oversized answer is never built into a JSON tree.
    requireSession(bytes.size() <= static_cast<std::size_t>(NuzlockeLimits::responseBytes),
        SessionCase::invalidResponse);
    const nlohmann::json object = platform::parseJsonOrThrow(bytes);
    auto names = [&](const char* key, const std::string& expected) {
        const auto found = object.find(key);
        return found != object.end() && found->is_string()
            && found->get_ref<const std::string&>() == expected;
    };
    // The echoed operation ties the answer to its request; a state request has none, so only the
    // profile is compared.
    requireSession(object.is_object() && !object.empty() && names("profile", m_profile)
            && (!operation || names("operation", *operation)),
        SessionCase::invalidResponse);
    return NuzlockeServerSnapshot::parse(bytes);
}

} // namespace prylfeatures
