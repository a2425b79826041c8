#pragma once

#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTradeStorage/values/TradeJournalActionCompletion.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The checks that decide whether what the trade ledger sent may be trusted for one trade and one journal
// scope. Pure: nothing is written, sent or remembered. Every rejection is TradeRecoveryError::invalidReply;
// the errors of the two neighbouring operations they call pass through unchanged.
namespace prylsavecoordinator::TradeRecoveryValidation {

// invalidReply unless `condition` holds.
void require(bool condition);
// SHA-256 of the exact bytes as 64 lowercase hexadecimal characters.
std::string digest(std::span<const std::uint8_t> bytes);
// Exactly `count` characters, each 0-9 or a-f.
bool hex(std::string_view text, std::size_t count = 32);
// Whether the receipt's scope has the journal scope's account, player, cartridge, campaign and lineage.
bool scope(const pryltrade::ServiceSaveReceipt& receipt, const pryltradestorage::TradeJournalScope& scope);
// That `request` is what the reserve of `quote` asked for.
void request(
    const pryltrade::ServiceLedgerTradeRequest& request, const pryltrade::ServiceLedgerTradeQuote& quote);
// That `debt` settles `request` for the side whose save scope is `own`, with a valid authorised evolution.
void debt(const pryltrade::ServiceLedgerTradeDebt& debt, const pryltrade::ServiceLedgerTradeRequest& request,
    const pryltrade::ServiceSaveScope& own);
// That `receipt` is the save the debt's `stage` stands on.
void selected(const pryltrade::ServiceSaveReceipt& receipt, const pryltrade::ServiceLedgerTradeDebt& debt,
    pryltrade::ServiceLedgerTradeStage stage, const pryltradestorage::TradeJournalScope& scope);
// The journal outcome of `result`, once it is proven to answer exactly `mutation`.
pryltradestorage::TradeJournalActionOutcome outcome(const pryltrade::ServiceLedgerTradeResult& result,
    const pryltrade::ServiceLedgerTradeMutation& mutation, const pryltradestorage::TradeJournalScope& scope);

} // namespace prylsavecoordinator::TradeRecoveryValidation
