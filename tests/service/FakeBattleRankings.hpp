#pragma once

#include "tests/service/FakeBattleService.hpp"
#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

// The battle board at "/v3/rankings", computed from the finished link battles: every character starts at
// 1000, and each finished match moves both ratings Elo-style (factor 32; a draw counts half a win), oldest
// match first. Characters with at least one rated battle are ranked by rating, then by wins.
namespace fakeservice {

// One page for the request `body` ("region", "limit", "offset" and "profile", each optional): the service's
// "battle_rankings" reply, with `me` and `me_record` for the named character.
nlohmann::json battleRankingsPage(const FakeServiceState& state,
    const std::vector<FakeBattleService::Settled>& settled, const nlohmann::json& body, std::int64_t now);

} // namespace fakeservice
