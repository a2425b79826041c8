#pragma once

#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/TradeEvolutionMechanics.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pryltrade {

// The player's move choices for a trade evolution, carried by a reserve or accept.
struct ServiceTradeEvolutionSelection {
    std::vector<TradeEvolutionMoveChoice> choices;

    // ServiceLedgerTradeError::invalidRequest unless there are at most 16 choices, each move 1 to 354.
    static ServiceTradeEvolutionSelection make(std::vector<TradeEvolutionMoveChoice> choices);

    bool operator==(const ServiceTradeEvolutionSelection&) const = default;
};

// The service's authorisation of a trade evolution of the incoming record.
struct ServiceTradeEvolutionAuthorization {
    static constexpr std::string_view policy = "gen3-trade-evolution-v1";

    std::string rulesDigest;
    std::string romSHA1;
    std::string baselineDigest;
    std::string incomingDigest;
    std::int64_t fromSpecies = 0;
    std::int64_t toSpecies = 0;
    std::int64_t consumedItem = 0;
    std::vector<std::uint8_t> received;
    std::string receivedDigest;
    std::int64_t dexSpecies = 0;
    std::vector<TradeEvolutionMoveChoice> choices;

    // ServiceLedgerTradeError::invalidResponse unless the authorisation fits the trade's incoming record,
    // baseline receipt and nickname, and its received record is a safe evolution of the incoming one.
    void validate(const PartyMon& incoming, const ServiceSaveReceipt& baseline,
        std::span<const std::uint8_t> nickname) const;

    bool operator==(const ServiceTradeEvolutionAuthorization&) const = default;
};

// The coded form kept by the trade journal: eleven keys, `received` as Base64; reading does not validate.
nlohmann::json toJson(const ServiceTradeEvolutionAuthorization& authorization);
ServiceTradeEvolutionAuthorization authorizationFromJson(const nlohmann::json& object);

namespace ServiceLedgerTradeCodec {

// Reads and validates the wire "evolution" object for this trade; every refusal is invalidResponse.
ServiceTradeEvolutionAuthorization evolution(const nlohmann::json& dict, const PartyMon& incoming,
    const ServiceSaveReceipt& baseline, std::span<const std::uint8_t> nickname);
nlohmann::json evolutionJSON(const ServiceTradeEvolutionAuthorization& authorization);
// The choices under "move_choices"; no value (an absent key) is refused like a malformed one.
std::vector<TradeEvolutionMoveChoice> moveChoices(const nlohmann::json* value);
nlohmann::json moveChoicesJSON(const std::vector<TradeEvolutionMoveChoice>& choices);

} // namespace ServiceLedgerTradeCodec

} // namespace pryltrade
