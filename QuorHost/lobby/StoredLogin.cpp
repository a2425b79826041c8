/*
 * Turns the sign-in record into JSON bytes and back, with every decoding failure reduced to an
 * empty result.
 */
#include "QuorHost/lobby/StoredLogin.hpp"

#include "Platform/JsonReading.hpp"

#include <nlohmann/json.hpp>

namespace quorhost {

std::vector<std::uint8_t> StoredLogin::encoded() const
{
    auto text = nlohmann::json { { "server", server.toJson() }, { "login", login.toJson() } }.dump();
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<StoredLogin> StoredLogin::decode(std::span<const std::uint8_t> bytes)
{
    // Tested before parsing, so an oversized item costs no parse; exactly 32,768 bytes still pass.
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    try {
        auto json = platform::parseJsonOrThrow(bytes);
        StoredLogin record { prylservices::ServiceProfile::fromJson(json.at("server")),
            prylservices::ServiceLoginSession::fromJson(json.at("login")) };
        record.server.validate();
        return record;
    } catch (...) {
        // Covers broken JSON, a missing key (`at` throws) and a refused server alike.
        return std::nullopt;
    }
}

} // namespace quorhost
