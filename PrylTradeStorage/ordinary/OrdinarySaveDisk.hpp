#pragma once

#include "PrylTradeStorage/disk/JournalFileSteps.hpp"
#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveCheckpoint.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveOwner.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveReplay.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveWriteStage.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pryltradestorage {

// The crash-safe file layer under the ordinary save journal: one folder per owner of hash-chained record
// files, a "HEAD" naming the newest record, and a "CHECKPOINT" condensing older records so that their
// files can be deleted. It follows the trade journal's file discipline and locks; every call blocks on
// the file system and keeps no state of its own.
class OrdinarySaveDisk {
public:
    static constexpr std::uint64_t maximumRecordBytes = OrdinarySaveLimits::maximumRecordBytes;
    static constexpr std::uint64_t maximumLedgerBytes = OrdinarySaveLimits::maximumLedgerBytes;
    static constexpr std::uint64_t maximumRecords = OrdinarySaveLimits::maximumRecords;
    static constexpr std::uint64_t maximumCheckpointBytes = OrdinarySaveLimits::maximumCheckpointBytes;
    static constexpr std::string_view headMagic = "QUORSHD1";
    static constexpr std::string_view checkpointName = "CHECKPOINT";

    // `root` is a file URL ("file:///…" or "file://localhost/…"). Touches no file.
    explicit OrdinarySaveDisk(std::string root, OrdinarySaveFault fault = {});

    // Takes the root lock and then the owner folder's lock, runs `body` with the owner folder's
    // descriptor, and releases both in reverse order, also when anything throws.
    template <typename Body> decltype(auto) withLock(const OrdinarySaveOwner& owner, Body&& body) const
    {
        const HeldOwner held = lockOwner(owner);
        return std::forward<Body>(body)(held.ownerFolder.get());
    }

    // Rebuilds the owner's ledger from the checkpoint and the record files after it, finishing what an
    // interrupted write left when it can prove it whole and consistent (recoveryRequired otherwise) and
    // deleting the record files the checkpoint covers. `replay` is what an earlier read of this journal
    // replayed: it is reused where the files are still the same, and becomes this read's. Call inside
    // `withLock`.
    template <OrdinarySaveForms Forms>
    OrdinarySaveLedger<Forms> read(
        int folder, const OrdinarySaveOwner& owner, OrdinarySaveReplay<Forms>& replay) const;
    template <OrdinarySaveForms Forms>
    OrdinarySaveLedger<Forms> read(int folder, const OrdinarySaveOwner& owner) const
    {
        OrdinarySaveReplay<Forms> nothingYet;
        return read(folder, owner, nothingYet);
    }

    // Takes both locks as `withLock` does and runs `check` with the owner folder's descriptor; then moves
    // the owner's folder whole (records, head, checkpoint and lock) out of the root into the existing folder
    // `aside`, a plain path on the root's file system outside it, as `name`, which must be free there. The
    // owner's journal then starts empty and nothing of it is deleted. A throw from `check` moves nothing.
    template <typename Check>
    void moveOwnerAside(const OrdinarySaveOwner& owner, const std::string& aside, const std::string& name,
        Check&& check) const
    {
        const HeldOwner held = lockOwner(owner);
        std::forward<Check>(check)(held.ownerFolder.get());
        moveOwnerFolder(held, owner, aside, name);
    }

    // Publishes `bytes` (one record file) as `revision`, then the head naming it. Call inside `withLock`.
    void append(std::span<const std::uint8_t> bytes, std::uint64_t revision, int folder) const;

    // Writes the checkpoint of `ledger` (the ledger after the newest append) and deletes the record files
    // it covers. Call inside `withLock`.
    template <OrdinarySaveForms Forms> void compact(const OrdinarySaveLedger<Forms>& ledger, int folder) const
    {
        writeCheckpoint(OrdinarySaveCheckpoint::make(ledger).encoded(), ledger.count, folder);
    }

    // The name of revision file `revision`: "revision-" + 20 digits + ".journal".
    static std::string revisionName(std::uint64_t revision);

private:
    // Released in reverse order of acquisition by the members' destruction order.
    struct HeldOwner {
        journalfiles::Descriptor root;
        journalfiles::Descriptor rootLock;
        journalfiles::Descriptor ownerFolder;
        journalfiles::Descriptor ownerLock;
        HeldOwner() = default;
        HeldOwner(HeldOwner&&) = default;
        ~HeldOwner();
    };
    // The names of an owner folder sorted into their groups.
    struct OwnerNames {
        std::vector<std::pair<std::uint64_t, std::string>> revisions; // ascending
        std::vector<std::string> pendingRecords;
        bool hasHead = false;
        bool hasHeadPending = false;
        bool hasCheckpoint = false;
        bool hasCheckpointPending = false;
    };

    HeldOwner lockOwner(const OrdinarySaveOwner& owner) const;
    static void moveOwnerFolder(const HeldOwner& held, const OrdinarySaveOwner& owner,
        const std::string& aside, const std::string& name);
    static OwnerNames listOwner(int folder);
    JournalHead storedHead(const OwnerNames& names, const OrdinarySaveOwner& owner, int folder) const;
    static std::vector<std::uint8_t> readFile(const std::string& name, int folder, std::uint64_t maximum);
    static void requireJournal(bool condition);
    static void installPendingRecord(const std::string& name, std::uint64_t revision, int folder);
    void rollHeadForward(
        const JournalHead& replayed, const JournalHead& stored, const OwnerNames& names, int folder) const;
    static std::vector<std::uint8_t> readPendingCheckpoint(int folder);
    static void installPendingCheckpoint(int folder);
    void publishHead(const JournalHead& head, int folder, bool injectFaults) const;
    static void recoverHead(const JournalHead& expected, int folder);
    void writeCheckpoint(std::span<const std::uint8_t> bytes, std::uint64_t count, int folder) const;
    void prune(std::uint64_t lastCovered, int folder, bool injectFaults) const;
    void reach(OrdinarySaveWriteStage stage) const;
    JournalFault sharedStages() const;

    // Runs `include` on a copy of `ledger`; any failure means the leftover is not the journal's next step.
    template <typename Ledger, typename Include>
    static Ledger includedOrRecovery(Ledger copy, Include&& include)
    {
        try {
            include(copy);
        } catch (const std::exception&) {
            throw TradeJournalError(TradeJournalError::Case::recoveryRequired);
        }
        return copy;
    }

    std::string m_root;
    OrdinarySaveFault m_fault;
};

template <OrdinarySaveForms Forms>
OrdinarySaveLedger<Forms> OrdinarySaveDisk::read(
    int folder, const OrdinarySaveOwner& owner, OrdinarySaveReplay<Forms>& replay) const
{
    const OwnerNames names = listOwner(folder);
    const JournalHead stored = storedHead(names, owner, folder);
    OrdinarySaveLedger<Forms> ledger;
    const auto lastDigest
        = [&] { return ledger.snapshot ? std::optional(ledger.snapshot->token.digest) : std::nullopt; };
    const bool sameStart = replay.startsFrom(owner.storageKey(), names.hasCheckpoint);
    std::optional<journalfiles::KeptFile> checkpoint;
    bool sameCheckpoint = sameStart && !names.hasCheckpoint;
    if (names.hasCheckpoint) {
        const std::string name(checkpointName);
        if (sameStart)
            checkpoint = replay.checkpoint->recognised(folder, name, maximumCheckpointBytes);
        sameCheckpoint = checkpoint.has_value();
        if (sameCheckpoint) {
            ledger = replay.afterCheckpoint;
        } else {
            journalfiles::StampedFile file
                = journalfiles::readStampedJournalFile(name, folder, maximumCheckpointBytes);
            const OrdinarySaveCheckpoint decoded = OrdinarySaveCheckpoint::decodeFile(file.bytes);
            ledger = decoded.ledger<Forms>();
            requireJournal(decoded.owner == owner);
            checkpoint = journalfiles::KeptFile::of(std::move(file));
        }
        requireJournal(stored.revision >= ledger.count);
    }
    const OrdinarySaveLedger<Forms> afterCheckpoint = ledger;
    bool headMatched = ledger.count == stored.revision && lastDigest() == stored.digest;
    std::vector<std::string> records;
    for (const auto& [revision, name] : names.revisions) {
        if (revision <= ledger.compactedCount) {
            // Covered by the checkpoint but not yet pruned: it must be the record the checkpoint names.
            const OrdinarySaveRecord::Decoded covered
                = OrdinarySaveRecord::decode(readFile(name, folder, maximumRecordBytes));
            requireJournal(
                covered.record.scope == owner && covered.digest == ledger.recordDigests[revision - 1]);
            continue;
        }
        requireJournal(revision == ledger.count + 1 + records.size());
        records.push_back(name);
    }
    // Records the last read included or the journal appended since are taken from its ledger while their
    // files are the ones it verified.
    std::vector<journalfiles::KeptFile> kept;
    if (sameCheckpoint && replay.records.size() <= records.size()) {
        for (std::size_t index = 0; index < replay.records.size(); ++index) {
            std::optional<journalfiles::KeptFile> same
                = replay.records[index].recognised(folder, records[index], maximumRecordBytes);
            if (!same)
                break;
            kept.push_back(std::move(*same));
        }
        if (kept.size() == replay.records.size()) {
            ledger = replay.afterRecords;
            if (stored.revision > afterCheckpoint.count && stored.revision <= ledger.count) {
                requireJournal(ledger.recordDigests[stored.revision - 1] == stored.digest);
                headMatched = true;
            }
        } else {
            kept.clear();
        }
    }
    for (std::size_t index = kept.size(); index < records.size(); ++index) {
        journalfiles::StampedFile file
            = journalfiles::readStampedJournalFile(records[index], folder, maximumRecordBytes);
        ledger.include(file.bytes, owner);
        kept.push_back(journalfiles::KeptFile::of(std::move(file)));
        if (ledger.count == stored.revision) {
            requireJournal(lastDigest() == stored.digest);
            headMatched = true;
        }
    }
    requireJournal(headMatched);
    replay = { owner.storageKey(), std::move(checkpoint), afterCheckpoint, std::move(kept), ledger };
    if (!names.pendingRecords.empty()) {
        const std::string& pending = names.pendingRecords.front();
        const std::vector<std::uint8_t> bytes
            = journalfiles::readForRecovery([&] { return readFile(pending, folder, maximumRecordBytes); });
        ledger = includedOrRecovery(
            ledger, [&](OrdinarySaveLedger<Forms>& copy) { copy.include(bytes, owner); });
        installPendingRecord(pending, ledger.count, folder);
    }
    rollHeadForward({ owner.storageKey(), ledger.count, lastDigest() }, stored, names, folder);
    if (names.hasCheckpointPending) {
        const std::vector<std::uint8_t> pending = readPendingCheckpoint(folder);
        if (OrdinarySaveCheckpoint::make(ledger).encoded() != pending)
            throw TradeJournalError(TradeJournalError::Case::recoveryRequired);
        installPendingCheckpoint(folder);
        ledger.compactedCount = ledger.count;
        ledger.byteCount = 0;
    }
    // Pruning flushes the folder, which is worth it only when a covered file is left to delete.
    if (std::ranges::any_of(
            names.revisions, [&](const auto& entry) { return entry.first <= ledger.compactedCount; }))
        prune(ledger.compactedCount, folder, false);
    return ledger;
}

} // namespace pryltradestorage
