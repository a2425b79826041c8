/*
 * Keeps an index of open exchanges by player, brought up to date at the start of each lookup from
 * the IDs that the ledger's records hand over.
 */
#include "tests/service/FakeOpenExchanges.hpp"

#include <utility>

namespace fakeservice {

const std::set<std::string>& FakeOpenExchanges::of(FakeLedgerState& ledger, const std::string& player)
{
    const auto& exchanges = std::as_const(ledger.exchanges);
    for (const std::string& id : ledger.exchanges.takeUnindexed()) {
        // The old entries go first, through the players noted last time, so an exchange that
        // closed or vanished leaves none behind.
        for (const std::string& named : players_[id])
            byPlayer_[named].erase(id);
        players_.erase(id);
        const auto exchange = exchanges.find(id);
        if (exchange == exchanges.end() || exchange->second.at("state") == "cancelled"
            || exchange->second.at("state") == "collected")
            continue;
        for (const char* side : { "from", "to" }) {
            const std::string& named = exchange->second.at(side).get_ref<const std::string&>();
            byPlayer_[named].insert(id);
            players_[id].insert(named);
        }
    }
    // Static because a reference to it is returned.
    static const std::set<std::string> none;
    const auto found = byPlayer_.find(player);
    return found == byPlayer_.end() ? none : found->second;
}

} // namespace fakeservice
