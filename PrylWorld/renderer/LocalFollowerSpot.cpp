/*
 * Converts the pixel positions of a leader and its follower to map tiles, accepting the leader
 * only on exact multiples of 16.
 */
#include "PrylWorld/renderer/LocalFollowerSpot.hpp"

namespace prylworld {
namespace {

// Grid tiles count from 7 before the map's own first tile.
constexpr std::int64_t gridMargin = 7;

} // namespace

std::optional<LocalFollowerSpot> LocalFollowerSpot::make(const FollowerLeaderPosition& leader,
    std::int64_t sampleX, std::int64_t sampleY, std::int64_t mapGroup, std::int64_t mapNum)
{
    if (leader.x() % 16 != 0 || leader.y() % 16 != 0)
        return std::nullopt;
    // Adding 8 rounds to the nearest tile: 167 gives 10 and 168 gives 11, which become 3 and 4
    // without the margin.
    const std::int64_t followerX = (sampleX + 8) >> 4;
    const std::int64_t followerY = (sampleY + 8) >> 4;
    const std::int64_t playerX = leader.x() / 16;
    const std::int64_t playerY = leader.y() / 16;
    if (followerX == playerX && followerY == playerY)
        return std::nullopt;
    return LocalFollowerSpot { mapGroup, mapNum, playerX - gridMargin, playerY - gridMargin,
        followerX - gridMargin, followerY - gridMargin };
}

} // namespace prylworld
