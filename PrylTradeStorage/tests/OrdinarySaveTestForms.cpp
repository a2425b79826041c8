#include "PrylTradeStorage/tests/OrdinarySaveTestForms.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>

namespace ordinarytests {
namespace {

using pryltradestorage::OrdinarySaveBytes;
namespace JournalCodec = pryltradestorage::JournalCodec;

void requireForm(bool condition, FormsError::Case errorCase = FormsError::Case::malformed)
{
    if (!condition)
        throw FormsError(errorCase);
}

// The object's texts under exactly `keys`, accepted only when the bytes are its canonical JSON.
std::vector<std::string> exactTexts(std::span<const std::uint8_t> bytes, const std::vector<std::string>& keys)
{
    const nlohmann::json object = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    requireForm(object.is_object() && object.size() == keys.size());
    std::vector<std::string> texts;
    for (const std::string& key : keys) {
        requireForm(object.contains(key) && object[key].is_string());
        texts.push_back(object[key].get<std::string>());
    }
    requireForm(std::ranges::equal(JournalCodec::encode(object), bytes));
    return texts;
}

OrdinarySaveBytes persisted(const nlohmann::json& object)
{
    return JournalCodec::encode(object);
}

} // namespace

Intent TestForms::restoreIntent(std::span<const std::uint8_t> bytes)
{
    const auto texts = exactTexts(bytes, { "accountID", "image", "operationID" });
    requireForm(JournalCodec::hex(texts[2], 32));
    return { texts[0], texts[2], texts[1] };
}

OrdinarySaveBytes TestForms::persistenceData(const Intent& intent)
{
    return persisted({ { "accountID", intent.accountID }, { "image", intent.image },
        { "operationID", intent.operationID } });
}

OrdinarySaveBytes TestForms::acceptedReceiptData(const Intent& intent, const Receipt& receipt)
{
    requireForm(receipt.transactionID == intent.operationID && receipt.accountID == intent.accountID
            && receiptIsOnlineCheckpoint(receipt),
        FormsError::Case::foreignReceipt);
    return persisted({ { "accountID", receipt.accountID }, { "purpose", receipt.purpose },
        { "transactionID", receipt.transactionID } });
}

Receipt TestForms::restoreAcceptedReceipt(const Intent& intent, std::span<const std::uint8_t> bytes)
{
    Receipt receipt = decodeReceipt(bytes);
    acceptedReceiptData(intent, receipt);
    return receipt;
}

Receipt TestForms::decodeReceipt(std::span<const std::uint8_t> bytes)
{
    const auto texts = exactTexts(bytes, { "accountID", "purpose", "transactionID" });
    return { texts[0], texts[2], texts[1] };
}

AbortIntent TestForms::abortIntent(const Intent& intent, const std::string& operationID)
{
    requireForm(JournalCodec::hex(operationID, 32) && operationID != intent.operationID,
        FormsError::Case::refusedAbort);
    return { intent.operationID, operationID };
}

void TestForms::validateAbortedProof(const AbortedProof& proof, const Intent& intent)
{
    requireForm(proof.targetOperationID == intent.operationID && proof.accountID == intent.accountID
            && proof.operationID != intent.operationID,
        FormsError::Case::foreignProof);
}

AbortedProof TestForms::restoreAbortedProof(std::span<const std::uint8_t> bytes, const Intent& intent)
{
    AbortedProof proof = decodeAbortedProof(bytes);
    validateAbortedProof(proof, intent);
    return proof;
}

AbortedProof TestForms::decodeAbortedProof(std::span<const std::uint8_t> bytes)
{
    const auto texts = exactTexts(bytes, { "accountID", "operationID", "targetOperationID" });
    requireForm(JournalCodec::hex(texts[1], 32) && JournalCodec::hex(texts[2], 32));
    return { texts[0], texts[1], texts[2] };
}

OrdinarySaveBytes TestForms::proofPersistenceData(const AbortedProof& proof)
{
    return persisted({ { "accountID", proof.accountID }, { "operationID", proof.operationID },
        { "targetOperationID", proof.targetOperationID } });
}

std::string operationID(unsigned n)
{
    char text[33];
    std::snprintf(text, sizeof text, "%032x", n);
    return text;
}

Intent intent(unsigned n, const std::string& account, std::size_t imageBytes)
{
    return { account, operationID(n), std::string(imageBytes, static_cast<char>('a' + n % 26)) };
}

Receipt receiptFor(const Intent& intent)
{
    return { intent.accountID, intent.operationID, "online-checkpoint" };
}

AbortedProof proofFor(const Intent& intent, const std::string& abortOperationID)
{
    return { intent.accountID, abortOperationID, intent.operationID };
}

pryltradestorage::OrdinarySaveOwner sampleOwner(const std::string& account)
{
    return pryltradestorage::OrdinarySaveOwner::make(account, "https://saves.example.com", "/api");
}

OrdinarySaveBytes RecordChain::next(const pryltradestorage::OrdinarySaveEvent& event)
{
    pryltradestorage::OrdinarySaveRecord record { 1, m_owner, ++m_revision, m_digest, event };
    auto encoded = record.encoded();
    m_digest = JournalCodec::digest(encoded.payload);
    return std::move(encoded.file);
}

OrdinarySaveBytes RecordChain::prepared(unsigned n)
{
    return next(pryltradestorage::OrdinarySaveEvent::prepared(
        TestForms::persistenceData(intent(n, m_owner.accountID))));
}

OrdinarySaveBytes RecordChain::accepted(unsigned n)
{
    const Intent upload = intent(n, m_owner.accountID);
    return next(pryltradestorage::OrdinarySaveEvent::accepted(
        TestForms::acceptedReceiptData(upload, receiptFor(upload))));
}

} // namespace ordinarytests
