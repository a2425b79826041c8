#pragma once

#include "tests/service/FakeLedger.hpp"
#include "tests/service/FakeOpenExchanges.hpp"
#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

// The social exchanges of the service fake, "/v1/social-exchange": two players move party Pokémon between
// the saves the ledger holds, one way or both. A proposal names both offers and uses up the ready social
// preparation both players made for it on the ledger, and is kept by its operation; the peer accepts it by
// its plan digest; each side then delivers a new save and collects the receipt the delivery answered.
// Bodies must be canonical and name the caller; answers come from the fake's own state. Holdings and
// exchanges are described as the caller sees them: its own side first, the exchange's stage for it and what
// each participant receives. The saves hold no bag, so offers of items are refused. Main thread only.
namespace fakeservice {

class FakeSocialExchange {
public:
    using Answer = FakeLedger::Answer;

    // The exchange names Pokémon by the species names `ledger` knows of each game's cartridge.
    FakeSocialExchange(FakeServiceState& service, const FakeLedger& ledger)
        : service_(service)
        , state_(service.ledger)
        , ledger_(ledger)
    {
    }

    // The answer to `body` from the device credential `caller` (none when the bearer named no device), with
    // the save-session header when one was sent.
    Answer handle(const std::string& body, const FakeServiceState::Device* caller,
        const std::optional<std::string>& session);

private:
    using Json = nlohmann::json;

    Json dispatch(const Json& root, const std::string& player);
    Json inventory(const Json& root, const std::string& player);
    Json propose(const Json& root, const std::string& player);
    Json accept(const Json& root, const std::string& player);
    Json cancel(const Json& root, const std::string& player);
    Json deliver(const Json& root, const std::string& player);
    Json collect(const Json& root, const std::string& player);
    Json work(const std::string& player) const;

    // The exchange named by "exchange" that `player` takes part in.
    Json& exchange(const Json& root, const std::string& player);
    // The exchange as `player` sees it.
    Json summary(const std::string& id, const Json& exchange, const std::string& player) const;
    // The record of the Pokémon that the offer on `side` moves, or null.
    Json moved(const Json& exchange, const char* side) const;
    // `player`'s share of the exchange: the slot of the Pokémon it gives (none for nothing) and the record
    // it receives (null for nothing).
    std::pair<std::optional<std::size_t>, Json> share(const Json& exchange, const std::string& player) const;
    // `player`'s party once its share moved, kept in the game's order; none when the party is full.
    std::optional<Json> partyAfter(const Json& exchange, const std::string& player) const;
    Json listing(const std::string& player) const;
    // What a participant receives of a Pokémon, named as the game of `romSHA1` names it: none for a null
    // record.
    Json incoming(const Json& record, const std::string& romSHA1) const;
    // The name of `mon`'s species in the game of `romSHA1`.
    std::string speciesName(const pryltrade::PartyMon& mon, const std::string& romSHA1) const;
    // The cartridge of `player`'s current save.
    std::string romOf(const std::string& player) const;
    Json person(const std::string& player) const;
    const Json& party(const std::string& player) const;

    FakeServiceState& service_;
    FakeLedgerState& state_;
    const FakeLedger& ledger_;
    // Followed as `work` reads it.
    mutable FakeOpenExchanges open_;
};

} // namespace fakeservice
