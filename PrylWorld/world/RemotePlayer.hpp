#pragma once

#include "PrylWorld/world/FollowerAppearance.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The other players the world overlay draws, as the renderer consumes them.
namespace prylworld {

// A player's overworld position and look, as the presence wire carries it and the overlay draws it.
struct PrylPresence {
    std::int64_t mapGroup = 0;
    std::int64_t mapNum = 0;
    // Grid coordinates (map coordinates + 7).
    std::int64_t x = 0;
    std::int64_t y = 0;
    // 1 south, 2 north, 3 west, 4 east.
    std::int64_t facing = 0;
    bool inOverworld = false;
    std::string trainerName;
    std::vector<std::string> party;
    std::vector<std::string> partyDetails;
    // The background priority of the player's sprite in the sender's game.
    std::int64_t priority = 2;
    std::int64_t gender = 0;
    // The graphics id of the look currently worn.
    std::optional<std::int64_t> avatar;
    bool wheelie = false;
    std::optional<FollowerAppearance> follower;

    bool operator==(const PrylPresence&) const = default;
};

// Another player as drawn and met.
class RemotePlayer {
public:
    static constexpr std::int64_t maximumMoney = 999'999;

    // Money outside 0 to 999,999 is not shown: it is kept as absent.
    RemotePlayer(std::string id, std::string name, PrylPresence presence, bool nuzlocke,
        std::optional<std::int64_t> money);

    bool nuzlocke() const { return nuzlocke_; }
    const std::optional<std::int64_t>& money() const { return money_; }
    // The player's presence id.
    const std::string& id() const { return id_; }
    // The display name.
    const std::string& name() const { return name_; }
    const PrylPresence& presence() const { return presence_; }

    bool operator==(const RemotePlayer&) const = default;

private:
    bool nuzlocke_;
    std::optional<std::int64_t> money_;
    std::string id_;
    std::string name_;
    PrylPresence presence_;
};

} // namespace prylworld
