/*
 * Adapts the save service's upload, receipt, abort and proof values to the two journal templates,
 * which are instantiated with it at the end. The struct holds no state: its functions are static
 * and work on the values they are handed. An upload is turned into bytes and back through its
 * intent, and its outcome is either an accepted receipt or an aborted proof, each with forms to
 * decode, restore and identify it.
 */
#pragma once

#include "PrylTrade/ledger/ServiceSaveAbortedProof.hpp"
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveJournal.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveJournalWorker.hpp"

#include <span>
#include <string>

namespace prylsavecoordinator {

// The ordinary save journal over the save service's own upload values: what it records is exactly what is
// sent, so a journaled upload, abort or outcome can be replayed against the service unchanged.
struct ServiceOrdinarySaveForms {
    using Intent = pryltrade::ServiceSaveIntent;
    using Receipt = pryltrade::ServiceSaveReceipt;
    using AbortIntent = pryltrade::ServiceSaveAbortIntent;
    using AbortedProof = pryltrade::ServiceSaveAbortedProof;
    using Bytes = pryltradestorage::OrdinarySaveBytes;
    using Data = std::span<const std::uint8_t>;

    static Intent restoreIntent(Data bytes) { return Intent::restore(bytes); }
    static Bytes persistenceData(const Intent& intent) { return intent.persistenceData(); }
    static std::string operationID(const Intent& intent) { return intent.operationID(); }
    // The account comes from the scope of the intent's base, the save the upload was made on.
    static std::string accountID(const Intent& intent) { return intent.base().scope.accountID; }

    // The receipt is encoded through the intent it answers, so restoreAcceptedReceipt needs that
    // intent again to read it back.
    static Bytes acceptedReceiptData(const Intent& intent, const Receipt& receipt)
    {
        return intent.acceptedReceiptData(receipt);
    }
    static Receipt restoreAcceptedReceipt(const Intent& intent, Data bytes)
    {
        return intent.restoreAcceptedReceipt(bytes);
    }
    // Takes no intent, unlike restoreAcceptedReceipt, so nothing here ties the receipt to an
    // upload.
    static Receipt decodeReceipt(Data bytes)
    {
        return pryltrade::ServiceSaveReceiptPersistence::decode(bytes);
    }
    static std::string receiptAccountID(const Receipt& receipt) { return receipt.scope.accountID; }
    static std::string receiptTransactionID(const Receipt& receipt) { return receipt.transactionID; }
    static bool receiptIsOnlineCheckpoint(const Receipt& receipt)
    {
        return receipt.purpose == pryltrade::ServiceSavePurpose::onlineCheckpoint;
    }

    static AbortIntent abortIntent(const Intent& intent, const std::string& operationID)
    {
        return AbortIntent(intent, operationID);
    }
    static std::string abortOperationID(const AbortIntent& abort) { return abort.operationID(); }

    // The last argument is left empty here and in restoreAbortedProof, so both hold a proof
    // against the intent alone.
    static void validateAbortedProof(const AbortedProof& proof, const Intent& intent)
    {
        proof.validate(intent, std::nullopt);
    }
    static AbortedProof restoreAbortedProof(Data bytes, const Intent& intent)
    {
        return AbortedProof::restore(bytes, intent, std::nullopt);
    }
    // Decodes without an intent; validateAbortedProof is the step that checks such a proof against
    // an upload.
    static AbortedProof decodeAbortedProof(Data bytes)
    {
        return pryltrade::ServiceSaveAbortedProofPersistence::decode(bytes);
    }
    static Bytes proofPersistenceData(const AbortedProof& proof) { return proof.persistenceData(); }
    static std::string proofAccountID(const AbortedProof& proof) { return proof.scope.accountID; }
    static std::string proofOperationID(const AbortedProof& proof) { return proof.operationID; }
    // A proof carries two operation ids, its own above and its target's here, which must not be
    // swapped.
    static std::string proofTargetOperationID(const AbortedProof& proof) { return proof.targetOperationID; }
};

using OrdinarySaveJournal = pryltradestorage::OrdinarySaveJournal<ServiceOrdinarySaveForms>;
using OrdinarySaveJournalWorker = pryltradestorage::OrdinarySaveJournalWorker<ServiceOrdinarySaveForms>;
using OrdinarySaveSnapshot = OrdinarySaveJournal::Snapshot;

} // namespace prylsavecoordinator
