/*
 * Picks the remote player the local player can meet by comparing grid tiles in the local map's
 * coordinates. The snapshot must first pass the calm-overworld test and the range checks; then the
 * tile in front of the local player is worked out, and remote presences are moved into the same
 * grid and compared with it. No state is kept here between calls. Doubtful input, such as an
 * unknown facing or a repeated id, ends in no target, not in an error.
 */
#include "PrylWorld/meeting/PrylInteraction.hpp"

#include "PrylWorld/world/OverworldVisibility.hpp"

#include <algorithm>
#include <limits>

namespace prylworld::PrylInteraction {

namespace {

struct Tile {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Tile&) const = default;
};

bool within(std::int64_t value, std::int64_t lowest, std::int64_t highest)
{
    return value >= lowest && value <= highest;
}

bool fitsInt16(std::int64_t value)
{
    return within(value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
}

// 1 to 64 bytes of letters, digits, ".", "-" and "_".
bool isValidID(const std::string& id)
{
    // Spelled-out ranges keep the result independent of the locale, and bytes beyond ASCII fail.
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_';
    };
    return !id.empty() && id.size() <= 64 && std::ranges::all_of(id, allowed);
}

std::optional<Tile> facedTile(const WorldFrameSnapshot& snapshot)
{
    const Tile player { snapshot.playerX + 7, snapshot.playerY + 7 };
    // Facings 1 and 2 move along y, 3 and 4 along x. With playerX 10, playerY 4 and facing 3, the
    // player is at (17, 11) and the faced tile is (16, 11).
    switch (snapshot.playerFacing) {
    case 1:
        return Tile { player.x, player.y + 1 };
    case 2:
        return Tile { player.x, player.y - 1 };
    case 3:
        return Tile { player.x - 1, player.y };
    case 4:
        return Tile { player.x + 1, player.y };
    default:
        return std::nullopt;
    }
}

// Where a remote player stands in the local map's grid, or nothing when it cannot be met there.
std::optional<Tile> placeOnLocalMap(const WorldFrameSnapshot& snapshot, const PrylPresence& presence,
    const std::optional<MapAtlas::Neighbourhood>& atlas,
    const std::set<WorldConfiguration::MapKey>& isolatedMaps)
{
    // The 0 to 255 checks come first, so map keys are only built from values in that range.
    if (!presence.inOverworld || !within(presence.mapGroup, 0, 255) || !within(presence.mapNum, 0, 255)
        || !fitsInt16(presence.x) || !fitsInt16(presence.y) || !within(presence.facing, 1, 4)
        || isolatedMaps.contains({ presence.mapGroup, presence.mapNum }))
        return std::nullopt;
    if (atlas) {
        // The local map gets no special treatment here: players on it also need an entry in the
        // shifts. A presence at (5, 3) with a shift of (20, -1) lands on (25, 2).
        const auto shift = atlas->shifts.find(MapAtlas::key(presence.mapGroup, presence.mapNum));
        if (shift == atlas->shifts.end())
            return std::nullopt;
        return Tile { presence.x + shift->second.dx, presence.y + shift->second.dy };
    }
    if (presence.mapGroup != snapshot.mapGroup || presence.mapNum != snapshot.mapNum)
        return std::nullopt;
    return Tile { presence.x, presence.y };
}

} // namespace

bool isFreeForMeeting(const WorldFrameSnapshot& snapshot)
{
    return snapshot.complete && !snapshot.fieldControlsLocked && !snapshot.paletteFadeActive
        && snapshot.messageBoxType == 0 && snapshot.startMenuWindowId == 255
        && std::holds_alternative<OverworldVisibility::Visible>(OverworldVisibility::decide(snapshot));
}

std::optional<RemotePlayer> target(const WorldFrameSnapshot& snapshot,
    const std::vector<RemotePlayer>& players, const std::optional<MapAtlas::Neighbourhood>& atlas,
    const std::set<WorldConfiguration::MapKey>& isolatedMaps, const std::optional<std::string>& localPlayerID)
{
    // Shifts are relative to the atlas's own map, so an atlas for a different map than the
    // snapshot's would put players on wrong tiles and is refused.
    if (!isFreeForMeeting(snapshot) || players.size() > maximumPlayers || !within(snapshot.mapGroup, 0, 255)
        || !within(snapshot.mapNum, 0, 255) || !fitsInt16(snapshot.playerX) || !fitsInt16(snapshot.playerY)
        || isolatedMaps.contains({ snapshot.mapGroup, snapshot.mapNum })
        || (atlas && (atlas->mapGroup != snapshot.mapGroup || atlas->mapNum != snapshot.mapNum)))
        return std::nullopt;
    const auto faced = facedTile(snapshot);
    if (!faced)
        return std::nullopt;

    std::set<std::string> seen;
    const RemotePlayer* result = nullptr;
    for (const auto& player : players) {
        // A roster naming someone twice cannot say who stands where.
        if (!seen.insert(player.id()).second)
            return std::nullopt;
        // Comes after the duplicate check, so a repeated id rejects the roster even if it is
        // malformed or the local player's. An absent localPlayerID matches nobody.
        if (!isValidID(player.id()) || player.id() == localPlayerID)
            continue;
        // A player without a place gives an empty optional, which never equals the engaged
        // `faced`.
        if (placeOnLocalMap(snapshot, player.presence(), atlas, isolatedMaps) != faced)
            continue;
        // Taking the smallest id makes the choice independent of roster order.
        if (!result || player.id() < result->id())
            result = &player;
    }
    return result ? std::optional(*result) : std::nullopt;
}

} // namespace prylworld::PrylInteraction
