#include "PrylTradeStorage/told/UntoldExchanges.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/LowercaseHex.hpp"

namespace pryltradestorage {
namespace {

// The lines under `key`, a list of texts and nothing else: a walk over the value would take a text for a list
// of one, null for an empty list and an object for the list of its values.
std::vector<std::string> lines(const nlohmann::json& object, const char* key)
{
    return object.at(key).get<std::vector<std::string>>();
}

} // namespace

bool UntoldExchange::validID(const std::string& id)
{
    return platform::isLowercaseHex(id, 32);
}

std::vector<std::uint8_t> UntoldExchange::encoded() const
{
    nlohmann::json object { { "exchange", exchangeID }, { "given", given }, { "origin", origin },
        { "peer", peerPlayerID }, { "profile", profile }, { "received", received },
        { "restoredExchangeSave", restoredExchangeSave } };
    if (peerName)
        object["peerName"] = *peerName;
    const std::string text = platform::canonicalJson(object);
    return { text.begin(), text.end() };
}

std::optional<UntoldExchange> UntoldExchange::decode(std::span<const std::uint8_t> bytes)
{
    try {
        const nlohmann::json object = platform::parseJson(bytes);
        if (!object.is_object())
            return std::nullopt;
        const auto name = object.find("peerName");
        UntoldExchange exchange { object.at("profile").get<std::string>(),
            object.at("origin").get<std::string>(), object.at("exchange").get<std::string>(),
            object.at("peer").get<std::string>(),
            name == object.end() ? std::nullopt : std::optional(name->get<std::string>()),
            lines(object, "given"), lines(object, "received"),
            object.at("restoredExchangeSave").get<bool>() };
        if (!validID(exchange.exchangeID) || exchange.profile.empty() || exchange.origin.empty()
            || object.size() != 7u + exchange.peerName.has_value())
            return std::nullopt;
        return exchange;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace pryltradestorage
