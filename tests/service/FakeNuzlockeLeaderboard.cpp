/*
 * Builds one leaderboard page from a list of runs. The request's bounds are checked first, then
 * this function's own copy of the runs is sorted and walked from the top, so that ranks count the
 * runs before the page too.
 */
#include "tests/service/FakeNuzlockeLeaderboard.hpp"

#include "Platform/JsonInteger.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace fakeservice {
namespace {

// A missing member, a non-integer and a number outside low to high all give none; both ends are
// allowed.
std::optional<std::int64_t> boundedMember(
    const nlohmann::json& body, const char* key, std::int64_t low, std::int64_t high)
{
    const auto found = body.find(key);
    const auto number = found == body.end() ? std::nullopt : platform::jsonInteger<std::int64_t>(*found);
    if (!number || *number < low || *number > high)
        return std::nullopt;
    return number;
}

// False both ways round for runs that tie, which the sort needs and the rank numbering relies on.
bool ranksAbove(
    const prylservices::ServiceNuzlockeRunCard& one, const prylservices::ServiceNuzlockeRunCard& other)
{
    return one.badges != other.badges ? one.badges > other.badges : one.deaths < other.deaths;
}

} // namespace

std::optional<nlohmann::json> nuzlockeLeaderboardPage(
    std::vector<FakeNuzlockeStanding> runs, const nlohmann::json& body)
{
    const auto limit = boundedMember(body, "limit", 1, 100);
    const auto after = boundedMember(body, "after", 0, std::numeric_limits<std::int64_t>::max());
    if (!limit || !after)
        return std::nullopt;
    std::ranges::stable_sort(runs, [](const FakeNuzlockeStanding& one, const FakeNuzlockeStanding& other) {
        return ranksAbove(one.card, other.card);
    });
    nlohmann::json players = nlohmann::json::array();
    std::int64_t rank = 0;
    for (std::size_t index = 0; index < runs.size(); ++index) {
        // A run that ties with the one above keeps its rank: badges and deaths of 3/0, 3/0 and 2/1
        // rank 1, 1 and 3.
        if (index == 0 || ranksAbove(runs[index - 1].card, runs[index].card))
            rank = static_cast<std::int64_t>(index) + 1;
        if (static_cast<std::int64_t>(index) < *after || std::ssize(players) >= *limit)
            continue;
        nlohmann::json row = runs[index].card.toJson();
        row["rank"] = rank;
        row["profile"] = runs[index].profile;
        row["username"] = runs[index].username;
        players.push_back(std::move(row));
    }
    nlohmann::json page { { "players", players }, { "ranking", "regional_badges_then_fewer_deaths" },
        { "v", 1 }, { "state", "nuzlocke_leaderboard" } };
    // Of 5 runs, after 2 with limit 2 gives next 4. The sum is unsigned because after may be the
    // largest signed value.
    if (static_cast<std::uint64_t>(*after) + players.size() < runs.size())
        page["next"] = *after + std::ssize(players);
    return page;
}

} // namespace fakeservice
