#pragma once

#include "QuorHost/screens/PrylMeetingMenus.hpp"
#include "QuorHost/trading/QuorTradeModel.hpp"

#include <optional>
#include <string>

namespace quorhost {

// The Pokémon card the trade overlay shows while the model's details view is open.
struct QuorTradeViewState {
    std::optional<std::string> detailsRowID;
    bool detailsOwn = true;

    bool operator==(const QuorTradeViewState&) const = default;
};

// The trade screen as an in-game menu: the status, the pending request with its answers, the quote under
// review, or the party and partner choices, each read from the model. It holds no trade logic: an option
// id names one of the model's operations.
namespace QuorTradeMenu {

PrylPanelContent content(const QuorTradeModel& model, const QuorTradeViewState& state);

// The model action a choice starts; the caller runs it.
enum class Action { none, exit, review, send, accept, decline, cancel, prepare, refresh, retry };

// Applies a choice of `id` to the model's selection and the view state, and names the action it asks for.
Action choose(QuorTradeModel& model, QuorTradeViewState& state, const QString& id);

} // namespace QuorTradeMenu

} // namespace quorhost
