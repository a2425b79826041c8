#pragma once

#include "tests/service/FakeLedgerState.hpp"

#include <map>
#include <set>
#include <string>

// Which social exchanges each player still takes part in (neither cancelled nor collected), so that a
// player's exchange work reads those alone, not every exchange the ledger ever held. It follows the exchanges
// written since it last looked (FakeRecords), whoever wrote them.
namespace fakeservice {

class FakeOpenExchanges {
public:
    // By player, its exchanges still open; in id order.
    const std::set<std::string>& of(FakeLedgerState& ledger, const std::string& player);

private:
    // By player, its open exchanges; by exchange, the players it names while open.
    std::map<std::string, std::set<std::string>> byPlayer_;
    std::map<std::string, std::set<std::string>> players_;
};

} // namespace fakeservice
