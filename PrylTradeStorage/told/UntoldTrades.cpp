/*
 * Writes an untold trade as canonical JSON and reads it back, with members that may be absent. A
 * missing name is left out of the text, so reading has to tell an absent member from a malformed
 * one and count what it found.
 */
#include "PrylTradeStorage/told/UntoldTrades.hpp"

#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/UuidText.hpp"

namespace pryltradestorage {
namespace {

// An absent key gives none. A key that is present with another type, null included, throws a JSON
// exception, which decode turns into no trade.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

bool UntoldTrade::validID(const std::string& id)
{
    return platform::isUppercaseUuid(id);
}

std::vector<std::uint8_t> UntoldTrade::encoded() const
{
    nlohmann::json object { { "peer", peerPlayerID }, { "reservationID", reservationID },
        { "restoredTradeSave", restoredTradeSave }, { "scope", toJson(scope) } };
    if (given)
        object["given"] = *given;
    if (received)
        object["received"] = *received;
    // decode refuses a name that is present but empty, so an empty one must be left out here.
    if (!peerName.empty())
        object["peerName"] = peerName;
    const std::string text = platform::canonicalJson(object);
    return { text.begin(), text.end() };
}

std::optional<UntoldTrade> UntoldTrade::decode(std::span<const std::uint8_t> bytes)
{
    try {
        const nlohmann::json object = platform::parseJson(bytes);
        if (!object.is_object())
            return std::nullopt;
        // Kept as an optional for the checks below: once in the trade, an absent name and an empty
        // one look the same.
        const std::optional<std::string> peerName = optionalText(object, "peerName");
        UntoldTrade trade { scopeFromJson(object.at("scope")), object.at("reservationID").get<std::string>(),
            object.at("peer").get<std::string>(), optionalText(object, "given"),
            optionalText(object, "received"), object.at("restoredTradeSave").get<bool>(),
            peerName.value_or(std::string()) };
        trade.scope.validate();
        // A name is written only when there is one.
        if (!platform::isUppercaseUuid(trade.reservationID) || trade.peerPlayerID.empty()
            || (peerName && peerName->empty())
            || object.size()
                != 4u + trade.given.has_value() + trade.received.has_value() + peerName.has_value())
            return std::nullopt;
        // The member count held here. With given and a name but nothing received it must be 4 + 1
        // + 0 + 1 = 6, so an unknown seventh member gives none.
        return trade;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const TradeJournalError&) {
        return std::nullopt;
    }
}

} // namespace pryltradestorage
