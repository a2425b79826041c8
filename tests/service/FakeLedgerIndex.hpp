#pragma once

#include "tests/service/FakeLedgerState.hpp"

#include <map>
#include <set>
#include <string>

// Which trades, requests and preparations each player still has work in, so that a player's work, its
// reservations, its preparation poll and the requests' expiry read those records alone, not every trade,
// request and preparation the ledger or the player ever held. It follows the records written since it last
// looked (FakeRecords), whoever wrote them.
namespace fakeservice {

class FakeLedgerIndex {
public:
    // By player, the trades with a side whose save is the player's and that it has not collected; in id
    // order.
    const std::set<std::string>& owedTradesOf(FakeLedgerState& ledger, const std::string& player);
    // By player, the open requests from or to the player; in id order.
    const std::set<std::string>& openRequestsOf(FakeLedgerState& ledger, const std::string& player);
    // By player, the preparations from or to the player still preparing or ready; in id order.
    const std::set<std::string>& openPreparationsOf(FakeLedgerState& ledger, const std::string& player);
    // The requests still open.
    const std::set<std::string>& openRequests(FakeLedgerState& ledger);

private:
    struct Named {
        // By player, the records that name it.
        std::map<std::string, std::set<std::string>> byPlayer;
        // By record, the players it names.
        std::map<std::string, std::set<std::string>> players;

        void name(const std::string& id, std::set<std::string> named);
        const std::set<std::string>& of(const std::string& player) const;
    };

    void follow(FakeLedgerState& ledger);

    Named trades_;
    Named requests_;
    Named preparations_;
    std::set<std::string> open_;
};

} // namespace fakeservice
