#pragma once

#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <nlohmann/json.hpp>

#include <optional>

// The JSON objects of quotes, requests, debts and translations, with their strict readers and the receipt
// cross-checks. Refusals of these rules are ServiceLedgerTradeError::invalidResponse; the receipt reader's
// and the evolution check's own errors pass through.
namespace pryltrade::ServiceLedgerTradeCodec {

// Two receipts that may be the two sides of one trade: different accounts, players and campaigns, and
// pairable cartridges.
void peerPair(const ServiceSaveReceipt& a, const ServiceSaveReceipt& b);
// The service's acceptance of this debt's delivered save.
void accepted(const ServiceSaveReceipt& receipt, const ServiceLedgerTradeDebt& debt);

// The receipt that `stage` of this debt calls for: the baseline itself while committed, the service's
// acceptance of the delivery once delivered.
void selected(
    const ServiceSaveReceipt& receipt, const ServiceLedgerTradeDebt& debt, ServiceLedgerTradeStage stage);
// The debt the service reports belongs to `request`, seen from the side whose save scope is `scope`.
void debtMatches(const ServiceLedgerTradeDebt& debt, const ServiceLedgerTradeRequest& request,
    const ServiceSaveScope& scope);
// The member "stage" of `dict`.
ServiceLedgerTradeStage decodeStage(const nlohmann::json& dict);

nlohmann::json translationJSON(const ServiceLedgerTradeTranslation& translation);
// The optional member "translation" of `dict`.
std::optional<ServiceLedgerTradeTranslation> translation(const nlohmann::json& dict);

nlohmann::json quoteJSON(const ServiceLedgerTradeQuote& quote);
ServiceLedgerTradeQuote quote(const nlohmann::json& dict);
nlohmann::json requestJSON(const ServiceLedgerTradeRequest& request);
ServiceLedgerTradeRequest request(const nlohmann::json& dict);
nlohmann::json debtJSON(const ServiceLedgerTradeDebt& debt);
ServiceLedgerTradeDebt debt(const nlohmann::json& dict);

// The evolution choices of a stored reserve or accept body, or none when it carries neither member.
std::optional<ServiceTradeEvolutionSelection> restoreEvolution(const nlohmann::json& body);

} // namespace pryltrade::ServiceLedgerTradeCodec
