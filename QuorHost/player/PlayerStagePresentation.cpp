/*
 * Turns the hub's connection state, read anew at each call, into the name and badge text for the
 * screen, and packs four plain inset numbers into the core's type.
 */
#include "QuorHost/player/PlayerModel.hpp"

#include "QuorHost/player/ConnectionBadge.hpp"

namespace quorhost {

QString PlayerModel::connectionState() const
{
    return ConnectionBadge::stateName(m_core.services->gameConnectionState());
}

QString PlayerModel::connectionBadgeText() const
{
    return ConnectionBadge::text(
        m_core.services->gameConnectionState(), m_core.services->newCampaignActive());
}

void PlayerModel::setExtendedViewPinInsetValues(int left, int right, int top, int bottom)
{
    setExtendedViewPinInsets(prylcore::ExtendedViewPinInsets(left, right, top, bottom));
}

} // namespace quorhost
