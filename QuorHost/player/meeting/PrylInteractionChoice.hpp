#pragma once

#include "QuorHost/player/meeting/PrylInteractionTarget.hpp"
#include "QuorHost/screens/PrylMeetingMenus.hpp"

#include <QString>

#include <optional>

namespace quorhost {

// What choosing an action in a ready meeting menu does: the flow it starts and the line it shows.
struct PrylInteractionChoice {
    // trade and social turn the menu to their page and open the trade screen or the exchange; battle
    // challenges the met player; close closes the menu.
    enum class Flow { none, trade, social, battle, close };

    Flow flow = Flow::none;
    // The menu's new notice; none leaves it, except that the trade and exchange pages clear it.
    std::optional<QString> notice;
    // The notice is spoken while the menu may speak.
    bool spoken = false;

    bool operator==(const PrylInteractionChoice&) const = default;
};

// `ownNuzlocke`: the own character plays a nuzlocke run; `canChallenge`: a link battle challenge can be
// started.
PrylInteractionChoice prylInteractionChoice(
    PrylInteractionAction action, const PrylInteractionTarget& target, bool ownNuzlocke, bool canChallenge);

// What the menu says when it becomes ready: the met player's name and the actions it offers.
QString prylInteractionIntroduction(const PrylInteractionTarget& target, bool ownNuzlocke);

} // namespace quorhost
