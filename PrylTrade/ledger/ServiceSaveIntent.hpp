#pragma once

#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <QUuid>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pryltrade {

struct ServiceSaveAction;

// Where a save image came from on the device.
struct ServiceSaveProvenance {
    QUuid cartridgeToken;
    std::uint64_t nativeGeneration = 0;
    std::uint64_t completionFrame = 0;
    QUuid localCommitID;
    std::string storageDigest;
    std::uint32_t saveCounter = 0;

    // Throws ServiceSaveError::invalidRequest unless generation and frame lie in 1 to 2^63 - 1 and the
    // storage digest is 64 lowercase hexadecimal digits.
    static ServiceSaveProvenance make(QUuid cartridgeToken, std::uint64_t nativeGeneration,
        std::uint64_t completionFrame, QUuid localCommitID, std::string storageDigest,
        std::uint32_t saveCounter);

    bool operator==(const ServiceSaveProvenance&) const = default;
};

// An ordinary upload, written down before it is sent. The SHA-256 of its canonical body identifies it to
// the service's operation and abort queries.
class ServiceSaveIntent {
public:
    static constexpr std::int64_t maximumPersistenceBytes = 180224;

    // Throws ServiceSaveError::invalidRequest for a base at the largest revision, an operation id that is
    // not 32 lowercase hex digits or repeats the base's transaction, or an image of the wrong size; the
    // receipt reader's own error when the base is not a receipt it accepts.
    ServiceSaveIntent(ServiceSaveReceipt base, std::string operationID, std::vector<std::uint8_t> image,
        ServiceSaveProvenance provenance);

    const ServiceSaveReceipt& base() const { return m_base; }
    const std::string& operationID() const { return m_operationID; }
    const std::vector<std::uint8_t>& image() const { return m_image; }
    const ServiceSaveProvenance& provenance() const { return m_provenance; }
    std::string imageDigest() const;

    // The upload of this intent within a save session; the encoder's refusal is thrown.
    ServiceSaveAction uploadAction(const std::string& sessionID) const;
    // The question for the receipt of this intent's operation.
    ServiceSaveAction receiptAction() const;

    std::vector<std::uint8_t> canonicalBody() const;
    std::vector<std::uint8_t> persistenceData() const;
    // Only the exact bytes persistenceData() writes; anything else is ServiceSaveError::invalidRequest.
    static ServiceSaveIntent restore(std::span<const std::uint8_t> data);

    // ServiceSaveError::invalidResponse unless the receipt is the acceptance of exactly this upload.
    void validateAcceptedReceipt(const ServiceSaveReceipt& receipt) const;
    std::vector<std::uint8_t> acceptedReceiptData(const ServiceSaveReceipt& receipt) const;
    ServiceSaveReceipt restoreAcceptedReceipt(std::span<const std::uint8_t> data) const;

    bool operator==(const ServiceSaveIntent&) const = default;

private:
    ServiceSaveReceipt m_base;
    std::string m_operationID;
    std::vector<std::uint8_t> m_image;
    ServiceSaveProvenance m_provenance;
};

// A receipt stored without its intent, in canonical form; refusals are ServiceSaveError::invalidResponse.
namespace ServiceSaveReceiptPersistence {
std::vector<std::uint8_t> encode(const ServiceSaveReceipt& receipt);
ServiceSaveReceipt decode(std::span<const std::uint8_t> data);
} // namespace ServiceSaveReceiptPersistence

// The intent to abort an upload whose outcome is unknown.
class ServiceSaveAbortIntent {
public:
    // Throws ServiceSaveError::invalidRequest unless the operation id is 32 lowercase hex digits that
    // differ from the upload's operation and from its base's transaction.
    ServiceSaveAbortIntent(ServiceSaveIntent original, std::string operationID);

    const ServiceSaveIntent& original() const { return m_original; }
    const std::string& operationID() const { return m_operationID; }
    const ServiceSaveScope& scope() const { return m_original.base().scope; }
    std::string intentDigest() const;

    std::vector<std::uint8_t> canonicalBody() const;
    std::vector<std::uint8_t> persistenceData() const;
    static ServiceSaveAbortIntent restore(std::span<const std::uint8_t> data);

    bool operator==(const ServiceSaveAbortIntent&) const = default;

private:
    ServiceSaveIntent m_original;
    std::string m_operationID;
};

} // namespace pryltrade
