/*
 * Drops the save images that neither a player's newest receipt nor an uncollected trade side still
 * names. The index open_, filled from the trades on construction and renewed by learn, leads from
 * a player to the trades worth reading. letGo first relearns the changed trades and then prunes
 * the players they touch; letGoOfEvery relearns nothing, so it needs open_ to match the trades
 * already.
 */
#include "tests/service/FakeKeptImages.hpp"

namespace fakeservice {
namespace {

using Json = nlohmann::json;

constexpr const char* sides[] = { "from", "to" };

const std::string& playerOf(const Json& side)
{
    return side.at("debt").at("baseline").at("player").get_ref<const std::string&>();
}

// The save a trade side can be recovered on.
const std::string& recoverable(const Json& side)
{
    // The accepted receipt is null until the side has delivered, so a committed side must be read
    // from its baseline.
    const Json& receipt
        = side.at("stage") == "committed" ? side.at("debt").at("baseline") : side.at("accepted");
    return receipt.at("digest").get_ref<const std::string&>();
}

} // namespace

FakeKeptImages::FakeKeptImages(const FakeLedgerState& ledger)
{
    for (const auto& [id, trade] : ledger.trades)
        learn(id, &trade);
}

bool FakeKeptImages::owed(const Json& side)
{
    return side.at("collected") == false;
}

// Takes the trade out of all players' sets before putting it back for the sides still owed, so a
// side just collected drops out while its player is still returned. If A has collected and B has
// not, open_ holds the trade under B alone, and both A and B are returned.
std::set<std::string> FakeKeptImages::learn(const std::string& id, const Json* trade)
{
    std::set<std::string> players;
    for (auto& [player, trades] : open_) {
        if (trades.erase(id))
            players.insert(player);
    }
    if (!trade)
        return players;
    for (const char* name : sides) {
        const Json& side = trade->at(name);
        players.insert(playerOf(side));
        if (owed(side))
            open_[playerOf(side)].insert(id);
    }
    return players;
}

void FakeKeptImages::letGo(FakeLedgerState& ledger)
{
    const auto& trades = std::as_const(ledger.trades);
    std::set<std::string> players(ledger.saves.changes());
    for (const std::string& id : trades.changes()) {
        const auto trade = trades.find(id);
        players.merge(learn(id, trade == trades.end() ? nullptr : &trade->second));
    }
    letGoOf(ledger, std::move(players), ledger.exchanges.changes());
}

void FakeKeptImages::letGoOfEvery(FakeLedgerState& ledger)
{
    std::set<std::string> players, exchanges;
    for (const auto& [player, save] : ledger.saves)
        players.insert(player);
    for (const auto& [id, exchange] : ledger.exchanges)
        exchanges.insert(id);
    letGoOf(ledger, std::move(players), exchanges);
}

void FakeKeptImages::letGoOf(
    FakeLedgerState& ledger, std::set<std::string> players, const std::set<std::string>& exchanges)
{
    const auto& trades = std::as_const(ledger.trades);
    for (const std::string& player : players) {
        const auto save = std::as_const(ledger.saves).find(player);
        if (save == ledger.saves.end() || !save->second.contains("images"))
            continue;
        // Only the newest receipt is read: a long history costs nothing here.
        const auto receipts = save->second.find("receipts");
        if (receipts == save->second.end() || receipts->empty())
            continue;
        std::set<std::string> needed { receipts->back().at("digest").get<std::string>() };
        for (const std::string& id : open_[player]) {
            for (const char* name : sides) {
                // Throws for a trade that is gone, so learn must have dropped its id from open_
                // before this runs.
                const Json& side = trades.at(id).at(name);
                if (playerOf(side) == player && owed(side))
                    needed.insert(recoverable(side));
            }
        }
        // Gathered first, as erasing from the images while walking them would invalidate the walk.
        std::set<std::string> unneeded;
        for (const auto& [digest, image] : save->second.at("images").items()) {
            if (!needed.contains(digest))
                unneeded.insert(digest);
        }
        // The save is reached for writing just when a digest goes, so a player with nothing to
        // drop is not marked as changed.
        for (const std::string& digest : unneeded)
            ledger.saves.at(player)["images"].erase(digest);
    }
    for (const std::string& id : exchanges) {
        const auto exchange = std::as_const(ledger.exchanges).find(id);
        if (exchange == ledger.exchanges.end() || !exchange->second.contains("targets"))
            continue;
        // A side's target is asked for until it delivers: from then on its recovery names its delivery.
        for (const auto& [owner, target] : exchange->second.at("targets").items()) {
            if (target.contains("image") && exchange->second.at("delivered").contains(owner))
                ledger.exchanges.at(id)["targets"][owner].erase("image");
        }
    }
}

} // namespace fakeservice
