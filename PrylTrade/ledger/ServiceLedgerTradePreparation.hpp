#pragma once

#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pryltrade {

// The life of a trade preparation on the service.
enum class ServiceLedgerTradePreparationState { preparing, ready, cancelled, expired, consumed };

std::string_view rawValue(ServiceLedgerTradePreparationState state);
std::optional<ServiceLedgerTradePreparationState> serviceLedgerTradePreparationState(
    std::string_view rawValue);

// A two-player preparation held by the service: each side proves readiness with a fresh online checkpoint,
// and one trade request then consumes it.
struct ServiceLedgerTradePreparation {
    static constexpr std::string_view socialPurpose = "social";

    std::string preparationID;
    ServiceSaveReceipt from;
    ServiceSaveReceipt to;
    std::optional<ServiceSaveReceipt> fromReady;
    std::optional<ServiceSaveReceipt> toReady;
    std::int64_t expires = 0;
    ServiceLedgerTradePreparationState state = ServiceLedgerTradePreparationState::preparing;
    std::optional<std::string> requestID;
    std::optional<std::string> purpose;

    bool operator==(const ServiceLedgerTradePreparation&) const = default;
};

namespace ServiceLedgerTradeCodec {

// `ready` is the online checkpoint that directly follows `initial` in the same save.
void readySuccessor(const ServiceSaveReceipt& ready, const ServiceSaveReceipt& initial);
nlohmann::json preparationJSON(const ServiceLedgerTradePreparation& preparation);
ServiceLedgerTradePreparation preparation(const nlohmann::json& dict);

} // namespace ServiceLedgerTradeCodec

} // namespace pryltrade
