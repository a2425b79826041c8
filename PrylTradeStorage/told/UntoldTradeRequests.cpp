/*
 * Writes a kept request as canonical JSON bytes and reads it back. Writing checks nothing, so a
 * value that breaks the rules is first refused on reading, where JSON errors and journal errors
 * alike become an empty result.
 */
#include "PrylTradeStorage/told/UntoldTradeRequests.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"

namespace pryltradestorage {

bool UntoldTradeRequest::validID(const std::string& id)
{
    return JournalCodec::hex(id, 32);
}

std::vector<std::uint8_t> UntoldTradeRequest::encoded() const
{
    const nlohmann::json object { { "acceptance", acceptance }, { "peer", peerPlayerID },
        { "peerName", peerName }, { "requestID", requestID }, { "scope", toJson(scope) }, { "told", told } };
    const std::string text = platform::canonicalJson(object);
    return { text.begin(), text.end() };
}

std::optional<UntoldTradeRequest> UntoldTradeRequest::decode(std::span<const std::uint8_t> bytes)
{
    try {
        const nlohmann::json object = platform::parseJson(bytes);
        // Six is the number of members encoded writes. As the reads below need six different keys,
        // an object of exactly six leaves no room for an unknown one.
        if (!object.is_object() || object.size() != 6)
            return std::nullopt;
        UntoldTradeRequest request { scopeFromJson(object.at("scope")),
            object.at("requestID").get<std::string>(), object.at("peer").get<std::string>(),
            object.at("peerName").get<std::string>(), object.at("acceptance").get<bool>(),
            object.at("told").get<bool>() };
        request.scope.validate();
        // peerName is not checked: it is written even when empty, and an empty one stands for no
        // name.
        if (!validID(request.requestID) || request.peerPlayerID.empty())
            return std::nullopt;
        return request;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const TradeJournalError&) {
        return std::nullopt;
    }
}

} // namespace pryltradestorage
