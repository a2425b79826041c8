#pragma once

#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

// The typed field readers of ledger objects and the writers of the shared scope and receipt objects. Every
// refusal of a field reader is ServiceLedgerTradeError::invalidResponse.
namespace pryltrade::ServiceLedgerTradeCodec {

void keys(const nlohmann::json& dict, const std::set<std::string>& expected);
void require(bool condition);
const nlohmann::json& object(const nlohmann::json& dict, const std::string& key);
std::string text(const nlohmann::json& dict, const std::string& key);
// A text of exactly `count` lowercase hexadecimal digits.
std::string hex(const nlohmann::json& dict, const std::string& key, std::size_t count);
// An integer of at least 0; a text of digits is refused.
std::int64_t number(const nlohmann::json& dict, const std::string& key);
// Canonical padded standard Base64 of exactly `count` bytes.
std::vector<std::uint8_t> bytes(const nlohmann::json& dict, const std::string& key, std::size_t count);
// The receipt object under `key`; the receipt reader's own errors pass through.
ServiceSaveReceipt receipt(const nlohmann::json& dict, const std::string& key);

// Padded standard Base64 without line breaks.
std::string base64(std::span<const std::uint8_t> bytes);
// The five scope members "account", "player", "rom", "campaign", "lineage".
nlohmann::json scopeJSON(const ServiceSaveScope& scope);
// The scope members and the eight receipt members; absent optionals are written as null.
nlohmann::json receiptJSON(const ServiceSaveReceipt& receipt);

} // namespace pryltrade::ServiceLedgerTradeCodec

namespace pryltrade::ServiceSaveCodec {

// Every save image the service stores or returns.
inline constexpr std::size_t imageBytes = 131072;

// Reads a receipt object of exactly thirteen members. Throws ServiceSaveError::invalidResponse for a broken
// member set, form or invariant, and invalidRequest for an account or player that is not an identifier.
ServiceSaveReceipt decodeReceipt(const nlohmann::json& object);

} // namespace pryltrade::ServiceSaveCodec
