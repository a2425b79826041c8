#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeJournal.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionMetadata.hpp"
#include "PrylTradeStorage/disk/JournalFiles.hpp"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// The device's side of one character's rules session with the nuzlocke service: it opens the session, keeps
// the run's journal, sends the journaled events one at a time and closes the session only when journal and
// service agree. Every request that changes the service's view of the run is stored before it is sent, so a
// crash is finished by sending the same body again. The directory's lock is held from construction to
// destruction: one coordinator per character at a time, in this process or another.
//
// Main thread only. One state-changing operation at a time: a second one fails at once with
// `operationInProgress` instead of waiting. NuzlockeSessionError cases are its own failures; the journal's
// and the rules' NuzlockeError, the disk layer's errors and the transport's errors pass through unchanged.
// A failed write of the session file faults the coordinator for good (`storageFailed`); make a new one.
class NuzlockeSessionCoordinator {
public:
    using Phase = NuzlockeSessionPhase;
    using Control = NuzlockeSessionControl;
    using ColdEncounterReplay = NuzlockeColdEncounterReplay;
    using Metadata = NuzlockeSessionMetadata;
    // Carries one request body to the service and gives back its reply body.
    using Transport = std::function<QCoro::Task<std::vector<std::uint8_t>>(std::vector<std::uint8_t>)>;

    static constexpr std::string_view metadataName = "nuzlocke-session-v1.json";
    static constexpr std::string_view lockName = "nuzlocke-session.lock";
    static constexpr std::string_view journalFolderName = "events";

    // Makes the directory (0700), takes its lock without waiting and loads the session file, writing a fresh
    // one in phase `closed` when there is none. `fault` hears each stage of every write of the session file
    // and of the journal.
    NuzlockeSessionCoordinator(const std::filesystem::path& directory, std::string profile,
        Transport transport, pryltradestorage::JournalFault fault = {});
    ~NuzlockeSessionCoordinator();
    NuzlockeSessionCoordinator(const NuzlockeSessionCoordinator&) = delete;
    NuzlockeSessionCoordinator& operator=(const NuzlockeSessionCoordinator&) = delete;

    // Opens the run's session with the service (finishing an interrupted close first) and proves that the
    // journal and the service agree; a cold replacement encounter replay that was cut short is finished.
    QCoro::Task<NuzlockeServerSnapshot> openSession();
    // Opens the bound session of a journal left by an earlier run, for recovery only: no new encounter may
    // start in it. An interrupted close is finished instead.
    QCoro::Task<NuzlockeServerSnapshot> openRecoverySession();
    // Sends every pending event, proves that the journal may leave the device and closes the session.
    QCoro::Task<NuzlockeServerSnapshot> closeSession();
    NuzlockeRunState currentState() const;
    NuzlockeBinding binding() const;

    // Journals the run's next event; nothing is sent.
    QCoro::Task<NuzlockeJournalEvent> record(std::string rom, std::int64_t saveRevision, NuzlockeEvent event);
    // Journals the event at `sequence`, or gives back exactly this event when it is journaled already.
    QCoro::Task<NuzlockeJournalEvent> recordOrReplay(
        std::string rom, std::int64_t saveRevision, NuzlockeEvent event, std::int64_t sequence);
    // The same for the rules event of a checkpoint's recovery record. The game decided that event before the
    // app stopped, so a session for recovery only takes it even when it opens an encounter, which the
    // recovery then ends as its rebuilt save shows.
    QCoro::Task<NuzlockeJournalEvent> recordRecovered(
        std::string rom, std::int64_t saveRevision, NuzlockeEvent event, std::int64_t sequence);
    // Sends every pending event, oldest first, one request each, and gives the last reply's snapshot.
    QCoro::Task<NuzlockeServerSnapshot> flush();
    // Before the replacement ROM `rom` loads again, sends the encounter events it journaled that never
    // reached the service and ends an encounter still in progress as interrupted; gives the last reply's
    // snapshot. `saveNotReconciled` when anything but such encounter bookkeeping is outstanding; the
    // replay's range is stored first, so that the next `openSession()` finishes a replay cut short.
    QCoro::Task<NuzlockeServerSnapshot> replayColdReplacementEncounters(std::string rom);
    // Proves that the service stands at the accepted save `revision` with every event reconciled, and takes
    // the caught lines it accepted into the journal.
    QCoro::Task<NuzlockeServerSnapshot> reconcileAcceptedSave(std::int64_t revision);

    // The exact bytes of a stored or sent value: keys sorted, no whitespace, "/" escaped.
    static std::vector<std::uint8_t> encode(const Metadata& metadata);
    static std::vector<std::uint8_t> encode(const Control& control);
    // `corruptMetadata` for a metadata that breaks the session file's rules for `profile`; the binding's own
    // `invalidBinding` passes through.
    static void validate(const Metadata& metadata, const std::string& profile);
    // The session file's text: the envelope that seals the payload with its digest.
    static std::vector<std::uint8_t> seal(std::span<const std::uint8_t> payload);
    // The metadata of a stored file's text, checked as loading checks it: `corruptMetadata` for a text over
    // the size limit, a digest that does not match or a broken rule; the JSON reader's errors pass through.
    static Metadata unseal(std::span<const std::uint8_t> stored, const std::string& profile);
    // Replaces the session file at `location` crash-safely with the sealed metadata: `storageFailed` when it
    // is too large or a step of the write fails.
    static void persist(const Metadata& metadata, const std::filesystem::path& location,
        const pryltradestorage::JournalFault& fault = {});

private:
    // Holds the one state-changing operation for its whole run, across every wait: `storageFailed` when
    // faulted, `operationInProgress` while another runs.
    class Busy {
    public:
        explicit Busy(NuzlockeSessionCoordinator& coordinator);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        NuzlockeSessionCoordinator& m_coordinator;
    };

    // The session file: its lock, its loading and its writes (NuzlockeSessionFile.cpp).
    void lock();
    Metadata load() const;
    // Writes `next` and makes it the metadata; a failed write faults the coordinator.
    void store(Metadata next);

    QCoro::Task<NuzlockeServerSnapshot> openBoundSession(bool recoveryOnly);
    void mergeAndCompare(const NuzlockeServerSnapshot& snapshot, NuzlockeJournal& journal);
    QCoro::Task<NuzlockeServerSnapshot> requestState();
    QCoro::Task<NuzlockeServerSnapshot> exchange(
        std::vector<std::uint8_t> body, std::optional<std::string> operation);
    NuzlockeServerSnapshot reply(
        const std::vector<std::uint8_t>& bytes, const std::optional<std::string>& operation) const;
    QCoro::Task<NuzlockeServerSnapshot> flushLocked();
    // The open session's journal and binding (`notConnected` otherwise).
    NuzlockeJournal& openJournal() const;
    // Where an event to journal comes from: one the game raises now, which a session for recovery only
    // refuses when it opens an encounter, or a recovery record's, decided before the app stopped.
    enum class Origin { live, recovered };
    QCoro::Task<NuzlockeJournalEvent> replayOrRecord(std::string rom, std::int64_t saveRevision,
        NuzlockeEvent event, std::int64_t sequence, Origin origin);
    // Journals the event at the next sequence, which must be `sequence` when one is given.
    NuzlockeJournalEvent recordNext(const std::string& rom, std::int64_t saveRevision,
        const NuzlockeEvent& event, std::optional<std::int64_t> sequence, Origin origin = Origin::live);

    std::filesystem::path m_directory;
    std::string m_profile;
    Transport m_transport;
    pryltradestorage::JournalFault m_fault;
    std::filesystem::path m_metadataURL;
    std::filesystem::path m_journalDirectory;
    pryltradestorage::journalfiles::Descriptor m_lock;
    Metadata m_metadata;
    std::unique_ptr<NuzlockeJournal> m_journal;
    bool m_busy = false;
    bool m_faulted = false;
    bool m_recoveryOnly = false;
};

} // namespace prylfeatures
