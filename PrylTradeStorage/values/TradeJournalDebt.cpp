#include "PrylTradeStorage/values/TradeJournalDebt.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <utility>

namespace pryltradestorage {
namespace {

void requireDebt(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

std::vector<std::uint8_t> recordBytes(const pryltrade::PartyMon& record)
{
    return { record.bytes().begin(), record.bytes().end() };
}

} // namespace

TradeJournalDebt TradeJournalDebt::make(std::string requestID, std::string tradeID,
    const pryltrade::PartyMon& incoming, const pryltrade::PartyMon& gave, std::uint64_t credentialRevision,
    std::optional<pryltrade::ServiceTradeEvolutionAuthorization> evolution)
{
    TradeJournalDebt debt { std::move(requestID), std::move(tradeID), recordBytes(incoming),
        recordBytes(gave), credentialRevision, std::move(evolution) };
    debt.validate();
    return debt;
}

void TradeJournalDebt::validate() const
{
    requireDebt(JournalCodec::hex(requestID, 32));
    requireDebt(JournalCodec::hex(tradeID, 32));
    requireDebt(incoming.size() == pryltrade::PartyMon::size);
    requireDebt(gave.size() == incoming.size());
}

nlohmann::json toJson(const TradeJournalDebt& debt)
{
    nlohmann::json object { { "requestID", debt.requestID }, { "tradeID", debt.tradeID },
        { "incoming", JournalCodec::base64Json(debt.incoming) },
        { "gave", JournalCodec::base64Json(debt.gave) }, { "credentialRevision", debt.credentialRevision } };
    if (debt.evolution)
        object["evolution"] = pryltrade::toJson(*debt.evolution);
    return object;
}

TradeJournalDebt debtFromJson(const nlohmann::json& object)
{
    std::optional<pryltrade::ServiceTradeEvolutionAuthorization> evolution;
    if (object.contains("evolution") && !object.at("evolution").is_null()) {
        evolution = pryltrade::authorizationFromJson(object.at("evolution"));
        // The service's reader takes more than its writer writes.
        if (!JournalCodec::sameCanonicalText(object.at("evolution"), pryltrade::toJson(*evolution)))
            throw nlohmann::json::other_error::create(501, "evolution is not as written", &object);
    }
    JournalCodec::requireMembers(object, evolution ? 6 : 5);
    return { object.at("requestID").get<std::string>(), object.at("tradeID").get<std::string>(),
        JournalCodec::bytesFromCanonicalBase64Json(object.at("incoming")),
        JournalCodec::bytesFromCanonicalBase64Json(object.at("gave")),
        platform::getJsonInteger<std::uint64_t>(object.at("credentialRevision")), std::move(evolution) };
}

} // namespace pryltradestorage
