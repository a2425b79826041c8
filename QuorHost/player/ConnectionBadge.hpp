#pragma once

#include "PrylServices/GameConnectionDisplayState.hpp"

#include <QString>

namespace quorhost {

// What the game stage's connection badge says for the hub's state. Pure.
struct ConnectionBadge {
    // What the player reads while the joined character's credential was refused or has lapsed.
    static constexpr const char* sessionEndedNotice
        = "Your world session ended. Choose Reconnect Server to rejoin.";
    static constexpr const char* sessionEndedChat = "Chat · Offline · Reconnect Server to rejoin";
    // The state's name as the views test it: "checking", "offline", "connecting", "saveSyncRequired",
    // "syncing" or "online".
    static QString stateName(prylservices::GameConnectionDisplayState state);
    // Empty while online (no badge). A new campaign's first save is still local, which matters in every
    // state but offline.
    static QString text(prylservices::GameConnectionDisplayState state, bool newCampaignActive);
};

} // namespace quorhost
