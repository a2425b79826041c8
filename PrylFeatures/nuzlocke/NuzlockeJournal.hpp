#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeJournalFile.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace prylfeatures {

// The device's crash-safe record of one nuzlocke run's rule events from the moment the device decides them
// until the service accepts them. Every change is written whole to the directory's file before it shows in
// memory; after a failed write the journal refuses every change (`journalCorrupt`) until a new journal is
// opened on the directory. NuzlockeError cases are its own failures; the file's and the value types' errors
// pass through. One serial owner at a time.
class NuzlockeJournal {
public:
    static constexpr std::size_t pendingLimit = 2048;

    // Opens the journal of `directory` under its lock and reconciles a stored run with the service's
    // `serverSequence` and, when the run is restored, its snapshot; a new or rebound run starts from that
    // snapshot. `fault` hears each stage of every write.
    NuzlockeJournal(const std::filesystem::path& directory, const NuzlockeBinding& binding,
        std::int64_t serverSequence, const std::optional<NuzlockeServerSnapshot>& restoredSnapshot,
        pryltradestorage::JournalFault fault = {});

    const NuzlockeRunState& state() const { return m_image.state; }
    // Oldest first.
    const std::vector<NuzlockeJournalEvent>& pending() const { return m_image.pending; }
    std::int64_t acknowledgedSequence() const { return m_image.acknowledged; }
    const NuzlockeBinding& binding() const { return m_image.binding; }
    // No event pending and no encounter active; the service is not asked.
    bool eventQueueDrained() const;
    // Whether the device's record of the run is settled with a snapshot the service authenticated.
    bool mayLeaveDevice(const NuzlockeServerSnapshot& snapshot) const;

    // Journals the event at the next sequence; the same operation with the same content again returns the
    // event recorded before without writing.
    NuzlockeJournalEvent record(const std::string& operation, const std::string& rom,
        std::int64_t saveRevision, const NuzlockeEvent& event);
    // The pending or last acknowledged event of that sequence and operation.
    std::optional<NuzlockeJournalEvent> retainedEvent(
        std::int64_t sequence, const std::string& operation) const;
    // The service accepted every event up to and including this one.
    void acknowledge(std::int64_t sequence, const std::string& operation);
    void mergeAcceptedCaughtLines(const std::set<std::int64_t>& lines);

private:
    void reopen(NuzlockeJournalImage stored, std::int64_t serverSequence,
        const std::optional<NuzlockeServerSnapshot>& restoredSnapshot);
    void start(std::int64_t serverSequence, const NuzlockeRunState& starting);
    void requireUsable() const;
    // Writes `next` and makes it the image; a failed write faults the journal.
    void commit(NuzlockeJournalImage next);

    NuzlockeJournalFile m_file;
    pryltradestorage::JournalFault m_fault;
    NuzlockeBinding m_given;
    NuzlockeJournalImage m_image;
    bool m_faulted = false;
};

} // namespace prylfeatures
