/*
 * Builds the record of one exchange step and converts it to and from JSON, where an empty optional
 * is a key left out rather than a null.
 */
#include "PrylNetwork/SpeechNetworkDiagnostic.hpp"

#include "Platform/JsonInteger.hpp"

namespace prylnetwork {

SpeechNetworkDiagnostic::SpeechNetworkDiagnostic(
    std::string event, std::optional<int> status, std::optional<HTTPFailure> failure, int bytes)
    : event(std::move(event))
    , httpStatus(status)
    , bytes(bytes)
{
    // An invalidResponse failure leaves networkError empty.
    if (failure && failure->kind() == HTTPFailure::Case::network)
        networkError = failure->code();
}

void to_json(nlohmann::json& json, const SpeechNetworkDiagnostic& diagnostic)
{
    json = { { "event", diagnostic.event }, { "bytes", diagnostic.bytes } };
    if (diagnostic.httpStatus)
        json["httpStatus"] = *diagnostic.httpStatus;
    if (diagnostic.networkError)
        json["networkError"] = *diagnostic.networkError;
}

void from_json(const nlohmann::json& json, SpeechNetworkDiagnostic& diagnostic)
{
    auto optionalInt = [&](const char* key) -> std::optional<int> {
        // An explicit null reads the same as a missing key.
        if (!json.contains(key) || json.at(key).is_null())
            return std::nullopt;
        return platform::getJsonInteger<int>(json.at(key));
    };
    // Fields are assigned one at a time, so a throw leaves the earlier ones replaced: without
    // "bytes", event has already changed.
    diagnostic.event = json.at("event").get<std::string>();
    diagnostic.bytes = platform::getJsonInteger<int>(json.at("bytes"));
    diagnostic.httpStatus = optionalInt("httpStatus");
    diagnostic.networkError = optionalInt("networkError");
}

} // namespace prylnetwork
