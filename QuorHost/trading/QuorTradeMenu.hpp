#pragma once

#include "QuorHost/screens/PrylMeetingMenus.hpp"
#include "QuorHost/trading/QuorTradeModel.hpp"

#include <optional>
#include <string>

namespace quorhost {

// The Pokémon card the trade menu has open: the id of one of the player's own Pokémon or of one of the
// other player's, or the card of what an incoming request offers; at most one is set.
struct QuorTradeCards {
    std::optional<std::string> own;
    std::optional<std::string> peer;
    bool offered = false;

    bool operator==(const QuorTradeCards&) const = default;
};

// The trade with the met player as an in-game menu, read from the trade model and the open card. It holds
// no trade logic: each option id names a choice the overlay view turns into a call of the model.
namespace QuorTradeMenu {

// The snapshot's only nearby player; none when it holds zero or several.
const QuorTradePeer* peer(const QuorTradeSnapshot& snapshot);

// The Pokémon whose card is open; none when no card is open or its Pokémon left the snapshot.
const QuorTradePokemon* card(const QuorTradeSnapshot& snapshot, const QuorTradeCards& cards);

// A Pokémon as its row and the request's lines name it: the name it arrives under when that differs, its
// level, and what tells it from one that reads alike.
QString line(const QuorTradePokemon& pokemon);

// `peerName` is the met player's name, as the titles show it.
PrylPanelContent content(const QuorTradeModel& model, const QuorTradeCards& cards, const QString& peerName);

} // namespace QuorTradeMenu

} // namespace quorhost
