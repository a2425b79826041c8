#pragma once

#include "PrylServices/ServiceNuzlockeRecords.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// One page of the nuzlocke leaderboard, as "/v3/nuzlocke" answers its "leaderboard" action: the runs ranked
// by their cards, more badges first and, at equal badges, fewer deaths, runs that tie sharing the rank of the
// first of them.
namespace fakeservice {

struct FakeNuzlockeStanding {
    std::string profile;
    std::string username;
    prylservices::ServiceNuzlockeRunCard card;
};

// The page of `runs` that the request `body` asks for with its "limit" (1 to 100) and "after" (0 or more);
// runs that tie keep the order given. None when either is missing or no integer in its bounds.
std::optional<nlohmann::json> nuzlockeLeaderboardPage(
    std::vector<FakeNuzlockeStanding> runs, const nlohmann::json& body);

} // namespace fakeservice
