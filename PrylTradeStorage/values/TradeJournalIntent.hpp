#pragma once

#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace pryltradestorage {

// Why a reservation was made: the local player asks `peer` for the Pokémon in slot `wantSlot` of the
// peer's party (request), or accepts the ledger request `requestID` that `peer` made (accept).
struct TradeJournalIntent {
    enum class Case { request, accept };

    Case intentCase = Case::request;
    std::string peer;
    std::int64_t wantSlot = 0; // request only
    std::string requestID; // accept only

    static TradeJournalIntent request(std::string peer, std::int64_t wantSlot)
    {
        return { Case::request, std::move(peer), wantSlot, {} };
    }
    static TradeJournalIntent accept(std::string peer, std::string requestID)
    {
        return { Case::accept, std::move(peer), 0, std::move(requestID) };
    }

    // invalidInput for a malformed request id or slot, a malformed peer id, or a peer that is the scope's
    // own player.
    void validate(const TradeJournalScope& scope) const;

    bool operator==(const TradeJournalIntent&) const = default;
};

// {"request": {"peer", "wantSlot"}} or {"accept": {"peer", "requestID"}}; reading checks member types and
// the one case key ("Invalid number of keys found, expected one.") with JSON errors.
nlohmann::json toJson(const TradeJournalIntent& intent);
TradeJournalIntent intentFromJson(JournalObjectReader object);

} // namespace pryltradestorage
