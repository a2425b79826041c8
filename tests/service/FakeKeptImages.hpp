#pragma once

#include "tests/service/FakeLedgerState.hpp"

#include <map>
#include <set>
#include <string>

// Which save images the ledger keeps: of each player's save the newest, and the one each trade side owed to
// the player and not yet collected can still be recovered on (its baseline until delivered, then the
// delivered save); of a social exchange, the save it hands a side until that side delivered. The others no
// request can ask for any more, and keeping them would grow the service with every save ever made.
namespace fakeservice {

class FakeKeptImages {
public:
    // Learns which trade sides of `ledger` are still owed.
    explicit FakeKeptImages(const FakeLedgerState& ledger);

    // Lets go of the images that the records changed since their marks were last taken no longer need;
    // whatever it lets go of is marked as changed too.
    void letGo(FakeLedgerState& ledger);

    // The same for every record of `ledger`, as a store of an earlier build kept them.
    void letGoOfEvery(FakeLedgerState& ledger);

private:
    void letGoOf(
        FakeLedgerState& ledger, std::set<std::string> players, const std::set<std::string>& exchanges);
    // Whether `side` of a trade is owed to its player and not yet collected.
    static bool owed(const nlohmann::json& side);
    // Learns `trade` as it is now (or that it is gone); the players whose sides it holds.
    std::set<std::string> learn(const std::string& id, const nlohmann::json* trade);

    // By player, the trades with a side owed to it.
    std::map<std::string, std::set<std::string>> open_;
};

} // namespace fakeservice
