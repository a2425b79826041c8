#pragma once

#include "PrylServices/GameConnectionDisplayState.hpp"

#include <QString>

namespace quorhost {

// What the game stage's connection badge says for the hub's state. Pure.
struct ConnectionBadge {
    // What the player reads while the joined character's credential was refused or has lapsed.
    static constexpr const char* sessionEndedNotice
        = "Your world session ended. Choose Reconnect Server to rejoin.";
    // What the player reads after disconnecting the account themselves: nothing failed.
    static constexpr const char* disconnectedNotice
        = "You disconnected from the server. Choose Reconnect Server to rejoin.";
    // What a game played without a character reads: it is never connected, and nothing is wrong.
    static constexpr const char* playedLocally = "PLAYED LOCALLY";
    // The state's name as the views test it: "checking", "offline", "connecting", "saveSyncRequired",
    // "syncing" or "online"; "local" for a game without a character, whatever the state.
    static QString stateName(prylservices::GameConnectionDisplayState state, bool joined);
    // Empty while online (no badge). A new campaign's first save is still local, which matters in every
    // state but offline.
    static QString text(prylservices::GameConnectionDisplayState state, bool newCampaignActive, bool joined);
};

} // namespace quorhost
