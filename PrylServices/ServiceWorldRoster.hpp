#pragma once

#include "PrylServices/ServicePresenceController.hpp"
#include "PrylWorld/world/RemotePlayer.hpp"

#include <optional>
#include <vector>

namespace prylservices {

using prylworld::FollowerAppearance;
using prylworld::PrylPresence;
using prylworld::RemotePlayer;

// The other players of one presence connection that the overlay may draw and the player may meet. Peers
// that fail a check are left out; a snapshot that is not a complete roster of the connection gives none.
class ServiceWorldRoster {
public:
    static constexpr std::size_t maximumPlayers = 255;

    static std::optional<ServiceWorldRoster> make(
        const ServicePresenceSnapshot& snapshot, const ServicePresenceContext& matching);

    const ServicePresenceContext& context() const { return context_; }
    const std::vector<RemotePlayer>& players() const { return players_; }
    bool operator==(const ServiceWorldRoster&) const = default;

private:
    ServiceWorldRoster(ServicePresenceContext context, std::vector<RemotePlayer> players)
        : context_(std::move(context))
        , players_(std::move(players))
    {
    }

    ServicePresenceContext context_;
    std::vector<RemotePlayer> players_;
};

} // namespace prylservices
