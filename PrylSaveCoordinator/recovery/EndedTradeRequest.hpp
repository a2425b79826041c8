#pragma once

#include <string>

namespace prylsavecoordinator {

// A trade request that recovery ended with nothing traded, to be told to the player: the other player, how
// it ended for this one, the name the player saw the other player by when one was kept (empty otherwise),
// and, for an acceptance kept since its press, the request.
struct EndedTradeRequest {
    enum class Ending {
        // The player's own request, which recovery withdrew.
        withdrawn,
        // The player's own request, which had ended at the ledger while it was open here.
        endedElsewhere,
        // The other player's request, which the player's acceptance here never took effect on.
        acceptNotMade,
    };

    std::string peerPlayerID;
    Ending ending = Ending::withdrawn;
    std::string peerName {};
    std::string requestID {};

    bool operator==(const EndedTradeRequest&) const = default;
};

} // namespace prylsavecoordinator
