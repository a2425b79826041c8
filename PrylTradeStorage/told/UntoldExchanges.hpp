#pragma once

#include "PrylTradeStorage/told/UntoldFolder.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pryltradestorage {

// A social exchange or gift the player is still to be told of: the account it belongs to (player id, and
// the service's origin followed by its path prefix), the service's exchange id, the other player (their
// id, empty when the service named none, and their name as it gave it), what the player gave and received as
// the exchange screen lists them, and whether the game's save went back to the exchange's own to receive it.
struct UntoldExchange {
    std::string profile;
    std::string origin;
    std::string exchangeID;
    std::string peerPlayerID;
    std::optional<std::string> peerName;
    std::vector<std::string> given;
    std::vector<std::string> received;
    bool restoredExchangeSave = false;

    const std::string& id() const { return exchangeID; }
    static bool validID(const std::string& id);
    // Canonical JSON.
    std::vector<std::uint8_t> encoded() const;
    // The exchange `bytes` encode, its ids and account checked; none for anything else.
    static std::optional<UntoldExchange> decode(std::span<const std::uint8_t> bytes);

    bool operator==(const UntoldExchange&) const = default;
};

// The exchanges a player is still to be told of, in a folder of their own (the delivery records beside them
// are never changed once written), one file per exchange; keep() throws invalidInput for an exchange id that
// is not 32 lowercase hexadecimal digits.
using UntoldExchanges = UntoldRecords<UntoldExchange>;

} // namespace pryltradestorage
