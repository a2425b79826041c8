#pragma once

#include "PrylTradeStorage/ordinary/OrdinarySaveCheckpoint.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveDisk.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace pryltradestorage {

// The write-ahead journal of ordinary save uploads: an upload is recorded before it is sent and settled
// after the service answers (accepted, or aborted after an abort intent), so that an upload interrupted
// by a crash or a lost reply can be settled later from the journal alone. Every call locks the owner's
// folder, rebuilds the owner's ledger from the files, checks the call against the newest state and the
// caller's token, and appends at most one record. Calls on one object run one at a time. A failed system
// call or a failed write poisons the object: it then refuses every call until it is replaced.
template <OrdinarySaveForms Forms> class OrdinarySaveJournal {
public:
    using Intent = typename Forms::Intent;
    using Snapshot = OrdinarySaveSnapshot<Forms>;
    using Ledger = OrdinarySaveLedger<Forms>;

    explicit OrdinarySaveJournal(std::string directory, OrdinarySaveFault fault = {})
        : m_disk(std::move(directory), std::move(fault))
    {
    }

    // The owner's newest upload; nothing before its first record.
    std::optional<Snapshot> load(const OrdinarySaveOwner& owner)
    {
        const std::lock_guard lock(m_calls);
        return run(owner, [](const Ledger& ledger, int) { return ledger.snapshot; });
    }

    // Records `intent` as the owner's new pending upload. `replacing` is the token of the state the caller
    // last saw (none before the first upload); repeating the pending intent writes nothing.
    Snapshot prepare(const Intent& intent, const OrdinarySaveOwner& owner,
        const std::optional<OrdinarySaveToken>& replacing)
    {
        const std::lock_guard lock(m_calls);
        guard();
        require(std::string(Forms::accountID(intent)) == owner.accountID, Case::wrongScope);
        OrdinarySaveBytes data = Forms::persistenceData(intent);
        return run(owner, [&](const Ledger& ledger, int folder) {
            const std::optional<Snapshot>& current = ledger.snapshot;
            if (current && current->isPending() && current->intent == intent) {
                require(!current->abortIntent, Case::invalidTransition);
                require(!replacing
                        || (replacing->ownerKey == owner.storageKey() && knowsPresent(ledger, *replacing)),
                    Case::staleRevision);
                return *current;
            }
            require(!current || !current->isPending(), Case::outstandingReservation);
            require(current ? replacing == current->token : !replacing, Case::staleRevision);
            require(!ledger.operations.contains(Forms::operationID(intent)), Case::invalidTransition);
            requireRoom(ledger, 3);
            return append(OrdinarySaveEvent::prepared(std::move(data)), owner, ledger, folder);
        });
    }

    // Records the service's receipt of the pending upload.
    Snapshot recordAccepted(const typename Forms::Receipt& receipt, const OrdinarySaveOwner& owner,
        const OrdinarySaveToken& expected)
    {
        const std::lock_guard lock(m_calls);
        return run(owner, [&](const Ledger& ledger, int folder) {
            const Snapshot& current = existing(ledger, owner, expected);
            OrdinarySaveBytes data = Forms::acceptedReceiptData(current.intent, receipt);
            if (current.acceptedReceipt == receipt && knowsPresent(ledger, expected))
                return current;
            require(current.isPending(), Case::invalidTransition);
            require(expected == current.token, Case::staleRevision);
            return append(OrdinarySaveEvent::accepted(std::move(data)), owner, ledger, folder);
        });
    }

    // Records the intent to abort the pending upload under the new operation id `operationID`.
    Snapshot prepareAbort(
        const std::string& operationID, const OrdinarySaveOwner& owner, const OrdinarySaveToken& expected)
    {
        const std::lock_guard lock(m_calls);
        return run(owner, [&](const Ledger& ledger, int folder) {
            const Snapshot& current = existing(ledger, owner, expected);
            require(current.isPending(), Case::invalidTransition);
            if (current.abortIntent
                && std::string(Forms::abortOperationID(*current.abortIntent)) == operationID
                && knowsPresent(ledger, expected))
                return current;
            require(expected == current.token, Case::staleRevision);
            require(
                !current.abortIntent && !ledger.operations.contains(operationID), Case::invalidTransition);
            Forms::abortIntent(current.intent, operationID);
            requireRoom(ledger, 2);
            return append(OrdinarySaveEvent::abortPrepared(operationID), owner, ledger, folder);
        });
    }

    // Records the service's proof that the pending upload was aborted.
    Snapshot recordAborted(const typename Forms::AbortedProof& proof, const OrdinarySaveOwner& owner,
        const OrdinarySaveToken& expected)
    {
        const std::lock_guard lock(m_calls);
        return run(owner, [&](const Ledger& ledger, int folder) {
            const Snapshot& current = existing(ledger, owner, expected);
            Forms::validateAbortedProof(proof, current.intent);
            if (current.abortedProof == proof && knowsPresent(ledger, expected))
                return current;
            require(current.isPending(), Case::invalidTransition);
            require(expected == current.token, Case::staleRevision);
            return append(
                OrdinarySaveEvent::aborted(Forms::proofPersistenceData(proof)), owner, ledger, folder);
        });
    }

    // Closes the owner's newest upload, which the service proved aborted, for good: it is never to be sent
    // again. `expected` must be the current token. The owner's folder, every record in it, moves into the
    // existing folder `aside` as `name` (OrdinarySaveDisk::moveOwnerAside), and the owner's journal starts
    // empty.
    void closeAborted(const OrdinarySaveOwner& owner, const OrdinarySaveToken& expected,
        const std::string& aside, const std::string& name)
    {
        const std::lock_guard lock(m_calls);
        guarded([&] {
            m_disk.moveOwnerAside(owner, aside, name, [&](int folder) {
                const Ledger ledger = m_disk.read<Forms>(folder, owner, m_replayed);
                const Snapshot& current = existing(ledger, owner, expected);
                require(current.abortedProof && !current.acceptedReceipt, Case::invalidTransition);
                require(expected == current.token, Case::staleRevision);
            });
        });
        m_replayed = {};
    }

private:
    using Case = TradeJournalError::Case;
    static constexpr std::uint64_t compactionInterval = 32;
    static constexpr std::uint64_t checkpointHeadroomBytes = 16384;

    static void require(bool condition, Case errorCase) { ordinarysavedetail::require(condition, errorCase); }

    void guard() const { require(!m_poisoned, Case::poisoned); }

    // Runs `call` on a healthy journal; a failed system call poisons it. The caller holds `m_calls`.
    template <typename Call> auto guarded(Call&& call)
    {
        guard();
        try {
            return call();
        } catch (const TradeJournalError& error) {
            if (error.errorCase() == Case::io)
                m_poisoned = true;
            throw;
        }
    }

    // Runs `body` on the owner's ledger under the disk layer's locks, guarded.
    template <typename Body> auto run(const OrdinarySaveOwner& owner, Body&& body)
    {
        return guarded([&] {
            return m_disk.withLock(owner,
                [&](int folder) { return body(m_disk.read<Forms>(folder, owner, m_replayed), folder); });
        });
    }

    // The snapshot a settling call works on: there must be one, and the token must be of this owner.
    static const Snapshot& existing(
        const Ledger& ledger, const OrdinarySaveOwner& owner, const OrdinarySaveToken& expected)
    {
        require(ledger.snapshot && expected.ownerKey == owner.storageKey(), Case::wrongScope);
        return *ledger.snapshot;
    }

    // The token names the newest state, or the one just before it (the caller's last call was written but
    // its reply was lost).
    static bool knowsPresent(const Ledger& ledger, const OrdinarySaveToken& token)
    {
        if (!ledger.snapshot)
            return false;
        const OrdinarySaveToken& newest = ledger.snapshot->token;
        return token == newest
            || (ledger.record && ledger.record->previousDigest == token.digest
                && newest.revision == token.revision + 1);
    }

    // Room for `records` more records of the largest size.
    static void requireRoom(const Ledger& ledger, std::uint64_t records)
    {
        require(ledger.count + records <= OrdinarySaveDisk::maximumRecords
                && ledger.byteCount + records * OrdinarySaveDisk::maximumRecordBytes
                    <= OrdinarySaveDisk::maximumLedgerBytes,
            Case::capacityExceeded);
    }

    Snapshot append(OrdinarySaveEvent event, const OrdinarySaveOwner& owner, const Ledger& ledger, int folder)
    {
        const bool prepared = event.eventCase == OrdinarySaveEvent::Case::prepared;
        OrdinarySaveRecord record;
        record.scope = owner;
        record.revision = ledger.count + 1;
        if (ledger.snapshot)
            record.previousDigest = ledger.snapshot->token.digest;
        record.event = std::move(event);
        const OrdinarySaveRecord::Encoded encoded = record.encoded();
        require(encoded.file.size() <= OrdinarySaveDisk::maximumRecordBytes, Case::capacityExceeded);
        std::string digest = JournalCodec::digest(encoded.payload);
        Snapshot next = applying<Forms>(record, ledger.snapshot, digest);
        Ledger grown = ledger;
        grown.add(std::move(record), std::move(digest), next, encoded.file.size());
        if (prepared)
            require(OrdinarySaveCheckpoint::make(grown).encoded().size() + checkpointHeadroomBytes
                    <= OrdinarySaveDisk::maximumCheckpointBytes,
                Case::capacityExceeded);
        try {
            m_disk.append(encoded.file, grown.count, folder);
            // The record was made and applied here: the next read need not decode it again.
            m_replayed.appended(owner.storageKey(), encoded.file, grown);
            if (grown.count - grown.compactedCount >= compactionInterval)
                m_disk.compact(grown, folder);
        } catch (...) {
            m_poisoned = true;
            throw;
        }
        return next;
    }

    OrdinarySaveDisk m_disk;
    OrdinarySaveReplay<Forms> m_replayed;
    std::mutex m_calls;
    bool m_poisoned = false;
};

} // namespace pryltradestorage
