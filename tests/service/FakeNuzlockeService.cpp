/*
 * Answers a device's nuzlocke requests from two stores, the run cards held here and the rule runs
 * behind rules_. handle() leaves the request to devices_ and gives it answer() as the callback for
 * the device and the body. answer() checks the version, then sends the request on by its action.
 */
#include "tests/service/FakeNuzlockeService.hpp"

#include "Platform/JsonInteger.hpp"
#include "tests/service/FakeNuzlockeLeaderboard.hpp"

#include <vector>

namespace fakeservice {

void FakeNuzlockeService::recordRun(
    const std::string& player, const std::string& username, prylservices::ServiceNuzlockeRunCard card)
{
    // A later card replaces the player's earlier one.
    runs_[player] = Run { username, std::move(card) };
}

nlohmann::json FakeNuzlockeService::state() const
{
    Json cards = Json::object();
    for (const auto& [player, run] : runs_)
        cards[player] = { { "username", run.username }, { "card", run.card.toJson() } };
    return { { "cards", cards } };
}

void FakeNuzlockeService::restore(const nlohmann::json& state)
{
    // A store written before rule runs were kept holds the run cards alone; one written before they were
    // records of their own holds them here beside the cards.
    const bool earliest = !state.contains("cards");
    // Rule runs found in the document are adopted on top of those already held, while the cards
    // are cleared and read anew.
    if (!earliest && state.contains("rules"))
        rules_.adopt(state.at("rules"));
    runs_.clear();
    for (const auto& [player, run] : (earliest ? state : state.at("cards")).items())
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
    // Every other action, a missing one included, is left to the rule runs to answer or refuse.
    if (action != "run")
        return rules_.answer(device.player, body);
    // Exactly "v" and "action" may be present; the player is taken from the device, not from the
    // body.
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
    std::vector<FakeNuzlockeStanding> standings;
    for (const auto& [player, run] : runs_)
        standings.push_back({ player, run.username, run.card });
    // "v", "action", "limit" and "after" make four. As the page needs the last two, a fifth member
    // of any name is refused.
    const auto page = body.size() == 4 ? nuzlockeLeaderboardPage(std::move(standings), body) : std::nullopt;
    if (!page)
        refuseDevice(400, "bad_request");
    return *page;
}

} // namespace fakeservice
