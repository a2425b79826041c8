#pragma once

#include "PrylTrade/ledger/ServiceSaveIntent.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pryltrade {

// The service's statement that an upload was aborted.
struct ServiceSaveAbortedProof {
    ServiceSaveScope scope;
    std::string operationID;
    std::string targetOperationID;
    std::string intentDigest;

    // The proof object of a reply or of a stored proof. A "state" other than "aborted" is
    // ServiceSaveError::invalidResponse; a broken member set or form
    // ServiceLedgerTradeError::invalidResponse.
    static ServiceSaveAbortedProof decode(const nlohmann::json& object);
    // ServiceSaveError::invalidResponse unless this proof aborts exactly `original`, by the given abort
    // operation when there is one.
    void validate(
        const ServiceSaveIntent& original, const std::optional<std::string>& abortOperationID) const;
    std::vector<std::uint8_t> persistenceData() const;
    static ServiceSaveAbortedProof restore(std::span<const std::uint8_t> data,
        const ServiceSaveIntent& original, const std::optional<std::string>& abortOperationID);

    bool operator==(const ServiceSaveAbortedProof&) const = default;
};

// A proof stored without its intent at hand; refusals are ServiceSaveError::invalidResponse.
namespace ServiceSaveAbortedProofPersistence {
ServiceSaveAbortedProof decode(std::span<const std::uint8_t> data);
} // namespace ServiceSaveAbortedProofPersistence

} // namespace pryltrade
