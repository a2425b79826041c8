#pragma once

#include "tests/service/FakeLedgerState.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>

// Which trades, requests and preparations each player still has work in, so that a player's work, its
// reservations, its preparation poll and the requests' expiry read those records alone, not every trade,
// request and preparation the ledger or the player ever held; which record each applied operation changed,
// and which aborts each player made. It follows the records written since it last looked (FakeRecords),
// whoever wrote them.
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

    // The request or trade an applied operation changed, which remembers it; none for one never applied.
    struct Applied {
        FakeRecords<std::string, nlohmann::json>* records;
        std::string id;
    };
    std::optional<Applied> appliedAt(FakeLedgerState& ledger, const std::string& operation);
    // The ids of the operation records of the aborts the player made.
    const std::set<std::string>& abortsOf(FakeLedgerState& ledger, const std::string& player);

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
    // By operation id, whether a trade remembers it (else a request) and which one.
    std::map<std::string, std::pair<bool, std::string>> applied_;
    Named aborts_;
};

} // namespace fakeservice
