#pragma once

#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <optional>
#include <string>
#include <string_view>

// The comparisons every trade request operation makes on what the ledger, the journal and the running game
// report.
namespace prylsavecoordinator {

// The operation id of a mutation that is only encoded to prove it can be journaled, never sent.
inline constexpr std::string_view placeholderOperationID = "00000000000000000000000000000000";

// This player's side of a request seen from `direction`; it refers into the request.
struct OwnSide {
    const pryltrade::ServiceSaveReceipt& receipt;
    const pryltrade::ServiceSaveReceipt& peer;
    std::int64_t slot;
    const pryltrade::PartyMon& given;
};
OwnSide ownSide(
    const pryltrade::ServiceLedgerTradeRequest& request, pryltrade::ServiceLedgerTradeDirection direction);

// invalidReply unless `condition` holds.
void requireReply(bool condition);
// The same record bytes of the same storage kind.
bool sameRecord(const pryltrade::PartyMon& a, const pryltrade::PartyMon& b);
// Whether the baseline's session is the admitted one now and the presence connected now belongs to it, to
// its account and to its cartridge.
bool liveSession(const TradeRequestBaseline& baseline, const std::optional<ReconciledSaveSession>& current,
    const std::optional<prylservices::ServicePresenceContext>& presence);
// Whether the journal scope is the account's player (or the ledger account `accountID`) on the account's
// server.
bool sameServerPlayer(const pryltradestorage::TradeJournalScope& scope,
    const SaveReconciliationAccount& account, const std::optional<std::string>& accountID);

} // namespace prylsavecoordinator
