#pragma once

#include "PrylNetwork/HTTPEvent.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace prylnetwork {

// One step of an HTTP exchange as the remote speech transport records it.
struct SpeechNetworkDiagnostic {
    std::string event;
    std::optional<int> httpStatus;
    std::optional<int> networkError; // the code of a network failure only
    int bytes = 0; // body bytes received so far

    SpeechNetworkDiagnostic() = default;
    SpeechNetworkDiagnostic(
        std::string event, std::optional<int> status, std::optional<HTTPFailure> failure, int bytes);

    bool operator==(const SpeechNetworkDiagnostic&) const = default;
};

// Keys "event", "httpStatus", "networkError", "bytes"; absent optionals are omitted. Decoding throws
// nlohmann::json::exception when "event" or "bytes" is missing or a value has the wrong type.
void to_json(nlohmann::json& json, const SpeechNetworkDiagnostic& diagnostic);
void from_json(const nlohmann::json& json, SpeechNetworkDiagnostic& diagnostic);

} // namespace prylnetwork
