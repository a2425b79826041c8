#include "QuorHost/player/PlayerModel.hpp"

#include "QuorHost/player/ConnectionBadge.hpp"

#include <algorithm>

namespace quorhost {

QString PlayerModel::connectionState() const
{
    return ConnectionBadge::stateName(m_services->gameConnectionState());
}

QString PlayerModel::connectionBadgeText() const
{
    return ConnectionBadge::text(m_services->gameConnectionState(), m_services->newCampaignActive());
}

bool PlayerModel::chatHasLocalLines() const
{
    return std::ranges::any_of(m_chatSnapshot.entries, [](const prylservices::PresenceChatEntry& entry) {
        return entry.message.channel == prylservices::PresenceChatChannel::local;
    });
}

void PlayerModel::setExtendedViewPinInsetValues(int left, int right, int top, int bottom)
{
    setExtendedViewPinInsets(prylcore::ExtendedViewPinInsets(left, right, top, bottom));
}

} // namespace quorhost
