/*
 * Condenses a ledger into one file and rebuilds the ledger from it. Going out, `make` copies the
 * ledger's lists and turns the snapshot's typed parts into bytes through `Forms`, and `encoded`
 * frames the result. Coming back, `decodeFile` checks the frame alone, and `ledger` compares the
 * lists with one another, with the newest record and with the current upload before it fills a
 * ledger. A checkpoint from `decodeFile` therefore holds unproven content until `ledger` has
 * returned.
 */
#pragma once

#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pryltradestorage {

// One owner's ledger condensed into a self-checking file ("CHECKPOINT"), so that the record files it
// covers can be deleted: every operation id, abort and settlement, every record digest, the newest record
// whole, and the current upload in its persisted forms.
struct OrdinarySaveCheckpoint {
    static constexpr std::string_view magic = "QUORSCP2";

    std::int64_t schema = 2;
    OrdinarySaveOwner owner;
    std::int64_t count = 0;
    std::vector<std::string> operations;
    std::vector<OrdinarySaveAbortReference> aborts;
    std::vector<OrdinarySaveCompletion> completions;
    std::vector<std::string> recordDigests;
    OrdinarySaveRecord latestRecord;
    OrdinarySaveBytes intent;
    // At most one of `accepted` and `aborted` is set; with neither, the current upload is still
    // pending.
    std::optional<OrdinarySaveBytes> accepted;
    std::optional<std::string> abortOperation;
    std::optional<OrdinarySaveBytes> aborted;

    // The checkpoint of `ledger`; invalidTransition for a ledger without a record.
    template <OrdinarySaveForms Forms>
    static OrdinarySaveCheckpoint make(const OrdinarySaveLedger<Forms>& ledger);

    // The file: magic, the payload's SHA-256 as hexadecimal text, the canonical JSON payload.
    OrdinarySaveBytes encoded() const;
    // Checks the framing and the canonical form (corruptJournal) without looking inside.
    static OrdinarySaveCheckpoint decodeFile(std::span<const std::uint8_t> file);
    // `decodeFile`, then `ledger` once as a proof of the content.
    template <OrdinarySaveForms Forms>
    static OrdinarySaveCheckpoint decode(std::span<const std::uint8_t> file)
    {
        OrdinarySaveCheckpoint checkpoint = decodeFile(file);
        checkpoint.ledger<Forms>();
        return checkpoint;
    }

    // Proves the checkpoint consistent and rebuilds the ledger it condenses, with `compactedCount` equal
    // to its count and no replayed bytes.
    template <OrdinarySaveForms Forms> OrdinarySaveLedger<Forms> ledger() const;

    bool operator==(const OrdinarySaveCheckpoint&) const = default;
};

nlohmann::json toJson(const OrdinarySaveCheckpoint& checkpoint);
// Reads the twelve keys (the last three only when present); JSON errors otherwise.
OrdinarySaveCheckpoint ordinarySaveCheckpointFromJson(const nlohmann::json& object);

template <OrdinarySaveForms Forms>
OrdinarySaveCheckpoint OrdinarySaveCheckpoint::make(const OrdinarySaveLedger<Forms>& ledger)
{
    ordinarysavedetail::require(ledger.snapshot && ledger.record, TradeJournalError::Case::invalidTransition);
    const OrdinarySaveSnapshot<Forms>& snapshot = *ledger.snapshot;
    OrdinarySaveCheckpoint checkpoint;
    checkpoint.owner = snapshot.owner;
    checkpoint.count = static_cast<std::int64_t>(ledger.count);
    // `operationOrder` and not the set `operations`: `ledger()` needs the uploads in order, to
    // find the current one last and to match completions by position, and the set it rebuilds also
    // mixes in abort ids.
    checkpoint.operations = ledger.operationOrder;
    checkpoint.aborts = ledger.aborts;
    checkpoint.completions = ledger.completions;
    checkpoint.recordDigests = ledger.recordDigests;
    checkpoint.latestRecord = *ledger.record;
    checkpoint.intent = Forms::persistenceData(snapshot.intent);
    if (snapshot.acceptedReceipt)
        checkpoint.accepted = Forms::acceptedReceiptData(snapshot.intent, *snapshot.acceptedReceipt);
    if (snapshot.abortIntent)
        checkpoint.abortOperation = Forms::abortOperationID(*snapshot.abortIntent);
    if (snapshot.abortedProof)
        checkpoint.aborted = Forms::proofPersistenceData(*snapshot.abortedProof);
    return checkpoint;
}

template <OrdinarySaveForms Forms> OrdinarySaveLedger<Forms> OrdinarySaveCheckpoint::ledger() const
{
    using ordinarysavedetail::require;
    using Case = TradeJournalError::Case;
    const auto isOperationID = [](const std::string& id) { return JournalCodec::hex(id, 32); };

    owner.validate();
    // Later lines lean on this: with `count` at least 1 and one digest per record,
    // `recordDigests.back()` exists. Testing `count >= 1` first also keeps a negative value out of
    // the unsigned casts.
    require(schema == 2 && count >= 1
            && static_cast<std::uint64_t>(count) <= OrdinarySaveLimits::maximumRecords
            && recordDigests.size() == static_cast<std::size_t>(count),
        Case::corruptJournal);
    // Every covered record accounts for one entry in exactly one of these lists: an upload that
    // was prepared, then abort prepared, then aborted gives 1 + 1 + 1 = 3.
    require(operations.size() + aborts.size() + completions.size() == static_cast<std::size_t>(count),
        Case::corruptJournal);
    const std::set<std::string> uploadOperations(operations.begin(), operations.end());
    require(uploadOperations.size() == operations.size() && std::ranges::all_of(operations, isOperationID)
            && std::ranges::all_of(
                recordDigests, [](const std::string& digest) { return JournalCodec::hex(digest, 64); }),
        Case::corruptJournal);
    // For `count` 3 this is index 1, the digest of record 2; record 1 has no predecessor, so its
    // field must be empty.
    const std::optional<std::string> previousDigest
        = count == 1 ? std::nullopt : std::optional(recordDigests[recordDigests.size() - 2]);
    // The digest is computed anew from the record's payload, so the whole record kept here has to
    // be the one the digest list ends with.
    require(latestRecord.scope == owner && latestRecord.schema == 1
            && latestRecord.revision == static_cast<std::uint64_t>(count)
            && JournalCodec::digest(latestRecord.encoded().payload) == recordDigests.back()
            && latestRecord.previousDigest == previousDigest,
        Case::corruptJournal);
    require(!(accepted && aborted), Case::corruptJournal);

    typename Forms::Intent restored = Forms::restoreIntent(intent);
    const std::string intentOperation = Forms::operationID(restored);
    require(std::string(Forms::accountID(restored)) == owner.accountID && !operations.empty()
            && operations.back() == intentOperation,
        Case::wrongScope);

    // Ids already in use, by uploads and aborts alike. An abort may not reuse one, must target a
    // listed upload, and may not target an upload that an earlier reference already targets.
    std::set<std::string> known = uploadOperations;
    std::map<std::string, std::string> abortTargets;
    std::set<std::string> abortedTargets;
    for (const OrdinarySaveAbortReference& reference : aborts) {
        require(isOperationID(reference.operation) && uploadOperations.contains(reference.target)
                && !known.contains(reference.operation) && !abortedTargets.contains(reference.target),
            Case::corruptJournal);
        known.insert(reference.operation);
        abortedTargets.insert(reference.target);
        abortTargets.emplace(reference.operation, reference.target);
    }

    std::vector<typename Forms::AbortedProof> proofs;
    std::vector<std::string> settled;
    for (const OrdinarySaveCompletion& completion : completions) {
        if (completion.completionCase == OrdinarySaveCompletion::Case::accepted) {
            const typename Forms::Receipt receipt = Forms::decodeReceipt(completion.data);
            require(std::string(Forms::receiptAccountID(receipt)) == owner.accountID
                    && Forms::receiptIsOnlineCheckpoint(receipt),
                Case::wrongScope);
            settled.push_back(Forms::receiptTransactionID(receipt));
        } else {
            typename Forms::AbortedProof proof = Forms::decodeAbortedProof(completion.data);
            require(std::string(Forms::proofAccountID(proof)) == owner.accountID, Case::wrongScope);
            settled.push_back(Forms::proofTargetOperationID(proof));
            proofs.push_back(std::move(proof));
        }
    }
    // Uploads settle in the order they were prepared, so the settled ids must be a prefix of
    // `operations`: for A, B, C, the list A, B passes and B, A does not. The size test comes first
    // because `std::equal` reads as many elements of `operations` as `settled` has.
    require(
        settled.size() <= operations.size() && std::equal(settled.begin(), settled.end(), operations.begin()),
        Case::corruptJournal);
    const bool pending = !accepted && !aborted;
    // Only the newest upload may be open: three uploads go with two completions while it is
    // pending and with three once it has ended.
    require(completions.size() + (pending ? 1 : 0) == operations.size(), Case::corruptJournal);
    for (const typename Forms::AbortedProof& proof : proofs) {
        const std::string operation = Forms::proofOperationID(proof);
        const std::string target = Forms::proofTargetOperationID(proof);
        // A proof may name an abort operation that no reference recorded; its id then joins the
        // known ones. An id already known must be an abort of the same target, so an upload's id
        // fails here because `abortTargets` has no entry for it.
        if (!known.contains(operation)) {
            known.insert(operation);
            abortTargets.emplace(operation, target);
            continue;
        }
        const auto remembered = abortTargets.find(operation);
        require(remembered != abortTargets.end() && remembered->second == target, Case::corruptJournal);
    }

    OrdinarySaveSnapshot<Forms> snapshot { owner, restored, std::nullopt, std::nullopt, std::nullopt,
        { owner.storageKey(), static_cast<std::uint64_t>(count), recordDigests.back() } };
    if (accepted)
        snapshot.acceptedReceipt = Forms::restoreAcceptedReceipt(restored, *accepted);
    if (abortOperation)
        snapshot.abortIntent = Forms::abortIntent(restored, *abortOperation);
    if (aborted)
        snapshot.abortedProof = Forms::restoreAbortedProof(*aborted, restored);
    // At most one reference can match, as the loop above refuses a second for the same target.
    // Without one, `abortOperation` must be absent, even when the upload ended with an aborted
    // proof.
    const auto lastAbort = std::ranges::find_if(aborts.rbegin(), aborts.rend(),
        [&](const OrdinarySaveAbortReference& reference) { return reference.target == intentOperation; });
    require(lastAbort == aborts.rend() ? !abortOperation : abortOperation == lastAbort->operation,
        Case::corruptJournal);

    const OrdinarySaveEvent& event = latestRecord.event;
    // Every event other than accepted is compared with an aborted completion here, so the result
    // has meaning only in the accepted and aborted cases, the two that read it.
    const bool lastCompletionIs = !completions.empty()
        && completions.back().completionCase
            == (event.eventCase == OrdinarySaveEvent::Case::accepted ? OrdinarySaveCompletion::Case::accepted
                                                                     : OrdinarySaveCompletion::Case::aborted)
        && completions.back().data == event.data;
    // The newest record's event has to explain the current state: after prepared nothing else may
    // be set, after abort prepared no outcome, and after an outcome the same bytes must stand in
    // the event, the checkpoint field and the last completion.
    switch (event.eventCase) {
    case OrdinarySaveEvent::Case::prepared:
        require(event.data == intent && !accepted && !abortOperation && !aborted, Case::corruptJournal);
        break;
    case OrdinarySaveEvent::Case::accepted:
        require(accepted == event.data && lastCompletionIs, Case::corruptJournal);
        break;
    case OrdinarySaveEvent::Case::abortPrepared:
        require(abortOperation == event.operationID && !accepted && !aborted, Case::corruptJournal);
        break;
    case OrdinarySaveEvent::Case::aborted:
        require(aborted == event.data && lastCompletionIs, Case::corruptJournal);
        break;
    }

    OrdinarySaveLedger<Forms> ledger;
    ledger.snapshot = std::move(snapshot);
    ledger.record = latestRecord;
    ledger.count = static_cast<std::uint64_t>(count);
    ledger.operations = std::move(known);
    ledger.operationOrder = operations;
    ledger.aborts = aborts;
    ledger.completions = completions;
    ledger.recordDigests = recordDigests;
    ledger.compactedCount = ledger.count;
    return ledger;
}

} // namespace pryltradestorage
