#include "PrylTradeStorage/told/UntoldExchanges.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/LowercaseHex.hpp"

namespace pryltradestorage {
namespace {

bool isExchangeID(const std::string& id)
{
    return platform::isLowercaseHex(id, 32);
}

std::vector<std::string> lines(const nlohmann::json& object, const char* key)
{
    std::vector<std::string> read;
    for (const nlohmann::json& line : object.at(key))
        read.push_back(line.get<std::string>());
    return read;
}

} // namespace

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
        if (!isExchangeID(exchange.exchangeID) || exchange.profile.empty() || exchange.origin.empty()
            || object.size() != 7u + exchange.peerName.has_value())
            return std::nullopt;
        return exchange;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

UntoldExchanges::UntoldExchanges(std::filesystem::path folder)
    : m_folder(std::move(folder), isExchangeID)
{
}

void UntoldExchanges::keep(const UntoldExchange& exchange) const
{
    m_folder.keep(exchange.exchangeID, exchange.encoded());
}

std::vector<UntoldExchange> UntoldExchanges::kept() const
{
    std::vector<UntoldExchange> exchanges;
    for (const auto& [id, bytes] : m_folder.kept()) {
        std::optional<UntoldExchange> exchange = UntoldExchange::decode(bytes);
        if (exchange && exchange->exchangeID == id)
            exchanges.push_back(std::move(*exchange));
    }
    return exchanges;
}

void UntoldExchanges::forget(const std::string& exchangeID) const
{
    m_folder.forget(exchangeID);
}

} // namespace pryltradestorage
