#include "PrylTradeStorage/values/TradeJournalIntent.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

namespace pryltradestorage {
namespace {

constexpr std::int64_t partySlots = 6;

void requireIntent(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

} // namespace

void TradeJournalIntent::validate(const TradeJournalScope& scope) const
{
    if (intentCase == Case::accept)
        requireIntent(JournalCodec::hex(requestID, 32));
    else
        requireIntent(wantSlot >= 0 && wantSlot < partySlots);
    requireIntent(JournalCodec::identifier(peer, 64));
    requireIntent(peer != scope.playerID);
}

nlohmann::json toJson(const TradeJournalIntent& intent)
{
    if (intent.intentCase == TradeJournalIntent::Case::accept)
        return { { "accept", { { "peer", intent.peer }, { "requestID", intent.requestID } } } };
    return { { "request", { { "peer", intent.peer }, { "wantSlot", intent.wantSlot } } } };
}

TradeJournalIntent intentFromJson(const nlohmann::json& object)
{
    if (!object.is_object() || object.contains("request") == object.contains("accept"))
        throw nlohmann::json::type_error::create(302, "Invalid number of keys found, expected one.", &object);
    JournalCodec::requireMembers(object, 1);
    const nlohmann::json& fields = object.begin().value();
    JournalCodec::requireMembers(fields, 2);
    if (object.contains("accept")) {
        return TradeJournalIntent::accept(
            fields.at("peer").get<std::string>(), fields.at("requestID").get<std::string>());
    }
    return TradeJournalIntent::request(
        fields.at("peer").get<std::string>(), platform::getJsonInteger<std::int64_t>(fields.at("wantSlot")));
}

} // namespace pryltradestorage
