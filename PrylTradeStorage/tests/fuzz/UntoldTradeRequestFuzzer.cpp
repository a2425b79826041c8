#include "PrylTradeStorage/told/UntoldTradeRequests.hpp"

#include "JsonJudging.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The ledger's request ids, which name the files: 32 lower-case hexadecimal digits.
bool isRequestID(const std::string& id)
{
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Whether `object` holds `key` as a boolean.
bool holdsFlag(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean();
}

// What the decoder promises to take, judged from the document itself: an object of exactly its own keys,
// all present and of their own types, naming a valid scope, a ledger request id and a peer; the name the
// player saw the peer by may be empty.
bool isUntoldTradeRequest(const nlohmann::json& object)
{
    static const std::set<std::string> known { "scope", "requestID", "peer", "peerName", "acceptance",
        "told" };
    if (!object.is_object() || object.size() != known.size())
        return false;
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key))
            return false;
    }
    if (!holdsText(object, "requestID", false) || !holdsText(object, "peer", false)
        || !holdsText(object, "peerName", false) || !holdsFlag(object, "acceptance")
        || !holdsFlag(object, "told"))
        return false;
    if (!isRequestID(object.at("requestID").get<std::string>())
        || object.at("peer").get<std::string>().empty())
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

// The neighbours of an accepted request that each break one of the decoder's rules, which it must refuse
// however seldom the fuzzer's own mutations reach them: each key missing, null or of another type, one
// more key, and each id and peer check failed.
void refusesEachBrokenRule(const nlohmann::json& document)
{
    std::vector<std::vector<std::uint8_t>> broken {
        changed(document, [](nlohmann::json& request) { request["peer"] = ""; }),
        changed(document,
            [](nlohmann::json& request) {
                request["requestID"] = request["requestID"].get<std::string>().substr(1);
            }),
        changed(document,
            [](nlohmann::json& request) {
                request["requestID"] = "A" + request["requestID"].get<std::string>().substr(1);
            }),
        changed(document, [](nlohmann::json& request) { request["requestID"] = "../escape"; }),
        changed(document, [](nlohmann::json& request) { request["more"] = 1; }),
    };
    breakEachKey(document, {}, broken);
    for (const auto& bytes : broken) {
        if (pryltradestorage::UntoldTradeRequest::decode(bytes))
            std::abort();
    }
}

} // namespace

// The decoder takes a file exactly when it is a kept trade request by the rules above (JSON nested no
// deeper than any reader of outside documents allows), reads the values it holds, and encodes a request it
// read to a file that reads as the same request and encodes to exactly the same bytes again; each accepted
// request's neighbours that break one rule are refused.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto request = pryltradestorage::UntoldTradeRequest::decode({ data, size });
    const nlohmann::json document = platform::parseJson(std::span<const std::uint8_t>(data, size));
    if (request.has_value() != isUntoldTradeRequest(document))
        std::abort();
    if (!request)
        return 0;
    if (request->requestID != document.at("requestID").get<std::string>()
        || request->peerPlayerID != document.at("peer").get<std::string>()
        || request->peerName != document.at("peerName").get<std::string>()
        || request->acceptance != document.at("acceptance").get<bool>()
        || request->told != document.at("told").get<bool>()
        || request->scope != pryltradestorage::scopeFromJson(document.at("scope")))
        std::abort();
    refusesEachBrokenRule(document);
    const std::vector<std::uint8_t> encoded = request->encoded();
    const auto again = pryltradestorage::UntoldTradeRequest::decode(encoded);
    if (again != request || again->encoded() != encoded)
        std::abort();
    return 0;
}
