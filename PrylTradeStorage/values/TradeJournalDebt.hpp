#pragma once

#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/ledger/ServiceTradeEvolution.hpp"
#include "PrylTradeStorage/values/JournalObjectReader.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage {

// A trade the ledger has committed: its ids, the record that arrives and the one given away (bytes only),
// the account's credential revision, and the service's authorisation when the arriving Pokémon evolves.
struct TradeJournalDebt {
    std::string requestID;
    std::string tradeID;
    std::vector<std::uint8_t> incoming;
    std::vector<std::uint8_t> gave;
    std::uint64_t credentialRevision = 0;
    std::optional<pryltrade::ServiceTradeEvolutionAuthorization> evolution;

    // Keeps the records' bytes and runs `validate()`.
    static TradeJournalDebt make(std::string requestID, std::string tradeID,
        const pryltrade::PartyMon& incoming, const pryltrade::PartyMon& gave,
        std::uint64_t credentialRevision,
        std::optional<pryltrade::ServiceTradeEvolutionAuthorization> evolution);

    // invalidInput for a malformed id or records that are not both 100 bytes. The evolution is checked
    // against the plan, not here.
    void validate() const;

    bool operator==(const TradeJournalDebt&) const = default;
};

// The JSON form; reading checks only member types and Base64 (JSON errors otherwise), "evolution" may be
// absent.
nlohmann::json toJson(const TradeJournalDebt& debt);
TradeJournalDebt debtFromJson(JournalObjectReader object);

} // namespace pryltradestorage
