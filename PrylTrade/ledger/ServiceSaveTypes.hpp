#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pryltrade {

// Whose save a service receipt belongs to.
struct ServiceSaveScope {
    std::string accountID;
    std::string playerID;
    std::string romSHA1;
    std::string campaignID;
    std::string lineage;

    // Throws ServiceSaveError::invalidRequest unless the ids are identifiers, the ROM is 40 lowercase
    // hexadecimal digits, the campaign 32 and the lineage 8.
    static ServiceSaveScope make(std::string accountID, std::string playerID, std::string romSHA1,
        std::string campaignID, std::string lineage);

    bool operator==(const ServiceSaveScope&) const = default;
};

// Why the service saved a revision.
enum class ServiceSavePurpose { enrollment, onlineCheckpoint, tradeDelivery, ferryArrival, socialDelivery };

std::string_view rawValue(ServiceSavePurpose purpose);
// Exactly the five texts, case-sensitive; nothing for any other.
std::optional<ServiceSavePurpose> serviceSavePurpose(std::string_view rawValue);

// The service's acknowledgement of one save revision.
struct ServiceSaveReceipt {
    ServiceSaveScope scope;
    std::int64_t revision = 0;
    std::string digest;
    std::uint32_t counter = 0;
    std::string transactionID;
    ServiceSavePurpose purpose = ServiceSavePurpose::enrollment;
    std::optional<std::string> tradeID;
    std::int64_t baseRevision = 0;
    std::optional<std::string> baseDigest;

    bool operator==(const ServiceSaveReceipt&) const = default;
};

} // namespace pryltrade
