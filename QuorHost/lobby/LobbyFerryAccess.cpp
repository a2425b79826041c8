/*
 * Decides whether the joined character may sail, and links the running game's ferry ticket to the
 * lobby's two ferry flows. Picks arrive through callbacks handed to the game and go on to the
 * region ferry or to the durable one, and a refusal ends as a notice on the shared ferry sheet.
 * Callbacks that can outlive the lobby test a weak copy of m_alive before they touch it.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/ferry/FerryRefusals.hpp"

#include <algorithm>

namespace quorhost {

std::shared_ptr<QuorFerryAccountAccess> QuorProfileLobbyModel::ferryAccess(
    const prylservices::ServiceProfile& server, const prylservices::ServiceLoginSession& login,
    const Profile& profile)
{
    std::weak_ptr<bool> alive = m_alive;
    // Server, login, id and revision are copies from the moment of the call, compared with the
    // live members at each later test. With revision 3 copied, a selected character that now
    // carries 4 gives false. The expiry test must stay first, as the others read members through
    // this.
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
            if (alive.expired())
                return;
            // The returned task is not awaited: a QCoro task starts at once and runs on by itself.
            if (const auto destination = Region::fromRawValue(prylferry::rawValue(region)))
                pickDurableFerry(*destination);
        },
        [this, alive](std::string text) {
            if (!alive.expired())
                showFerryRefusal(std::move(text));
        });
}

void QuorProfileLobbyModel::showFerryRefusal(std::string text)
{
    auto& sheet = QuorRegionFerryModel::shared();
    // A phase already on the sheet wins and the text is dropped, so a refusal cannot wipe out a
    // step under way.
    if (!sheet.phase())
        sheet.setPhase(QuorRegionFerryModel::Notice { std::move(text) });
}

// An empty result means the trip may go on. The missing character is tested first because the next
// step reads its region.
std::optional<std::string> QuorProfileLobbyModel::durableFerryRefusal() const
{
    if (!m_player || !m_player->joinedProfile())
        return ferryrefusals::noJoinedCharacter;
    // The replacement regions sail by the region ferry: the service would refuse them a durable journey.
    const Region& region = m_player->joinedProfile()->profile.region;
    if (!prylferry::ferryRegion(region.rawValue()))
        return ferryrefusals::otherFerry(region.title());
    if (!ferryTravelAvailable())
        return ferryrefusals::noFerryTravel;
    return std::nullopt;
}

QCoro::Task<> QuorProfileLobbyModel::pickDurableFerry(Region destination)
{
    auto& sheet = QuorRegionFerryModel::shared();
    // A sheet already up shows the step under way, which tells what the ferry is doing.
    if (sheet.phase())
        co_return;
    if (auto refusal = durableFerryRefusal()) {
        sheet.setPhase(QuorRegionFerryModel::Notice { std::move(*refusal) });
        // The ticket goes as a departure's preparation would take it: the game goes on once back.
        if (const auto game = m_player)
            co_await game->closeFerryTicket();
        co_return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // Read before the await, since m_busy may change during it. A lobby that was already busy may
    // hold a message about other work, so the general text is shown then.
    const bool admitted = !m_busy;
    co_await runFerryQA(destination);
    // A review on show means the trip was prepared and needs no notice.
    if (alive.expired() || m_ferryReview || sheet.phase())
        co_return;
    // The lobby's message lies behind the game: the ferry's sheet says over it why the trip is not offered.
    sheet.setPhase(QuorRegionFerryModel::Notice {
        admitted && !m_message.empty() ? m_message : "The ferry is not available right now." });
}

} // namespace quorhost
