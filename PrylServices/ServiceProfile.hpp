#pragma once

#include "PrylNetwork/SpeechEndpoint.hpp"
#include "PrylServices/WireJson.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylservices {

// Which game server the app speaks to and how its TLS certificate is trusted.
struct ServiceProfile {
    enum class Trust { systemTrust, pinnedSPKI };

    std::int64_t schemaVersion = 1;
    std::string serverName;
    std::string origin;
    std::string playerID;
    Trust trust = Trust::systemTrust;
    std::vector<std::string> spkiSHA256;
    std::string voice;
    std::optional<std::string> pathPrefix;

    // Builds a profile of schema version 1 and validates it; throws ServiceAccountError::invalidProfile.
    static ServiceProfile make(std::string serverName, std::string origin, std::string playerID, Trust trust,
        std::vector<std::string> spkiSHA256, std::string voice, std::optional<std::string> pathPrefix);

    // Throws ServiceAccountError::invalidProfile on the first rule that fails.
    void validate() const;

    // The service's speech endpoint under the origin and prefix; every client derives its URLs from it.
    prylnetwork::SpeechEndpoint endpoint() const;

    nlohmann::json toJson() const;
    // Reads the JSON shape and the trust value only; validate() applies the rules.
    static ServiceProfile fromJson(const nlohmann::json& json);

    bool operator==(const ServiceProfile&) const = default;
};

std::string_view rawValue(ServiceProfile::Trust trust);

// A profile with the bearer token of the device credential. Never printed: a token must not reach a log.
struct ServiceProvisioning {
    ServiceProfile profile;
    std::string token;

    // Validates the profile, then the token.
    static ServiceProvisioning make(ServiceProfile profile, std::string token);

    // Throws ServiceAccountError::invalidCredential unless the token is 16 to 4,096 bytes of printable
    // ASCII without the space.
    static void validateToken(std::string_view token);

    // Reads a provisioning document of at most 16,384 bytes and applies every rule.
    static ServiceProvisioning decode(std::span<const std::uint8_t> bytes);

    nlohmann::json toJson() const;

    std::string description() const { return "ServiceProvisioning(<redacted>)"; }
    std::string debugDescription() const { return description(); }
};

} // namespace prylservices
