#pragma once

#include "PrylServices/WireJson.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace prylservices {

// A signed-in account: its id, login name, bearer token and expiry (Unix seconds). Never printed.
struct ServiceLoginSession {
    std::string account;
    std::string login;
    std::string token;
    std::int64_t expiresAt = 0;

    // Throws ServiceProfileError credentialRejected for a malformed account or login or an expired session,
    // ServiceAccountError invalidCredential for a malformed token.
    void validate(std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

    static ServiceLoginSession fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    std::string description() const { return "ServiceLoginSession(<redacted>)"; }
    std::string debugDescription() const { return description(); }
    bool operator==(const ServiceLoginSession&) const = default;
};

// Whole seconds of Unix time, the fraction dropped.
std::int64_t unixSeconds(std::chrono::system_clock::time_point time);

} // namespace prylservices
