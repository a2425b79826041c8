#pragma once

#include "PrylTradeStorage/told/UntoldFolder.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pryltradestorage {

// A ledger request of the player's, kept while what becomes of it may still be told. An acceptance of
// another player's request is kept from the press of ACCEPT TRADE: until the trade journal holds it, it is
// the only trace that the player accepted, so that a later start tells her that it did not go through and
// ends the request rather than offering it again. The player's own request is kept once sent, for the name
// of its receiver. The scope of the save the trade is on, the request, the other player and the name the
// player saw them by (empty when none was shown), whether it is an acceptance, and whether the player was
// told already while the request is still to be ended.
struct UntoldTradeRequest {
    TradeJournalScope scope;
    std::string requestID;
    std::string peerPlayerID;
    std::string peerName;
    bool acceptance = true;
    bool told = false;

    const std::string& id() const { return requestID; }
    // A ledger request id: 32 lower-case hexadecimal digits.
    static bool validID(const std::string& id);
    // Canonical JSON.
    std::vector<std::uint8_t> encoded() const;
    // The acceptance `bytes` encode, checked as a journal checks its scope and ids; none for anything else.
    static std::optional<UntoldTradeRequest> decode(std::span<const std::uint8_t> bytes);

    bool operator==(const UntoldTradeRequest&) const = default;
};

// The requests kept, in a folder of their own beside the untold trades, one file per request.
using UntoldTradeRequests = UntoldRecords<UntoldTradeRequest>;

} // namespace pryltradestorage
