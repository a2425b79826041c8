/*
 * Turns the hub's state into a name for the views and a text for the badge. Both test `joined`
 * first, so a game without a character never shows a hub state.
 */
#include "ConnectionBadge.hpp"

namespace quorhost {

using prylservices::GameConnectionDisplayState;

QString ConnectionBadge::stateName(GameConnectionDisplayState state, bool joined)
{
    if (!joined)
        return QStringLiteral("local");
    switch (state.value()) {
    case GameConnectionDisplayState::checking:
        return QStringLiteral("checking");
    case GameConnectionDisplayState::offline:
        return QStringLiteral("offline");
    case GameConnectionDisplayState::connecting:
        return QStringLiteral("connecting");
    case GameConnectionDisplayState::saveSyncRequired:
        return QStringLiteral("saveSyncRequired");
    case GameConnectionDisplayState::syncing:
        return QStringLiteral("syncing");
    case GameConnectionDisplayState::online:
        return QStringLiteral("online");
    }
    // A value that matches no case reads as still checking.
    return QStringLiteral("checking");
}

QString ConnectionBadge::text(GameConnectionDisplayState state, bool newCampaignActive, bool joined)
{
    if (!joined)
        return QString::fromUtf8(playedLocally);
    if (state == GameConnectionDisplayState::online)
        return {};
    // Online has already returned empty. With a new campaign, connecting gives this text, while
    // offline falls through to its own label.
    if (newCampaignActive && state != GameConnectionDisplayState::offline)
        return QStringLiteral("NEW GAME · LOCAL SAVE");
    return QString::fromUtf8(state.label());
}

} // namespace quorhost
