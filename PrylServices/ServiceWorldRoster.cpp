/*
 * Turns one presence snapshot into the list of remote players. `make` first judges the snapshot as
 * a whole and gives nothing if its status, context or size is off. It then runs the peers through
 * `peerIsValid` in snapshot order and converts the accepted ones with `remotePlayer`. A bad peer
 * therefore costs only itself, while a bad snapshot costs the whole roster.
 */
#include "PrylServices/ServiceWorldRoster.hpp"
#include "Platform/LowercaseHex.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <algorithm>
#include <set>

namespace prylservices {

namespace {

// At most `maximum` user-perceived characters and no control or format scalar.
bool isText(const std::string& text, std::size_t maximum)
{
    auto count = unicodetext::characterCount(text);
    if (!count || *count > maximum)
        return false;
    // The dereference relies on the check above: `characterCount` has a value only when `scalars`
    // decodes the same text. Empty text counts 0 and passes.
    auto scalars = *unicodetext::scalars(text);
    return std::none_of(scalars.begin(), scalars.end(), unicodetext::isControlOrFormat);
}

bool isPartyDetail(std::string_view text)
{
    // The size is in bytes, which equals characters here because only ASCII digits, ":" and "."
    // pass.
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ':' || c == '.';
    });
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return value >= low && value <= high;
}

bool peerIsValid(const PresencePeer& peer, const ServicePresenceContext& context)
{
    const auto& position = peer.position;
    // The local player's own id is refused, so the player never appears as a remote peer.
    return peer.id != context.session.playerID && prylnetwork::ProfileWire::identifier(peer.id)
        && peer.romID == context.romID && isText(peer.name, 32) && position.inOverworld
        && within(position.mapGroup, 0, 255) && within(position.mapNum, 0, 255)
        && within(position.x, -32768, 32767) && within(position.y, -32768, 32767)
        && within(position.facing, 1, 4) && within(position.priority, 0, 3) && within(position.gender, 0, 1)
        && (!position.avatar || within(*position.avatar, 0, 65535)) && isText(position.trainerName, 12)
        && position.party.size() <= 6 && position.partyDetails.size() <= 6
        && std::all_of(position.party.begin(), position.party.end(),
            [](const std::string& entry) { return isText(entry, 12); })
        && std::all_of(position.partyDetails.begin(), position.partyDetails.end(), isPartyDetail);
}

RemotePlayer remotePlayer(const PresencePeer& peer)
{
    PrylPresence presence = peer.position;
    // A follower that cannot be drawn is dropped; the player stays.
    if (presence.follower && !presence.follower->inRange())
        presence.follower.reset();
    return RemotePlayer { peer.id, peer.name, std::move(presence), peer.nuzlocke, peer.money };
}

} // namespace

std::optional<ServiceWorldRoster> ServiceWorldRoster::make(
    const ServicePresenceSnapshot& snapshot, const ServicePresenceContext& matching)
{
    // An empty context also differs from `matching`, so the dereference below always has a value.
    if (snapshot.status != PresenceStatus::connected || !snapshot.hasReceivedRoster
        || snapshot.context != matching)
        return std::nullopt;
    const auto& context = *snapshot.context;
    // The size test counts peers before filtering: 256 peers refuse the roster even if some would
    // be dropped.
    if (context.romID != context.session.romID || !platform::isLowercaseHex(context.romID, 40)
        || !prylnetwork::ProfileWire::identifier(context.session.playerID)
        || snapshot.peers.size() > maximumPlayers)
        return std::nullopt;
    std::vector<RemotePlayer> players;
    std::set<std::string> accepted;
    for (const auto& peer : snapshot.peers) {
        // The id is recorded only after the peer passes, so an invalid entry cannot block a later
        // valid one with the same id. Among valid duplicates the first wins.
        if (peerIsValid(peer, context) && accepted.insert(peer.id).second)
            players.push_back(remotePlayer(peer));
    }
    return ServiceWorldRoster(context, std::move(players));
}

} // namespace prylservices
