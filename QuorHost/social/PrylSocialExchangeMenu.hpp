#pragma once

#include "QuorHost/screens/PrylMeetingMenus.hpp"

#include "PrylServices/social/QuorSocialExchangeModel.hpp"

#include <cstdint>
#include <optional>

namespace quorhost {

// What the exchange overlay itself remembers between selections.
struct PrylSocialExchangeViewState {
    // True: the picker composes what this player gives; false: what this player asks for.
    bool editingOwn = true;
    // The item whose quantity is being chosen.
    std::optional<std::int64_t> selectedItem;
    std::int64_t itemQuantity = 1;

    bool operator==(const PrylSocialExchangeViewState&) const = default;
};

// The social exchange's in-game menu: the picker composing both sides of the offer, the item quantity
// chooser, and the request screen once the service holds an exchange. It holds no exchange logic: the
// content is read from the model, and a chosen option becomes a call on the model or a change of the view
// state.
namespace PrylSocialExchangeMenu {

using Model = prylservices::social::QuorSocialExchangeModel;

PrylPanelContent content(
    const Model& model, const QString& peerName, const PrylSocialExchangeViewState& state);

// What choosing `id` asks of the model; each service-bound action is started and left to run on its own.
enum class Action { none, exit, send, accept, cancel, retry };

// Applies the choice of `id` to the view state and the model's offers; the service-bound action and the
// exit are left to the caller.
Action choose(Model& model, PrylSocialExchangeViewState& state, const QString& id);

} // namespace PrylSocialExchangeMenu

} // namespace quorhost
