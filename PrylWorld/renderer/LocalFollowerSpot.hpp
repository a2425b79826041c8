#pragma once

#include "PrylWorld/follower/FollowerTrail.hpp"

#include <cstdint>
#include <optional>

namespace prylworld {

// Where the local player and its follower stand, in map tiles, while the player stands exactly on a tile
// and the follower on another one: the tile the follower-talk feature looks at.
struct LocalFollowerSpot {
    std::int64_t mapGroup = 0;
    std::int64_t mapNum = 0;
    std::int64_t playerX = 0;
    std::int64_t playerY = 0;
    std::int64_t followerX = 0;
    std::int64_t followerY = 0;

    // `sampleX` and `sampleY` are the follower's trail position in map pixels. Nothing while the leader is
    // between tiles or the follower's nearest tile is the leader's.
    static std::optional<LocalFollowerSpot> make(const FollowerLeaderPosition& leader, std::int64_t sampleX,
        std::int64_t sampleY, std::int64_t mapGroup, std::int64_t mapNum);

    bool operator==(const LocalFollowerSpot&) const = default;
};

} // namespace prylworld
