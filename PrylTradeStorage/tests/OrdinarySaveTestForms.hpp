#pragma once

#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>

// A small model of the save service's upload values for the ordinary save journal's tests: an intent
// names its account and operation, a receipt accepts the operation whose id it carries as its
// transaction, a proof aborts the operation it targets. Each persisted form is canonical JSON and is
// restored only when it is written back byte for byte, as the service's forms are.
namespace ordinarytests {

struct FormsError : std::exception {
    enum class Case { malformed, foreignReceipt, refusedAbort, foreignProof };
    explicit FormsError(Case errorCase)
        : errorCase(errorCase)
    {
    }
    const char* what() const noexcept override { return "refused by the upload forms"; }
    Case errorCase;
};

struct Intent {
    std::string accountID;
    std::string operationID;
    std::string image;
    bool operator==(const Intent&) const = default;
};

struct Receipt {
    std::string accountID;
    std::string transactionID;
    std::string purpose;
    bool operator==(const Receipt&) const = default;
};

struct AbortIntent {
    std::string originalOperationID;
    std::string operationID;
    bool operator==(const AbortIntent&) const = default;
};

struct AbortedProof {
    std::string accountID;
    std::string operationID;
    std::string targetOperationID;
    bool operator==(const AbortedProof&) const = default;
};

struct TestForms {
    using Intent = ordinarytests::Intent;
    using Receipt = ordinarytests::Receipt;
    using AbortIntent = ordinarytests::AbortIntent;
    using AbortedProof = ordinarytests::AbortedProof;
    using Bytes = pryltradestorage::OrdinarySaveBytes;

    static Intent restoreIntent(std::span<const std::uint8_t> bytes);
    static Bytes persistenceData(const Intent& intent);
    static std::string operationID(const Intent& intent) { return intent.operationID; }
    static std::string accountID(const Intent& intent) { return intent.accountID; }

    static Bytes acceptedReceiptData(const Intent& intent, const Receipt& receipt);
    static Receipt restoreAcceptedReceipt(const Intent& intent, std::span<const std::uint8_t> bytes);
    static Receipt decodeReceipt(std::span<const std::uint8_t> bytes);
    static std::string receiptAccountID(const Receipt& receipt) { return receipt.accountID; }
    static std::string receiptTransactionID(const Receipt& receipt) { return receipt.transactionID; }
    static bool receiptIsOnlineCheckpoint(const Receipt& receipt)
    {
        return receipt.purpose == "online-checkpoint";
    }

    static AbortIntent abortIntent(const Intent& intent, const std::string& operationID);
    static std::string abortOperationID(const AbortIntent& abort) { return abort.operationID; }

    static void validateAbortedProof(const AbortedProof& proof, const Intent& intent);
    static AbortedProof restoreAbortedProof(std::span<const std::uint8_t> bytes, const Intent& intent);
    static AbortedProof decodeAbortedProof(std::span<const std::uint8_t> bytes);
    static Bytes proofPersistenceData(const AbortedProof& proof);
    static std::string proofAccountID(const AbortedProof& proof) { return proof.accountID; }
    static std::string proofOperationID(const AbortedProof& proof) { return proof.operationID; }
    static std::string proofTargetOperationID(const AbortedProof& proof) { return proof.targetOperationID; }
};

// Operation id number `n`: 32 lowercase hexadecimal digits.
std::string operationID(unsigned n);
// The upload of operation `n` for `account`, carrying an image of `imageBytes` characters.
Intent intent(unsigned n, const std::string& account = "account-1", std::size_t imageBytes = 16);
Receipt receiptFor(const Intent& intent);
AbortedProof proofFor(const Intent& intent, const std::string& abortOperationID);

// A valid owner; `account` tells owners apart.
pryltradestorage::OrdinarySaveOwner sampleOwner(const std::string& account = "account-1");

// Record files of one owner, each chained to the one before.
class RecordChain {
public:
    explicit RecordChain(pryltradestorage::OrdinarySaveOwner owner)
        : m_owner(std::move(owner))
    {
    }
    // The next record file carrying `event`.
    pryltradestorage::OrdinarySaveBytes next(const pryltradestorage::OrdinarySaveEvent& event);
    // The events of preparing and accepting upload `n`.
    pryltradestorage::OrdinarySaveBytes prepared(unsigned n);
    pryltradestorage::OrdinarySaveBytes accepted(unsigned n);

private:
    pryltradestorage::OrdinarySaveOwner m_owner;
    std::uint64_t m_revision = 0;
    std::optional<std::string> m_digest;
};

} // namespace ordinarytests
