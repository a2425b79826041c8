#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include <algorithm>

namespace quorhost {

std::shared_ptr<QuorFerryAccountAccess> QuorProfileLobbyModel::ferryAccess(
    const prylservices::ServiceProfile& server, const prylservices::ServiceLoginSession& login,
    const Profile& profile)
{
    std::weak_ptr<bool> alive = m_alive;
    auto current = [this, alive, server, login, id = profile.id, revision = profile.regionRevision] {
        return !alive.expired() && m_login == login && m_server == server && m_sceneActive && m_online
            && m_selected && m_selected->id == id && m_selected->regionRevision == revision;
    };
    return std::make_shared<QuorFerryAccountAccess>(server, login, profile, std::move(current),
        m_environment.http, m_environment.clock, supportsFerry(server.origin, server.pathPrefix));
}

bool QuorProfileLobbyModel::regionFerryAvailable() const
{
    if (!testGamesVisible() || !m_player || !m_player->joinedProfile())
        return false;
    const auto& regions = Region::replacements();
    return std::ranges::find(regions, m_player->joinedProfile()->profile.region) != regions.end();
}

std::function<bool()> QuorProfileLobbyModel::regionFerryGate()
{
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive] { return !alive.expired() && regionFerryAvailable() && m_sceneActive && m_online; };
}

void QuorProfileLobbyModel::giveFerryRoutes(LobbyGame& player)
{
    std::weak_ptr<bool> alive = m_alive;
    player.setFerryRoutes(
        [this, alive](std::string destination) {
            if (!alive.expired())
                startRegionFerry(std::move(destination));
        },
        [this, alive](prylferry::FerryRegion region) {
            if (alive.expired() || !ferryTravelAvailable())
                return;
            if (const auto destination = Region::fromRawValue(prylferry::rawValue(region)))
                runFerryQA(*destination);
        });
}

} // namespace quorhost
