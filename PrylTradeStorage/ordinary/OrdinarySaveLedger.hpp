#pragma once

#include "PrylTradeStorage/ordinary/OrdinarySaveForms.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pryltradestorage {

// Limits of one owner's journal, shared by its records, ledger, checkpoint and disk layer.
namespace OrdinarySaveLimits {
constexpr std::uint64_t maximumRecordBytes = 327680;
constexpr std::uint64_t maximumLedgerBytes = 67108864;
constexpr std::uint64_t maximumRecords = 100000;
constexpr std::uint64_t maximumCheckpointBytes = 67108864;
} // namespace OrdinarySaveLimits

// The newest upload of one owner after replaying its records.
template <OrdinarySaveForms Forms> struct OrdinarySaveSnapshot {
    OrdinarySaveOwner owner;
    typename Forms::Intent intent;
    std::optional<typename Forms::Receipt> acceptedReceipt;
    std::optional<typename Forms::AbortIntent> abortIntent;
    std::optional<typename Forms::AbortedProof> abortedProof;
    OrdinarySaveToken token;

    // Neither accepted nor proven aborted; an abort intent alone leaves the upload pending.
    bool isPending() const { return !acceptedReceipt && !abortedProof; }

    bool operator==(const OrdinarySaveSnapshot&) const = default;
};

namespace ordinarysavedetail {

[[noreturn]] inline void refuse(TradeJournalError::Case errorCase)
{
    throw TradeJournalError(errorCase);
}

inline void require(bool condition, TradeJournalError::Case errorCase)
{
    if (!condition)
        refuse(errorCase);
}

} // namespace ordinarysavedetail

// The transition function: the snapshot after `record` (whose payload digest is `digest`) on `prior`.
// Refuses a record that does not follow from `prior`.
template <OrdinarySaveForms Forms>
OrdinarySaveSnapshot<Forms> applying(const OrdinarySaveRecord& record,
    const std::optional<OrdinarySaveSnapshot<Forms>>& prior, const std::string& digest)
{
    using ordinarysavedetail::require;
    using Case = TradeJournalError::Case;
    record.scope.validate();
    require(record.schema == 1, Case::corruptJournal);
    require(record.revision == (prior ? prior->token.revision : 0) + 1, Case::corruptJournal);
    require(record.previousDigest == (prior ? std::optional(prior->token.digest) : std::nullopt),
        Case::corruptJournal);
    require(!prior || prior->owner == record.scope, Case::corruptJournal);

    const OrdinarySaveToken token { record.scope.storageKey(), record.revision, digest };
    const OrdinarySaveEvent& event = record.event;
    if (event.eventCase == OrdinarySaveEvent::Case::prepared) {
        require(!prior || !prior->isPending(), Case::outstandingReservation);
        typename Forms::Intent intent = Forms::restoreIntent(event.data);
        require(std::string(Forms::accountID(intent)) == record.scope.accountID, Case::wrongScope);
        return { record.scope, std::move(intent), std::nullopt, std::nullopt, std::nullopt, token };
    }
    require(prior && prior->isPending(), Case::invalidTransition);
    OrdinarySaveSnapshot<Forms> next = *prior;
    next.owner = record.scope;
    next.token = token;
    switch (event.eventCase) {
    case OrdinarySaveEvent::Case::accepted:
        next.acceptedReceipt = Forms::restoreAcceptedReceipt(prior->intent, event.data);
        break;
    case OrdinarySaveEvent::Case::abortPrepared:
        require(!prior->abortIntent, Case::invalidTransition);
        next.abortIntent = Forms::abortIntent(prior->intent, event.operationID);
        break;
    default:
        next.abortedProof = Forms::restoreAbortedProof(event.data, prior->intent);
        break;
    }
    return next;
}

// Everything one owner's journal must remember across all its records: the newest upload, every
// operation id ever used, the aborts, the settlements and the digest of every record.
template <OrdinarySaveForms Forms> struct OrdinarySaveLedger {
    using Snapshot = OrdinarySaveSnapshot<Forms>;

    std::optional<Snapshot> snapshot;
    std::optional<OrdinarySaveRecord> record;
    std::uint64_t count = 0;
    // Bytes of the record files included into this value since it was built.
    std::uint64_t byteCount = 0;
    std::set<std::string> operations;
    std::vector<std::string> operationOrder;
    std::vector<OrdinarySaveAbortReference> aborts;
    std::vector<OrdinarySaveCompletion> completions;
    std::vector<std::string> recordDigests;
    // Records the newest checkpoint covers; set by the checkpoint and the disk layer only.
    std::uint64_t compactedCount = 0;

    // Replays one record file of `owner`. A failure leaves this value partly changed: include into a copy.
    void include(std::span<const std::uint8_t> file, const OrdinarySaveOwner& owner)
    {
        OrdinarySaveRecord::Decoded decoded = OrdinarySaveRecord::decode(file);
        ordinarysavedetail::require(decoded.record.scope == owner, TradeJournalError::Case::wrongScope);
        Snapshot next = applying<Forms>(decoded.record, snapshot, decoded.digest);
        add(std::move(decoded.record), std::move(decoded.digest), std::move(next), file.size());
    }

    // Adds `record`, of `fileBytes` bytes and payload digest `digest`, whose transition on `snapshot` gave
    // `next`, after the checks that span the owner's records. A failure leaves this value partly changed.
    void add(OrdinarySaveRecord record, std::string digest, Snapshot next, std::size_t fileBytes)
    {
        using ordinarysavedetail::require;
        using Case = TradeJournalError::Case;
        const OrdinarySaveEvent& event = record.event;
        switch (event.eventCase) {
        case OrdinarySaveEvent::Case::prepared: {
            const std::string operation = Forms::operationID(next.intent);
            require(operations.insert(operation).second, Case::invalidTransition);
            operationOrder.push_back(operation);
            break;
        }
        case OrdinarySaveEvent::Case::accepted:
            completions.push_back({ OrdinarySaveCompletion::Case::accepted, event.data });
            break;
        case OrdinarySaveEvent::Case::abortPrepared:
            require(operations.insert(event.operationID).second, Case::invalidTransition);
            aborts.push_back({ event.operationID, Forms::operationID(next.intent) });
            break;
        case OrdinarySaveEvent::Case::aborted: {
            require(next.abortedProof.has_value(), Case::invalidTransition);
            const std::string proofOperation = Forms::proofOperationID(*next.abortedProof);
            const OrdinarySaveAbortReference pairing { proofOperation,
                Forms::proofTargetOperationID(*next.abortedProof) };
            if (operations.contains(proofOperation))
                require(std::ranges::find(aborts, pairing) != aborts.end(), Case::invalidTransition);
            else
                operations.insert(proofOperation);
            completions.push_back({ OrdinarySaveCompletion::Case::aborted, event.data });
            break;
        }
        }
        recordDigests.push_back(std::move(digest));
        byteCount += fileBytes;
        require(byteCount <= OrdinarySaveLimits::maximumLedgerBytes, Case::capacityExceeded);
        snapshot = std::move(next);
        this->record = std::move(record);
        ++count;
    }
};

} // namespace pryltradestorage
