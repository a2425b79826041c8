#pragma once

#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The "/v2/save" request bodies and replies. The receipt reader stands with the ledger's field readers.
namespace pryltrade::ServiceSaveCodec {

// The largest request body written and the largest reply accepted.
inline constexpr std::size_t maximumBytes = 180224;

// SHA-256 as 64 lowercase hexadecimal digits.
std::string digest(std::span<const std::uint8_t> bytes);

// The exact request body of `action` for the signed-in `player`. Throws ServiceSaveError::invalidRequest,
// or the receipt reader's or an intent's own error.
std::vector<std::uint8_t> encode(const ServiceSaveAction& action, const std::string& player);

// The reply to `action`, checked against what was asked. Throws ServiceSaveError::invalidResponse, or, for
// a receipt-bearing reply, the receipt reader's own error.
ServiceSaveReply decode(std::span<const std::uint8_t> body, const ServiceSaveAction& action,
    const std::string& player, std::uint64_t revision);

} // namespace pryltrade::ServiceSaveCodec
