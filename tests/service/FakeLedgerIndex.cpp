/*
 * Keeps reverse lookups from a player or an operation id to ledger records, brought up to date
 * only when asked. Each public query first runs follow, which takes the ids the ledger's record
 * maps report as unindexed and works out afresh, from each record's present content, whom it
 * names. Named then swaps the record's old players for the new ones, so a record that is finished
 * or gone drops out by naming nobody.
 */
#include "tests/service/FakeLedgerIndex.hpp"

namespace fakeservice {
namespace {

using Json = nlohmann::json;

// Named::of returns a reference, so the answer for a player without records needs a set that
// outlives the call.
const std::set<std::string> nobody;

// Learns the operations `record` remembers, applied to it.
void learnApplied(std::map<std::string, std::pair<bool, std::string>>& applied, const Json& record,
    bool trade, const std::string& id)
{
    if (const auto operations = record.find("operations"); operations != record.end()) {
        for (const auto& [operation, entry] : operations->items())
            applied.insert_or_assign(operation, std::pair(trade, id));
    }
}

} // namespace

// Replaces the whole set of players the record `id` names. The old names go first, through
// `players`: a record that named A and B and now names only B leaves both sets, then rejoins B's.
// With an empty `named` the entry that `players[id]` may just have created is erased again.
void FakeLedgerIndex::Named::name(const std::string& id, std::set<std::string> named)
{
    for (const std::string& player : players[id])
        byPlayer[player].erase(id);
    for (const std::string& player : named)
        byPlayer[player].insert(id);
    if (named.empty())
        players.erase(id);
    else
        players[id] = std::move(named);
}

void FakeLedgerIndex::follow(FakeLedgerState& ledger)
{
    const auto& trades = std::as_const(ledger.trades);
    for (const std::string& id : ledger.trades.takeUnindexed()) {
        std::set<std::string> named;
        if (const auto trade = trades.find(id); trade != trades.end()) {
            for (const char* side : { "from", "to" }) {
                const Json& owed = trade->second.at(side);
                // A side counts until it is collected, under the player of its debt's baseline.
                // With `from` collected and `to` not, only the player of `to` is named; with both
                // collected, nobody is.
                if (owed.at("collected") == false)
                    named.insert(owed.at("debt").at("baseline").at("player").get<std::string>());
            }
            learnApplied(applied_, trade->second, true, id);
        }
        trades_.name(id, std::move(named));
    }
    const auto& requests = std::as_const(ledger.requests);
    for (const std::string& id : ledger.requests.takeUnindexed()) {
        std::set<std::string> named;
        // Taken out first and put back only if the record is still open, so any other state, or a
        // missing record, leaves the id out.
        open_.erase(id);
        const auto entry = requests.find(id);
        if (entry != requests.end() && entry->second.at("state") == "open") {
            for (const char* side : { "from", "to" })
                named.insert(entry->second.at("request").at(side).at("player").get<std::string>());
            open_.insert(id);
        }
        // Learned in whatever state the request is, since a closed one still answers for the
        // operations it remembers.
        if (entry != requests.end())
            learnApplied(applied_, entry->second, false, id);
        requests_.name(id, std::move(named));
    }
    const auto& operations = std::as_const(ledger.operations);
    for (const std::string& id : ledger.operations.takeUnindexed()) {
        const auto row = operations.find(id);
        aborts_.name(id,
            row == operations.end() ? std::set<std::string> {}
                                    : std::set { row->second.at("player").get<std::string>() });
    }
    const auto& preparations = std::as_const(ledger.preparations);
    for (const std::string& id : ledger.preparations.takeUnindexed()) {
        std::set<std::string> named;
        if (const auto entry = preparations.find(id); entry != preparations.end()
            && (entry->second.at("state") == "preparing" || entry->second.at("state") == "ready")) {
            for (const char* side : { "from", "to" })
                named.insert(entry->second.at(side).at("player").get<std::string>());
        }
        preparations_.name(id, std::move(named));
    }
}

const std::set<std::string>& FakeLedgerIndex::Named::of(const std::string& player) const
{
    const auto found = byPlayer.find(player);
    return found == byPlayer.end() ? nobody : found->second;
}

const std::set<std::string>& FakeLedgerIndex::owedTradesOf(FakeLedgerState& ledger, const std::string& player)
{
    // The set returned is the index's own, not a copy: a later query may add or erase ids in it,
    // so a loop that writes records and queries again should walk a copy.
    follow(ledger);
    return trades_.of(player);
}

const std::set<std::string>& FakeLedgerIndex::openRequestsOf(
    FakeLedgerState& ledger, const std::string& player)
{
    follow(ledger);
    return requests_.of(player);
}

const std::set<std::string>& FakeLedgerIndex::openPreparationsOf(
    FakeLedgerState& ledger, const std::string& player)
{
    follow(ledger);
    return preparations_.of(player);
}

const std::set<std::string>& FakeLedgerIndex::openRequests(FakeLedgerState& ledger)
{
    follow(ledger);
    return open_;
}

std::optional<FakeLedgerIndex::Applied> FakeLedgerIndex::appliedAt(
    FakeLedgerState& ledger, const std::string& operation)
{
    follow(ledger);
    const auto found = applied_.find(operation);
    if (found == applied_.end())
        return std::nullopt;
    auto& records = found->second.first ? ledger.trades : ledger.requests;
    // A record replaced since (a state put back whole) may no longer remember it.
    const auto record = std::as_const(records).find(found->second.second);
    // Entries of `applied_` are never erased, so a hit counts only if the record itself still
    // lists the operation.
    if (record == records.end() || !record->second.contains("operations")
        || !record->second.at("operations").contains(operation))
        return std::nullopt;
    return Applied { &records, found->second.second };
}

const std::set<std::string>& FakeLedgerIndex::abortsOf(FakeLedgerState& ledger, const std::string& player)
{
    follow(ledger);
    return aborts_.of(player);
}

} // namespace fakeservice
