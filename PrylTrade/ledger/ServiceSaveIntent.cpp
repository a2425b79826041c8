/*
 * Writes uploads and aborts down in one exact byte form and reads them back. An intent checks
 * itself when constructed, canonicalBody() gives the bytes whose SHA-256 names it, and
 * persistenceData() wraps that body with the base receipt and the local provenance. Both intent
 * restores rebuild the object through its constructor, write it again and accept the stored bytes
 * only if the two match. Stored receipts go through the same round trip. Records that fail raise
 * invalidRequest, stored receipts invalidResponse.
 */
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <limits>
#include <utility>

namespace pryltrade {
namespace {

using namespace ServiceLedgerTradeCodec;

constexpr std::int64_t storedReceiptLimit = 4096;
constexpr std::uint64_t largestPositive
    = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

void requireOr(bool condition, ServiceSaveError::Case errorCase)
{
    if (!condition)
        throw ServiceSaveError(errorCase);
}

// Runs `read`, turning whatever it throws into `errorCase`: stored forms are refused without detail.
template <typename Read> auto refusingAs(ServiceSaveError::Case errorCase, Read&& read)
{
    // Covers the errors of the JSON reader, the receipt reader and the constructors alike, so
    // callers of a restore have one error case to handle.
    try {
        return read();
    } catch (...) {
        throw ServiceSaveError(errorCase);
    }
}

std::string uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toStdString();
}

// Only the lowercase 8-4-4-4-12 text of a UUID.
QUuid uuid(const nlohmann::json& dict, const std::string& key)
{
    const std::string written = text(dict, key);
    // fromString() gives the null UUID for text it cannot read and also takes braces and capitals;
    // writing the value back and comparing refuses all of these.
    const QUuid value = QUuid::fromString(QString::fromStdString(written));
    require(uuidText(value) == written);
    return value;
}

nlohmann::json provenanceJSON(const ServiceSaveProvenance& provenance)
{
    return { { "cartridge", uuidText(provenance.cartridgeToken) },
        { "commit", uuidText(provenance.localCommitID) }, { "counter", provenance.saveCounter },
        { "frame", provenance.completionFrame }, { "generation", provenance.nativeGeneration },
        { "storage_digest", provenance.storageDigest } };
}

ServiceSaveProvenance readProvenance(const nlohmann::json& local)
{
    keys(local, { "cartridge", "generation", "frame", "commit", "storage_digest", "counter" });
    const std::int64_t counter = number(local, "counter");
    // Checked before the narrowing cast below, where 4294967296 would otherwise become 0.
    require(counter <= std::numeric_limits<std::uint32_t>::max());
    return ServiceSaveProvenance::make(uuid(local, "cartridge"),
        static_cast<std::uint64_t>(number(local, "generation")),
        static_cast<std::uint64_t>(number(local, "frame")), uuid(local, "commit"),
        hex(local, "storage_digest", 64), static_cast<std::uint32_t>(counter));
}

// The receipt as the reader accepts it; the reader's own error passes through.
void checkReceipt(const ServiceSaveReceipt& receipt)
{
    // Writes the receipt as JSON only to have the reader judge it; the decoded result is dropped.
    ServiceSaveCodec::decodeReceipt(receiptJSON(receipt));
}

// Stands a stored receipt's bytes back up, running `check` on it before the exact-form comparison.
template <typename Check> ServiceSaveReceipt restoreReceipt(std::span<const std::uint8_t> data, Check&& check)
{
    return refusingAs(ServiceSaveError::Case::invalidResponse, [&] {
        ServiceSaveReceipt receipt
            = ServiceSaveCodec::decodeReceipt(SaveIntentJSON::object(data, storedReceiptLimit));
        check(receipt);
        const auto written = json(receiptJSON(receipt));
        // The same content in another spelling, such as extra spaces or another member order,
        // fails here, so one receipt has one stored form.
        require(std::equal(written.begin(), written.end(), data.begin(), data.end()));
        return receipt;
    });
}

} // namespace

ServiceSaveProvenance ServiceSaveProvenance::make(QUuid cartridgeToken, std::uint64_t nativeGeneration,
    std::uint64_t completionFrame, QUuid localCommitID, std::string storageDigest, std::uint32_t saveCounter)
{
    requireOr(nativeGeneration >= 1 && nativeGeneration <= largestPositive && completionFrame >= 1
            && completionFrame <= largestPositive && platform::isLowercaseHex(storageDigest, 64),
        ServiceSaveError::Case::invalidRequest);
    return { cartridgeToken, nativeGeneration, completionFrame, localCommitID, std::move(storageDigest),
        saveCounter };
}

ServiceSaveIntent::ServiceSaveIntent(ServiceSaveReceipt base, std::string operationID,
    std::vector<std::uint8_t> image, ServiceSaveProvenance provenance)
    : m_base(std::move(base))
    , m_operationID(std::move(operationID))
    , m_image(std::move(image))
    , m_provenance(std::move(provenance))
{
    // Tests the members, since the parameters have been moved from. The revision bound leaves room
    // for the `revision + 1` that an accepted receipt must carry, and the distinct operation id
    // keeps that receipt's transaction from equalling the base's.
    requireOr(m_base.revision < std::numeric_limits<std::int64_t>::max()
            && platform::isLowercaseHex(m_operationID, 32) && m_operationID != m_base.transactionID
            && m_image.size() == ServiceSaveCodec::imageBytes,
        ServiceSaveError::Case::invalidRequest);
    checkReceipt(m_base);
}

std::string ServiceSaveIntent::imageDigest() const
{
    return ServiceSaveCodec::digest(m_image);
}

ServiceSaveAction ServiceSaveIntent::uploadAction(const std::string& sessionID) const
{
    ServiceSaveAction action { ServiceSaveAction::Upload {
        m_base, sessionID, m_operationID, ServiceSaveUploadPurpose::onlineCheckpoint(), m_image } };
    // Encoded only for its checks: the bytes are dropped, and whatever the encoder refuses throws
    // here, before a caller holds the action.
    ServiceSaveCodec::encode(action, m_base.scope.playerID);
    return action;
}

ServiceSaveAction ServiceSaveIntent::receiptAction() const
{
    return { ServiceSaveAction::Receipt { m_base.scope, m_operationID } };
}

std::vector<std::uint8_t> ServiceSaveIntent::canonicalBody() const
{
    // The session id is not added, so the digest of these bytes stays the same when the upload is
    // repeated in another session. nlohmann::json objects sort their keys, so the order of the
    // assignments does not matter, but changing a name or value changes the digest and makes
    // records already stored fail to restore.
    nlohmann::json body = scopeJSON(m_base.scope);
    body["action"] = "upload";
    body["digest"] = m_base.digest;
    body["image"] = base64(m_image);
    body["operation"] = m_operationID;
    body["purpose"] = std::string(rawValue(ServiceSavePurpose::onlineCheckpoint));
    body["revision"] = m_base.revision;
    body["trade"] = nullptr;
    return json(body);
}

std::vector<std::uint8_t> ServiceSaveIntent::persistenceData() const
{
    const nlohmann::json record { { "base", receiptJSON(m_base) },
        { "body", SaveIntentJSON::object(canonicalBody(), ServiceLedgerTradeCodec::maximumBytes) },
        { "local", provenanceJSON(m_provenance) }, { "schema", 1 } };
    std::vector<std::uint8_t> data = json(record);
    // restore() passes the same limit to its reader, so a larger record must not be written.
    requireOr(data.size() <= maximumPersistenceBytes, ServiceSaveError::Case::invalidRequest);
    return data;
}

ServiceSaveIntent ServiceSaveIntent::restore(std::span<const std::uint8_t> data)
{
    return refusingAs(ServiceSaveError::Case::invalidRequest, [&] {
        const nlohmann::json record = SaveIntentJSON::object(data, maximumPersistenceBytes);
        keys(record, { "schema", "body", "base", "local" });
        require(number(record, "schema") == 1);
        const nlohmann::json& body = object(record, "body");
        // Only the operation and the image are taken from the body. The constructor and make() run
        // their checks again, so a record cannot yield an intent that could not have been built
        // directly.
        ServiceSaveIntent intent(receipt(record, "base"), hex(body, "operation", 32),
            bytes(body, "image", ServiceSaveCodec::imageBytes), readProvenance(object(record, "local")));
        // The record must be the one this intent writes, byte for byte: its body too (scope, action,
        // purpose, revision and digest), which the record holds as the intent's own canonical body.
        const auto written = intent.persistenceData();
        require(std::equal(written.begin(), written.end(), data.begin(), data.end()));
        return intent;
    });
}

void ServiceSaveIntent::validateAcceptedReceipt(const ServiceSaveReceipt& receipt) const
{
    checkReceipt(receipt);
    // With a base at revision 7 the receipt must say base revision 7 and revision 8. Its digest is
    // held against the image and its counter against the local provenance, so a receipt for
    // another save is refused.
    requireOr(receipt.scope == m_base.scope && receipt.transactionID == m_operationID
            && receipt.baseRevision == m_base.revision && receipt.baseDigest == m_base.digest
            && receipt.revision == m_base.revision + 1 && receipt.digest == imageDigest()
            && receipt.counter == m_provenance.saveCounter
            && receipt.purpose == ServiceSavePurpose::onlineCheckpoint && !receipt.tradeID,
        ServiceSaveError::Case::invalidResponse);
}

std::vector<std::uint8_t> ServiceSaveIntent::acceptedReceiptData(const ServiceSaveReceipt& receipt) const
{
    validateAcceptedReceipt(receipt);
    return json(receiptJSON(receipt));
}

ServiceSaveReceipt ServiceSaveIntent::restoreAcceptedReceipt(std::span<const std::uint8_t> data) const
{
    // The intent's check runs inside the wrapper, so a mismatch and an unreadable receipt both end
    // as invalidResponse.
    return restoreReceipt(
        data, [this](const ServiceSaveReceipt& receipt) { validateAcceptedReceipt(receipt); });
}

std::vector<std::uint8_t> ServiceSaveReceiptPersistence::encode(const ServiceSaveReceipt& receipt)
{
    checkReceipt(receipt);
    return json(receiptJSON(receipt));
}

ServiceSaveReceipt ServiceSaveReceiptPersistence::decode(std::span<const std::uint8_t> data)
{
    // Without an intent only the receipt itself can be judged; whether it answers a given upload
    // is left to the caller.
    return restoreReceipt(data, checkReceipt);
}

ServiceSaveAbortIntent::ServiceSaveAbortIntent(ServiceSaveIntent original, std::string operationID)
    : m_original(std::move(original))
    , m_operationID(std::move(operationID))
{
    // The intent's constructor already keeps the upload's id apart from the base's transaction, so
    // with this check all three ids differ and none can be taken for another.
    requireOr(platform::isLowercaseHex(m_operationID, 32) && m_operationID != m_original.operationID()
            && m_operationID != m_original.base().transactionID,
        ServiceSaveError::Case::invalidRequest);
}

std::string ServiceSaveAbortIntent::intentDigest() const
{
    // Taken over the request body, not the stored record, so the local provenance has no part in
    // it.
    return ServiceSaveCodec::digest(m_original.canonicalBody());
}

std::vector<std::uint8_t> ServiceSaveAbortIntent::canonicalBody() const
{
    nlohmann::json body = scopeJSON(scope());
    body["action"] = "abort";
    body["operation"] = m_operationID;
    body["target_operation"] = m_original.operationID();
    body["intent_digest"] = intentDigest();
    return json(body);
}

std::vector<std::uint8_t> ServiceSaveAbortIntent::persistenceData() const
{
    // The original's complete record is nested, so the abort can be restored without a separate
    // copy of the upload.
    const nlohmann::json record { { "operation", m_operationID },
        { "original",
            SaveIntentJSON::object(
                m_original.persistenceData(), ServiceSaveIntent::maximumPersistenceBytes) },
        { "schema", 1 } };
    std::vector<std::uint8_t> data = json(record);
    requireOr(
        data.size() <= ServiceSaveIntent::maximumPersistenceBytes, ServiceSaveError::Case::invalidRequest);
    return data;
}

ServiceSaveAbortIntent ServiceSaveAbortIntent::restore(std::span<const std::uint8_t> data)
{
    return refusingAs(ServiceSaveError::Case::invalidRequest, [&] {
        const nlohmann::json record
            = SaveIntentJSON::object(data, ServiceSaveIntent::maximumPersistenceBytes);
        keys(record, { "schema", "operation", "original" });
        require(number(record, "schema") == 1);
        // The nested record is written out again before it is restored, so the inner comparison
        // sees fresh bytes; a different spelling in the stored data is caught by the outer
        // comparison below.
        ServiceSaveAbortIntent abort(
            ServiceSaveIntent::restore(json(object(record, "original"))), hex(record, "operation", 32));
        const auto written = abort.persistenceData();
        require(std::equal(written.begin(), written.end(), data.begin(), data.end()));
        return abort;
    });
}

} // namespace pryltrade
