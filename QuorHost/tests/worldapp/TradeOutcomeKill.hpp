#pragma once

// The step "trade outcome" of JournaledStepKill.hpp: the app ends itself with `signal` the moment its menu
// over the game is given how a trade ended ("Trade complete.", or what the received Pokémon evolved into),
// within that very change: before any frame draws it, and before the app takes the trade as told.

namespace quorhost::worldtestbuild {

inline constexpr const char* tradeOutcomeStep = "trade outcome";

void armTradeOutcomeKill(int signal);

} // namespace quorhost::worldtestbuild
