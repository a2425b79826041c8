#pragma once

#include "tests/service/FakeLedgerState.hpp"

#include <map>
#include <set>
#include <string>

// Which trades and requests of the ledger name each player, and which requests are open, so that a
// player's work, its reservations and the requests' expiry read those records alone, not every trade and
// request the ledger ever held. It follows the records written since it last looked (FakeRecords), whoever
// wrote them.
namespace fakeservice {

class FakeLedgerIndex {
public:
    // By player, the trades with a side whose save is the player's; in id order.
    const std::set<std::string>& tradesOf(FakeLedgerState& ledger, const std::string& player);
    // By player, the requests from or to the player; in id order.
    const std::set<std::string>& requestsOf(FakeLedgerState& ledger, const std::string& player);
    // The requests still open.
    const std::set<std::string>& openRequests(FakeLedgerState& ledger);

private:
    struct Named {
        // By player, the records that name it.
        std::map<std::string, std::set<std::string>> byPlayer;
        // By record, the players it names.
        std::map<std::string, std::set<std::string>> players;

        void name(const std::string& id, std::set<std::string> named);
    };

    void follow(FakeLedgerState& ledger);

    Named trades_;
    Named requests_;
    std::set<std::string> open_;
};

} // namespace fakeservice
