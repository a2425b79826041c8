#pragma once

#include "PrylWorld/world/FollowerAppearance.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The other players the world overlay draws, as the renderer consumes them.
namespace prylworld {

struct PrylPresence {
    std::int64_t mapGroup = 0;
    std::int64_t mapNum = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t facing = 0;
    bool inOverworld = false;
    std::string trainerName;
    std::vector<std::string> party;
    std::vector<std::string> partyDetails;
    std::int64_t priority = 0;
    std::int64_t gender = 0;
    std::optional<std::int64_t> avatar;
    bool wheelie = false;
    std::optional<FollowerAppearance> follower;
    bool operator==(const PrylPresence&) const = default;
};

struct RemotePlayer {
    std::string id;
    std::string name;
    PrylPresence presence;
    bool nuzlocke = false;
    std::optional<std::int64_t> money;
    bool operator==(const RemotePlayer&) const = default;
};

} // namespace prylworld
