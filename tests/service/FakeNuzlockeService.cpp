#include "tests/service/FakeNuzlockeService.hpp"

#include "Platform/JsonInteger.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace fakeservice {
namespace {

using Json = nlohmann::json;

std::int64_t bounded(const Json& body, const char* key, std::int64_t low, std::int64_t high)
{
    const auto found = body.find(key);
    const auto number = found == body.end() ? std::nullopt : platform::jsonInteger<std::int64_t>(*found);
    if (!number || *number < low || *number > high)
        refuseDevice(400, "bad_request");
    return *number;
}

} // namespace

void FakeNuzlockeService::recordRun(
    const std::string& player, const std::string& username, prylservices::ServiceNuzlockeRunCard card)
{
    runs_[player] = Run { username, std::move(card) };
}

nlohmann::json FakeNuzlockeService::state() const
{
    Json cards = Json::object();
    for (const auto& [player, run] : runs_)
        cards[player] = { { "username", run.username }, { "card", run.card.toJson() } };
    return { { "cards", cards }, { "rules", rules_.state() } };
}

void FakeNuzlockeService::restore(const nlohmann::json& state)
{
    // A store written before rule runs were kept holds the run cards alone, and no rule runs.
    const bool keepsRules = state.contains("rules") && state.contains("cards");
    rules_.restore(keepsRules ? state.at("rules") : Json::object());
    runs_.clear();
    for (const auto& [player, run] : (keepsRules ? state.at("cards") : state).items())
        runs_[player]
            = Run { run.at("username"), prylservices::ServiceNuzlockeRunCard::fromJson(run.at("card")) };
}

FakeReply FakeNuzlockeService::handle(const QHttpServerRequest& request)
{
    return devices_.serve(
        request, [this](const FakeDevice& device, const Json& body) { return answer(device, body); });
}

FakeNuzlockeService::Json FakeNuzlockeService::answer(const FakeDevice& device, const Json& body)
{
    if (platform::jsonInteger<int>(body.value("v", Json())) != 1)
        refuseDevice(400, "bad_request");
    const Json action = body.value("action", Json());
    if (action == "leaderboard")
        return leaderboard(body);
    if (action != "run")
        return rules_.answer(device.player, body);
    if (body.size() != 2)
        refuseDevice(400, "bad_request");
    const auto found = runs_.find(device.player);
    if (found == runs_.end())
        refuseDevice(404, "no_run");
    return Json { { "v", 1 }, { "state", "nuzlocke_run" }, { "profile", device.player },
        { "run_card", found->second.card.toJson() } };
}

FakeNuzlockeService::Json FakeNuzlockeService::leaderboard(const Json& body) const
{
    if (body.size() != 4)
        refuseDevice(400, "bad_request");
    const std::int64_t limit = bounded(body, "limit", 1, 100);
    const std::int64_t after = bounded(body, "after", 0, std::numeric_limits<std::int64_t>::max());
    std::vector<std::pair<std::string, const Run*>> ranked;
    for (const auto& [player, run] : runs_)
        ranked.emplace_back(player, &run);
    auto better = [](const Run& a, const Run& b) {
        return a.card.badges != b.card.badges ? a.card.badges > b.card.badges : a.card.deaths < b.card.deaths;
    };
    std::stable_sort(ranked.begin(), ranked.end(),
        [&](const auto& a, const auto& b) { return better(*a.second, *b.second); });
    Json players = Json::array();
    std::int64_t rank = 0;
    for (std::size_t index = 0; index < ranked.size(); ++index) {
        // Runs that tie share a rank.
        if (index == 0 || better(*ranked[index - 1].second, *ranked[index].second))
            rank = static_cast<std::int64_t>(index) + 1;
        if (static_cast<std::int64_t>(index) < after || players.size() >= static_cast<std::size_t>(limit))
            continue;
        Json row = ranked[index].second->card.toJson();
        row["rank"] = rank;
        row["profile"] = ranked[index].first;
        row["username"] = ranked[index].second->username;
        players.push_back(row);
    }
    const std::size_t end = static_cast<std::size_t>(after) + players.size();
    Json page { { "players", players }, { "ranking", "regional_badges_then_fewer_deaths" }, { "v", 1 },
        { "state", "nuzlocke_leaderboard" } };
    if (end < ranked.size())
        page["next"] = end;
    return page;
}

} // namespace fakeservice
