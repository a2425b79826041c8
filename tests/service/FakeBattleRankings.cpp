/*
 * Replays the finished matches into a fresh record per player, then filters those records by
 * region, sorts them and cuts out one page. Nothing is kept between calls, so the ratings depend
 * on the order of `settled` as well as its content.
 */
#include "tests/service/FakeBattleRankings.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylServices/ServiceBattleRecord.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace fakeservice {

namespace {

using Record = prylservices::ServiceBattleRecord;

std::map<std::string, Record> ratedRecords(const std::vector<FakeBattleService::Settled>& settled)
{
    std::map<std::string, Record> records;
    // The second call may insert, but std::map keeps references to its elements valid, so `first`
    // survives it.
    const auto recordOf = [&records](const std::string& id) -> Record& {
        return records.try_emplace(id, Record { 1000, 0, 0, 0, 0, 0 }).first->second;
    };
    for (const auto& match : settled) {
        auto& first = recordOf(match.players[0]);
        auto& second = recordOf(match.players[1]);
        const double score = match.result == "0" ? 1.0 : match.result == "1" ? 0.0 : 0.5;
        // Both ratings are read before either changes. With 1000 against 1200, `expected` is about
        // 0.24, so a win moves 24 points, a draw 8 and a loss -8.
        const double expected = 1.0 / (1.0 + std::pow(10.0, double(second.rating - first.rating) / 400.0));
        const auto change = static_cast<std::int64_t>(std::lround(32.0 * (score - expected)));
        using Side = std::tuple<Record*, std::int64_t, double>;
        for (auto [record, delta, won] :
            { Side { &first, change, score }, Side { &second, -change, 1 - score } }) {
            record->rating = std::clamp<std::int64_t>(record->rating + delta, 100, 10'000);
            record->delta = delta;
            record->rated += 1;
            (won == 1.0 ? record->wins : won == 0.0 ? record->losses : record->draws) += 1;
        }
    }
    return records;
}

} // namespace

nlohmann::json battleRankingsPage(const FakeServiceState& state,
    const std::vector<FakeBattleService::Settled>& settled, const nlohmann::json& body, std::int64_t now)
{
    const auto number = [&body](const char* key, std::int64_t fallback) {
        return body.contains(key) ? platform::getJsonInteger<std::int64_t>(body.at(key)) : fallback;
    };
    const auto region = body.value("region", std::string("all"));
    const auto limit = number("limit", 50);
    const auto offset = number("offset", 0);
    const auto records = ratedRecords(settled);

    std::vector<std::pair<std::string, Record>> board;
    for (const auto& [id, record] : records) {
        const auto character = state.characters.find(id);
        // Dropping unknown ids here is what lets `row` use `at` without a check.
        if (character != state.characters.end() && (region == "all" || character->second.region == region))
            board.emplace_back(id, record);
    }
    // Equal rating and wins keep the map's id order, so the pages of one board fit together.
    std::ranges::stable_sort(board, [](const auto& left, const auto& right) {
        return std::tie(left.second.rating, left.second.wins)
            > std::tie(right.second.rating, right.second.wins);
    });
    // The rank is the position on the filtered board, so it counts within the region asked for,
    // and ties get different ranks.
    const auto row = [&](std::size_t index) {
        const auto& [id, record] = board[index];
        const auto& character = state.characters.at(id);
        auto json = record.toJson();
        json.update(nlohmann::json { { "rank", index + 1 }, { "profile", id },
            { "username", character.username }, { "region", character.region } });
        return json;
    };

    const auto total = static_cast<std::int64_t>(board.size());
    nlohmann::json players = nlohmann::json::array();
    for (auto index = offset; index < std::min(total, offset + limit); ++index)
        players.push_back(row(static_cast<std::size_t>(index)));
    nlohmann::json page { { "players", players }, { "total", total }, { "generated_at", now },
        { "region", region }, { "v", 1 }, { "state", "battle_rankings" }, { "league", "standard" },
        { "limit", limit }, { "offset", offset } };
    // With 120 players and a limit of 50, offset 50 gives a `next` of 100, and offset 100 gives
    // the last 20 rows and no `next`.
    if (offset + limit < total)
        page["next"] = offset + limit;
    // `me_record` comes from the unfiltered records, with the starting record for a character
    // without matches; `me` is set only if the character's row is on this page.
    if (const auto profile = body.find("profile"); profile != body.end() && profile->is_string()) {
        const auto id = profile->get<std::string>();
        const auto found = records.find(id);
        page["me_record"]
            = (found == records.end() ? Record { 1000, 0, 0, 0, 0, 0 } : found->second).toJson();
        for (const auto& player : players)
            if (player.at("profile") == id)
                page["me"] = player;
    }
    return page;
}

} // namespace fakeservice
