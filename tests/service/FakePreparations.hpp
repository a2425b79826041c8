#pragma once

#include "tests/service/FakeLedgerState.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The trade preparations the fake's ledger holds, as its trades and its social exchanges use them: a
// preparation serves one trade request or one exchange of its own purpose, and ends with it, with a
// cancel or with its expiry.
namespace fakeservice {

// Whether `preparation` is still open; one whose expiry has passed ends as expired first.
bool openPreparation(nlohmann::json& preparation);
// Whether it is still open and its expiry has not passed, changing nothing.
bool preparationLasts(const nlohmann::json& preparation);

// The preparation `id` when it is ready, of `purpose` (none for a trade's) and opened by `from` towards
// `to`; null otherwise.
nlohmann::json* readyPreparation(FakeLedgerState& state, const std::string& id, const std::string& from,
    const std::string& to, const std::optional<std::string>& purpose);

// Every open preparation `player` is a side of ends, as expired: the save it was made for is no longer the
// one the player plays, and no one called it off.
void endPreparationsOf(FakeLedgerState& state, const std::string& player);

// `preparation` was used by the request or exchange `user`: it serves nothing else.
void consumePreparation(nlohmann::json& preparation, const std::string& user);

} // namespace fakeservice
