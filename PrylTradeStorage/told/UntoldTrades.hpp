#pragma once

#include "PrylTradeStorage/told/UntoldFolder.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pryltradestorage {

// A trade the player is still to be told of: the journal reservation it belongs to, the other player, the
// Pokémon given and received as the game names them (none for a name that does not decode), whether the
// game went back to the trade's save for it, and the name the other player was known by as the trade was
// kept (empty when none was known, as in the files of apps that kept no name).
struct UntoldTrade {
    TradeJournalScope scope;
    std::string reservationID;
    std::string peerPlayerID;
    std::optional<std::string> given;
    std::optional<std::string> received;
    bool restoredTradeSave = false;
    std::string peerName;

    const std::string& id() const { return reservationID; }
    static bool validID(const std::string& id);
    // Canonical JSON.
    std::vector<std::uint8_t> encoded() const;
    // The trade `bytes` encode, checked as a journal checks its scope and ids; none for anything else.
    static std::optional<UntoldTrade> decode(std::span<const std::uint8_t> bytes);

    bool operator==(const UntoldTrade&) const = default;
};

// The trades a player is still to be told of, kept in a folder of their own beside the trade journal (whose
// root admits nothing but its own layout), one file per reservation; keep() throws invalidInput for a
// reservation id that is no upper-case UUID.
using UntoldTrades = UntoldRecords<UntoldTrade>;

} // namespace pryltradestorage
