/*
 * Plain value records nested into one another: a remote player holds a presence, which may hold a
 * follower. Defaulted equality compares them member by member, so a difference in any nested field
 * makes two players unequal.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The other players the world overlay draws, as the renderer consumes them.
namespace prylservices {

struct FollowerAppearance {
    std::int64_t species = 0;
    std::int64_t form = 0;
    bool shiny = false;
    bool female = false;

    // Nothing unless the species is 1 to 493 and the form 0 to 27.
    static std::optional<FollowerAppearance> make(
        std::int64_t species, std::int64_t form, bool shiny, bool female)
    {
        // Both ends are inclusive: species 493 with form 27 passes, species 494 or form 28 gives
        // nothing. A default-constructed value has species 0 and would fail this test.
        if (species < 1 || species > 493 || form < 0 || form > 27)
            return std::nullopt;
        return FollowerAppearance { species, form, shiny, female };
    }
    bool operator==(const FollowerAppearance&) const = default;
};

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
    // Empty is distinct from zero: a player with 0 money compares unequal to one without an
    // amount.
    std::optional<std::int64_t> money;
    bool operator==(const RemotePlayer&) const = default;
};

} // namespace prylservices
