/*
 * Narrows the presence roster to peers whose game differs from the owned one but trades with it.
 * Conditions on the player's own side are settled first and give an empty list; then each peer is
 * tested alone.
 */
#include "QuorHost/savehub/CrossRegionTradePeers.hpp"

#include "QuorHost/trading/QuorTradingController.hpp"

#include "PrylFeatures/trade/GameTradeSession.hpp"

#include <algorithm>

namespace quorhost {

std::vector<CrossRegionTradePeer> crossRegionTradePeers(bool nuzlocke,
    const std::optional<std::string>& ownedROM, const prylservices::ServicePresenceSnapshot& snapshot,
    const std::optional<std::string>& playerID)
{
    // ownedROM and context are tested before they are dereferenced, so the order of these
    // conditions matters.
    if (nuzlocke || !ownedROM || !prylfeatures::GameTradeSession::supports(*ownedROM)
        || snapshot.status != prylservices::PresenceStatus::connected || !snapshot.context
        || snapshot.context->romID != *ownedROM)
        return {};
    std::vector<CrossRegionTradePeer> peers;
    for (const auto& peer : snapshot.peers) {
        // Looks only at entries already kept: of two eligible entries with one ID the first wins,
        // while a rejected earlier entry does not block a later one.
        const bool kept = std::ranges::any_of(
            peers, [&](const CrossRegionTradePeer& earlier) { return earlier.id == peer.id; });
        if (peer.romID == *ownedROM || (playerID && peer.id == *playerID) || peer.nuzlocke
            || !peer.position.inOverworld || !QuorTradingController::tradeable(peer.romID, *ownedROM) || kept)
            continue;
        peers.push_back({ peer.id, peer.name, QuorTradingController::regionTitle(peer.romID) });
    }
    return peers;
}

} // namespace quorhost
