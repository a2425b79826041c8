#include "PrylTradeStorage/told/UntoldTrades.hpp"

#include "JsonJudging.hpp"

#include "Platform/JsonReading.hpp"
#include "Platform/UuidText.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

namespace {

// What the decoder promises to take, judged from the document itself: an object of exactly its own keys,
// of their own types, naming a valid scope, an upper-case UUID reservation and a peer, and a name of the peer
// only when it is not empty.
bool isUntoldTrade(const nlohmann::json& object)
{
    static const std::set<std::string> known { "scope", "reservationID", "peer", "restoredTradeSave", "given",
        "received", "peerName" };
    if (!object.is_object())
        return false;
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key))
            return false;
    }
    if (!holdsText(object, "reservationID", false) || !holdsText(object, "peer", false)
        || !holdsText(object, "given", true) || !holdsText(object, "received", true)
        || !holdsText(object, "peerName", true) || !object.contains("scope")
        || !object.contains("restoredTradeSave") || !object.at("restoredTradeSave").is_boolean())
        return false;
    if (!platform::isUppercaseUuid(object.at("reservationID").get<std::string>())
        || object.at("peer").get<std::string>().empty()
        || (object.contains("peerName") && object.at("peerName").get<std::string>().empty()))
        return false;
    try {
        pryltradestorage::scopeFromJson(object.at("scope")).validate();
    } catch (const nlohmann::json::exception&) {
        return false;
    } catch (const pryltradestorage::TradeJournalError&) {
        return false;
    }
    return true;
}

// The neighbours of an accepted trade that each break one of the decoder's rules, which it must refuse
// however seldom the fuzzer's own mutations reach them.
void refusesEachBrokenRule(const nlohmann::json& document)
{
    const std::vector<std::uint8_t> broken[] {
        changed(document, [](nlohmann::json& trade) { trade["peer"] = ""; }),
        changed(document,
            [](nlohmann::json& trade) {
                auto id = trade["reservationID"].get<std::string>();
                std::ranges::transform(id, id.begin(), [](char c) { return std::tolower(c); });
                trade["reservationID"] = id == trade["reservationID"] ? id + "0" : id;
            }),
        changed(document, [](nlohmann::json& trade) { trade["told"] = true; }),
        changed(document, [](nlohmann::json& trade) { trade["peerName"] = ""; }),
    };
    for (const auto& bytes : broken) {
        if (pryltradestorage::UntoldTrade::decode(bytes))
            std::abort();
    }
}

} // namespace

// The decoder takes a file exactly when it is an untold trade by the rules above (JSON nested no deeper
// than any reader of outside documents allows), reads the values it holds, and encodes a trade it read to
// a file that reads as the same trade and encodes to exactly the same bytes again; each accepted trade's
// neighbours that break one rule are refused.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto trade = pryltradestorage::UntoldTrade::decode({ data, size });
    const nlohmann::json document = platform::parseJson(std::span<const std::uint8_t>(data, size));
    if (trade.has_value() != isUntoldTrade(document))
        std::abort();
    if (!trade)
        return 0;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = document.find(key);
        return found == document.end() ? std::nullopt : std::optional(found->get<std::string>());
    };
    if (trade->reservationID != text("reservationID") || trade->peerPlayerID != text("peer")
        || trade->given != text("given") || trade->received != text("received")
        || trade->peerName != text("peerName").value_or(std::string())
        || trade->restoredTradeSave != document.at("restoredTradeSave").get<bool>())
        std::abort();
    refusesEachBrokenRule(document);
    const std::vector<std::uint8_t> encoded = trade->encoded();
    const auto again = pryltradestorage::UntoldTrade::decode(encoded);
    if (again != trade || again->encoded() != encoded)
        std::abort();
    return 0;
}
