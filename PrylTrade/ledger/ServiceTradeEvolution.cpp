/*
 * Reads, checks and writes trade evolution authorisations in two JSON forms: the service's wire
 * object and the journal's own. evolution takes the wire fields one by one and ends with validate,
 * which ties them to the incoming record, the baseline receipt and the nickname.
 * authorizationFromJson only restores fields, so a caller that needs those ties has to call
 * validate itself. Move choices meet the same limits in both directions, but a bad selection is an
 * invalid request and a bad authorisation an invalid response.
 */
#include "PrylTrade/ledger/ServiceTradeEvolution.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"

#include <QByteArray>

#include <algorithm>

namespace pryltrade {
namespace {

constexpr std::size_t maximumEvolutionChoices = 16;
constexpr std::int64_t largestChoiceMove = 354;

// An empty list passes, and so does a choice without a slot. Move 354 with slot 3 is accepted;
// move 355 or slot 4 is not.
bool choicesWithinWireRules(const std::vector<TradeEvolutionMoveChoice>& choices)
{
    return choices.size() <= maximumEvolutionChoices
        && std::all_of(choices.begin(), choices.end(), [](const TradeEvolutionMoveChoice& choice) {
               return choice.move() >= 1 && choice.move() <= largestChoiceMove
                   && (!choice.slot() || (*choice.slot() >= 0 && *choice.slot() <= 3));
           });
}

void requireEvolution(bool condition)
{
    ServiceLedgerTradeCodec::require(condition);
}

} // namespace

ServiceTradeEvolutionSelection ServiceTradeEvolutionSelection::make(
    std::vector<TradeEvolutionMoveChoice> choices)
{
    if (!choicesWithinWireRules(choices))
        throw ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidRequest);
    return { std::move(choices) };
}

// The order matters: the digests' form and the ties to the trade come first, then the size and
// hash of the received bytes, and only then is a record built from them and compared with the
// incoming one.
void ServiceTradeEvolutionAuthorization::validate(const PartyMon& incoming,
    const ServiceSaveReceipt& baseline, std::span<const std::uint8_t> nickname) const
{
    requireEvolution(platform::isLowercaseHex(rulesDigest, 64) && platform::isLowercaseHex(incomingDigest, 64)
        && platform::isLowercaseHex(receivedDigest, 64));
    // The ROM hash needs no format test of its own, as it must equal the one in the baseline.
    requireEvolution(romSHA1 == baseline.scope.romSHA1 && baselineDigest == baseline.digest);
    // The hash is computed afresh from the record at hand, so an authorisation issued for other
    // bytes fails even if its species matches.
    requireEvolution(incomingDigest == platform::sha256Hex(incoming.bytes()));
    requireEvolution(fromSpecies == incoming.species());
    requireEvolution(toSpecies != fromSpecies && toSpecies >= 1 && toSpecies <= 411);
    requireEvolution(dexSpecies >= 1 && dexSpecies <= 386);
    // 0 means that the evolution uses up no item; any other value must be the item the incoming
    // record holds.
    requireEvolution(consumedItem == 0 || incoming.heldItem() == consumedItem);
    // The size test stands first, so bytes of another length are refused before they are hashed or
    // read as a record.
    requireEvolution(received.size() == PartyMon::size && receivedDigest == platform::sha256Hex(received));
    requireEvolution(choicesWithinWireRules(choices));
    const PartyMon evolved(received);
    requireEvolution(!evolved.problem(100, 412) && !evolved.hasEggPayload());
    // Species may change, but personality and OT id must not: they show that this is still the
    // same individual.
    requireEvolution(evolved.species() == toSpecies && evolved.personality() == incoming.personality()
        && evolved.otId() == incoming.otId());
    // If the incoming record holds item 5 and consumedItem is 5, the evolved one must hold 0. If
    // consumedItem is 0, it must still hold 5.
    requireEvolution(evolved.heldItem() == (consumedItem != 0 ? 0 : incoming.heldItem()));
    requireEvolution(nickname.size() == 10);
    const auto otName = evolved.otName();
    // The received record must carry a blank OT name: a single byte other than 0xff refuses it.
    requireEvolution(
        std::all_of(otName.begin(), otName.end(), [](std::uint8_t byte) { return byte == 0xff; }));
}

// The policy and the stat delta are left out, as the wire form allows one value for each and
// evolutionJSON writes them from constants.
nlohmann::json toJson(const ServiceTradeEvolutionAuthorization& authorization)
{
    return { { "rulesDigest", authorization.rulesDigest }, { "romSHA1", authorization.romSHA1 },
        { "baselineDigest", authorization.baselineDigest },
        { "incomingDigest", authorization.incomingDigest }, { "fromSpecies", authorization.fromSpecies },
        { "toSpecies", authorization.toSpecies }, { "consumedItem", authorization.consumedItem },
        { "received", ServiceLedgerTradeCodec::base64(authorization.received) },
        { "receivedDigest", authorization.receivedDigest }, { "dexSpecies", authorization.dexSpecies },
        { "choices", authorization.choices } };
}

ServiceTradeEvolutionAuthorization authorizationFromJson(const nlohmann::json& object)
{
    const std::string receivedText = object.at("received").get<std::string>();
    // Without the abort option Qt skips characters that are not Base64, and damaged text would
    // decode to other bytes unnoticed.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(receivedText.data(), static_cast<qsizetype>(receivedText.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    // Bad Base64 is thrown as an nlohmann type error, so a caller can catch it together with the
    // errors that at and get throw for missing or mistyped fields.
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw nlohmann::json::type_error::create(302, "received is not Base64", &object);
    // The values fill the struct by position, so they must follow its field order. Swapping two
    // neighbouring strings would still compile.
    return { object.at("rulesDigest").get<std::string>(), object.at("romSHA1").get<std::string>(),
        object.at("baselineDigest").get<std::string>(), object.at("incomingDigest").get<std::string>(),
        platform::getJsonInteger<std::int64_t>(object.at("fromSpecies")),
        platform::getJsonInteger<std::int64_t>(object.at("toSpecies")),
        platform::getJsonInteger<std::int64_t>(object.at("consumedItem")),
        std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end()),
        object.at("receivedDigest").get<std::string>(),
        platform::getJsonInteger<std::int64_t>(object.at("dexSpecies")),
        object.at("choices").get<std::vector<TradeEvolutionMoveChoice>>() };
}

ServiceTradeEvolutionAuthorization ServiceLedgerTradeCodec::evolution(const nlohmann::json& dict,
    const PartyMon& incoming, const ServiceSaveReceipt& baseline, std::span<const std::uint8_t> nickname)
{
    keys(dict,
        { "policy", "evolved_stat_delta", "rules_digest", "rom", "baseline_digest", "incoming_digest",
            "from_species", "to_species", "consumed_item", "received", "received_digest", "dex_species",
            "move_choices" });
    // These two values are checked and then dropped, since the struct has no field for them.
    require(text(dict, "policy") == ServiceTradeEvolutionAuthorization::policy);
    require(number(dict, "evolved_stat_delta") == 1);
    ServiceTradeEvolutionAuthorization authorization;
    authorization.rulesDigest = hex(dict, "rules_digest", 64);
    authorization.romSHA1 = hex(dict, "rom", 40);
    authorization.baselineDigest = hex(dict, "baseline_digest", 64);
    authorization.incomingDigest = hex(dict, "incoming_digest", 64);
    authorization.fromSpecies = number(dict, "from_species");
    authorization.toSpecies = number(dict, "to_species");
    authorization.consumedItem = number(dict, "consumed_item");
    authorization.received = bytes(dict, "received", PartyMon::size);
    authorization.receivedDigest = hex(dict, "received_digest", 64);
    authorization.dexSpecies = number(dict, "dex_species");
    authorization.choices = moveChoices(&dict.at("move_choices"));
    // This has to come last, because it compares fields with one another as well as with the
    // trade.
    authorization.validate(incoming, baseline, nickname);
    return authorization;
}

// Writes the thirteen keys that evolution reads, so a key renamed in one must be renamed in the
// other. Nothing is validated on the way out.
nlohmann::json ServiceLedgerTradeCodec::evolutionJSON(const ServiceTradeEvolutionAuthorization& authorization)
{
    return { { "policy", ServiceTradeEvolutionAuthorization::policy }, { "evolved_stat_delta", 1 },
        { "rules_digest", authorization.rulesDigest }, { "rom", authorization.romSHA1 },
        { "baseline_digest", authorization.baselineDigest },
        { "incoming_digest", authorization.incomingDigest }, { "from_species", authorization.fromSpecies },
        { "to_species", authorization.toSpecies }, { "consumed_item", authorization.consumedItem },
        { "received", base64(authorization.received) }, { "received_digest", authorization.receivedDigest },
        { "dex_species", authorization.dexSpecies },
        { "move_choices", moveChoicesJSON(authorization.choices) } };
}

std::vector<TradeEvolutionMoveChoice> ServiceLedgerTradeCodec::moveChoices(const nlohmann::json* value)
{
    // The null test comes first because the others go through the pointer.
    require(value && value->is_array() && value->size() <= maximumEvolutionChoices);
    std::vector<TradeEvolutionMoveChoice> choices;
    for (const nlohmann::json& element : *value) {
        require(element.is_object());
        keys(element, { "move", "slot" });
        const std::int64_t move = number(element, "move");
        require(move >= 1 && move <= largestChoiceMove);
        std::optional<std::int64_t> slot;
        // The slot key has to be there even when no slot was chosen; a JSON null then leaves the
        // optional empty.
        if (!element.at("slot").is_null()) {
            slot = number(element, "slot");
            require(*slot < 4);
        }
        // A refusal by the choice's own constructor becomes a codec refusal, so callers need not
        // handle TradeEvolutionError.
        try {
            choices.emplace_back(move, slot);
        } catch (const TradeEvolutionError&) {
            require(false);
        }
    }
    return choices;
}

nlohmann::json ServiceLedgerTradeCodec::moveChoicesJSON(const std::vector<TradeEvolutionMoveChoice>& choices)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null, which
    // moveChoices would refuse.
    nlohmann::json array = nlohmann::json::array();
    for (const TradeEvolutionMoveChoice& choice : choices)
        array.push_back({ { "move", choice.move() },
            { "slot", choice.slot() ? nlohmann::json(*choice.slot()) : nlohmann::json(nullptr) } });
    return array;
}

} // namespace pryltrade
