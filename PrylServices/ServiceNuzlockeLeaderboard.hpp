#pragma once

#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceNuzlockeRecords.hpp"
#include "PrylServices/WireJson.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylservices {

// One page of the nuzlocke leaderboard.
struct ServiceNuzlockeLeaderboard {
    struct Player {
        std::int64_t rank = 0;
        std::string id;
        std::string username;
        ServiceNuzlockeRunCard result;
        bool operator==(const Player&) const = default;
    };

    std::vector<Player> players;
    std::optional<std::int64_t> next;
    std::string ranking;
    std::int64_t v = 0;
    std::string state;

    // Throws ServiceProfileError invalidResponse unless the page answers this limit and cursor.
    void validate(std::int64_t limit, std::int64_t after) const;

    static ServiceNuzlockeLeaderboard fromJson(const nlohmann::json& json);
    bool operator==(const ServiceNuzlockeLeaderboard&) const = default;
};

// Permission to recover an ended nuzlocke run. Never printed: it holds a token.
class ServiceNuzlockeRecoveryAuthorization {
public:
    // Throws the profile's or token's own validation error, else ServiceProfileError invalidResponse.
    ServiceNuzlockeRecoveryAuthorization(ServiceGameProfile profile, std::string authorityAccount,
        std::string loginAccount, std::string token, std::int64_t expiresAt);

    const ServiceGameProfile& profile() const { return profile_; }
    const std::string& authorityAccount() const { return authorityAccount_; }
    const std::string& loginAccount() const { return loginAccount_; }
    std::int64_t expiresAt() const { return expiresAt_; }
    const std::string& token() const { return token_; }

    std::string description() const { return "ServiceNuzlockeRecoveryAuthorization(<redacted>)"; }
    std::string debugDescription() const { return description(); }

private:
    ServiceGameProfile profile_;
    std::string authorityAccount_;
    std::string loginAccount_;
    std::int64_t expiresAt_;
    std::string token_;
};

} // namespace prylservices
