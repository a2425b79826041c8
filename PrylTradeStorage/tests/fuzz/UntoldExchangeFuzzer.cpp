#include "PrylTradeStorage/told/UntoldExchanges.hpp"

#include "JsonJudging.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The service's exchange ids, which name the files: 32 lowercase hexadecimal digits.
bool isExchangeID(const std::string& id)
{
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Whether `object` holds `key` as a list of strings.
bool holdsLines(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_array()
        && std::ranges::all_of(*found, [](const nlohmann::json& line) { return line.is_string(); });
}

// What the decoder promises to take, judged from the document itself: an object of exactly its own keys,
// of their own types, naming an exchange id of the service's form and an account (a player and a
// service); the peer may be unnamed.
bool isUntoldExchange(const nlohmann::json& object)
{
    static const std::set<std::string> known { "profile", "origin", "exchange", "peer", "peerName", "given",
        "received", "restoredExchangeSave" };
    if (!object.is_object())
        return false;
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key))
            return false;
    }
    if (!holdsText(object, "profile", false) || !holdsText(object, "origin", false)
        || !holdsText(object, "exchange", false) || !holdsText(object, "peer", false)
        || !holdsText(object, "peerName", true) || !holdsLines(object, "given")
        || !holdsLines(object, "received") || !object.contains("restoredExchangeSave")
        || !object.at("restoredExchangeSave").is_boolean())
        return false;
    return isExchangeID(object.at("exchange").get<std::string>())
        && !object.at("profile").get<std::string>().empty()
        && !object.at("origin").get<std::string>().empty();
}

// The neighbours of an accepted exchange that each break one of the decoder's rules, which it must refuse
// however seldom the fuzzer's own mutations reach them: each key missing (but the peer's name), null or of
// another type, and each id and account check failed.
void refusesEachBrokenRule(const nlohmann::json& document)
{
    std::vector<std::vector<std::uint8_t>> broken {
        changed(document, [](nlohmann::json& exchange) { exchange["exchange"] = ""; }),
        changed(document,
            [](nlohmann::json& exchange) {
                exchange["exchange"] = exchange["exchange"].get<std::string>().substr(1);
            }),
        changed(document,
            [](nlohmann::json& exchange) {
                exchange["exchange"] = "A" + exchange["exchange"].get<std::string>().substr(1);
            }),
        changed(document, [](nlohmann::json& exchange) { exchange["profile"] = ""; }),
        changed(document, [](nlohmann::json& exchange) { exchange["origin"] = ""; }),
        changed(document, [](nlohmann::json& exchange) { exchange["told"] = true; }),
    };
    breakEachKey(document, { "peerName" }, broken);
    for (const auto& bytes : broken) {
        if (pryltradestorage::UntoldExchange::decode(bytes))
            std::abort();
    }
}

} // namespace

// The decoder takes a file exactly when it is an untold exchange by the rules above (JSON nested no deeper
// than any reader of outside documents allows), reads the values it holds, and encodes an exchange it read
// to the file's canonical text, which reads as the same exchange and encodes to exactly the same bytes
// again; each accepted exchange's neighbours that break one rule are refused.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto exchange = pryltradestorage::UntoldExchange::decode({ data, size });
    const nlohmann::json document = platform::parseJson(std::span<const std::uint8_t>(data, size));
    if (exchange.has_value() != isUntoldExchange(document))
        std::abort();
    if (!exchange)
        return 0;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = document.find(key);
        return found == document.end() ? std::nullopt : std::optional(found->get<std::string>());
    };
    const auto lines = [&](const char* key) { return document.at(key).get<std::vector<std::string>>(); };
    if (exchange->profile != text("profile") || exchange->origin != text("origin")
        || exchange->exchangeID != text("exchange") || exchange->peerPlayerID != text("peer")
        || exchange->peerName != text("peerName") || exchange->given != lines("given")
        || exchange->received != lines("received")
        || exchange->restoredExchangeSave != document.at("restoredExchangeSave").get<bool>())
        std::abort();
    refusesEachBrokenRule(document);
    const std::vector<std::uint8_t> encoded = exchange->encoded();
    const std::string canonical = platform::canonicalJson(document);
    const auto again = pryltradestorage::UntoldExchange::decode(encoded);
    if (std::string(encoded.begin(), encoded.end()) != canonical || again != exchange
        || again->encoded() != encoded)
        std::abort();
    return 0;
}
