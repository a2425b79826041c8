#pragma once

#include "QuorHost/trading/TradeWords.hpp"

#include <string>
#include <vector>

// What the player is told of an exchange or gift that finished without the exchange menu showing it
// complete, or whose acceptance by the player never took effect. Pure.
namespace quorhost::social {

// The exchange with `name` (as the trade texts name a player), or the gift one way: what the player gave
// and received as the exchange screen lists them, empty for nothing. `whileAway`: it finished while this
// game did not run, as it started.
std::string finishedExchangeWord(const std::string& name, const std::vector<std::string>& given,
    const std::vector<std::string>& received, bool whileAway);
// Said after that word where the game went back to the exchange's save to take its share: to give the
// gift, when the player received nothing, else to receive what came.
std::string restoredExchangeSaveLine(const std::vector<std::string>& received);
// The player's acceptance of `name`'s exchange request, or of their gift, that the service never took, so
// that the request ended with nothing moved; told for `cause`, as the trade's words tell theirs.
std::string acceptNotMadeWord(const std::string& name, bool gift, trading::TradeEndCause cause);

} // namespace quorhost::social
