/*
 * Carries one page of ranked players together with the region, limit and offset the page states
 * for itself. fromJson is given only the JSON, so matching a page to what was asked is left to
 * validate, which takes the requested values and throws on a mismatch.
 */
#pragma once

#include "PrylServices/ServiceBattleRecord.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/WireJson.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylservices {

// One page of the battle rating board.
struct ServiceBattleRankings {
    struct Player {
        std::int64_t rank = 0;
        std::string id;
        std::string username;
        ServiceGameRegion region = ServiceGameRegion::kanto;
        ServiceBattleRecord record;
        bool operator==(const Player&) const = default;
    };

    std::vector<Player> players;
    std::int64_t total = 0;
    std::optional<std::int64_t> next;
    std::optional<Player> me;
    // Separate from me, so a page can hold this record while me is empty.
    std::optional<ServiceBattleRecord> meRecord;
    std::int64_t generatedAt = 0;
    // Plain text, unlike the typed region of a Player.
    std::string region;
    std::int64_t v = 0;
    std::string state;
    std::string league;
    std::int64_t limit = 0;
    std::int64_t offset = 0;

    // Throws ServiceProfileError invalidResponse unless the page answers exactly this request.
    void validate(const std::optional<ServiceGameRegion>& requestedRegion, std::int64_t requestedLimit,
        std::int64_t requestedOffset, const std::optional<std::string>& requestedProfile) const;

    static ServiceBattleRankings fromJson(const nlohmann::json& json);
    bool operator==(const ServiceBattleRankings&) const = default;
};

} // namespace prylservices
