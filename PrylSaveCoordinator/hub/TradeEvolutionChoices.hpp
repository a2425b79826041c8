#pragma once

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/ledger/ServiceTradeEvolution.hpp"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace prylsavecoordinator {

// The move a Pokémon evolving in a trade wants to learn while it knows four, as the player is asked.
struct TradeEvolutionMovePrompt {
    std::string moveName;
    // The four known moves, in slot order.
    std::vector<std::string> currentMoves;
    // Slots that may not be replaced.
    std::set<int> protectedSlots;

    bool operator==(const TradeEvolutionMovePrompt&) const = default;
};

// The slot (0 to 3) of the move to forget, none to leave the new move unlearned; the player's
// cancellation fails it.
using ChooseEvolutionMove = std::function<QCoro::Task<std::optional<int>>(TradeEvolutionMovePrompt)>;

// The player's move choices for the trade evolution of `incoming` into `baseline`'s save: previews the
// evolution, and asks `choose` once for every new move the evolved Pokémon could only learn by
// forgetting one. `beforePreview` runs before every preview and throws when the answer would be stale.
// An empty selection when nothing evolves or nothing needs asking; invalidMechanics when a question
// cannot be put (16 answers already, no `choose`, a move without a name, not four known moves).
QCoro::Task<pryltrade::ServiceTradeEvolutionSelection> chooseTradeEvolutionMoves(
    prylfeatures::GameTradeEvolutionSession evolution, prylfeatures::GameTradeSession trade,
    pryltrade::PartyMon incoming, prylfeatures::GameTradeEvolutionBaseline baseline,
    ChooseEvolutionMove choose, std::function<QCoro::Task<>()> beforePreview);

} // namespace prylsavecoordinator
