#pragma once

namespace prylsavecoordinator {

// Whether the player may act on a trade request now (accept or decline it, or withdraw their own), and
// if not, why.
enum class TradeRequestStanding {
    actionable,
    // The game, the trade journal and the request do not agree, or there is any other doubt.
    unavailable,
    // The game was played on since the save the request uses: the trade could not be received into it.
    playedOnSinceSave,
};

} // namespace prylsavecoordinator
