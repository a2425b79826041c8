/*
 * Describes who is online as plain values: overall counts, counts per region and a list of
 * players. The list has a limit and may be shorter than the total, which complete tells. Reading
 * and checking are separate steps, so call validate after fromJson before relying on the counts.
 */
#pragma once

#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/ServiceWorldActivity.hpp"
#include "PrylServices/WireJson.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylservices {

// Who is online now, overall and per region, with the world activity record.
struct ServiceCommunitySnapshot {
    struct Player {
        std::string username;
        ServiceGameRegion region = ServiceGameRegion::kanto;
        bool nuzlocke = false;
        std::string id() const;
        bool operator==(const Player&) const = default;
    };
    struct Region {
        ServiceGameRegion region = ServiceGameRegion::kanto;
        // Empty means the number is not known, which differs from 0; validate expects all three
        // counts when online.available is true and none when it is false.
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> normal;
        std::optional<std::int64_t> nuzlocke;
        bool operator==(const Region&) const = default;
    };
    struct Online {
        bool available = false;
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> normal;
        std::optional<std::int64_t> nuzlocke;
        std::int64_t limit = 0;
        bool complete = false;
        std::vector<Player> players;
        std::vector<Region> regions;
        bool operator==(const Online&) const = default;
    };

    std::string state;
    std::int64_t generatedAt = 0;
    Online online;
    ServiceWorldActivity worldActivity;

    // Throws ServiceProfileError invalidResponse.
    void validate() const;

    static ServiceCommunitySnapshot fromJson(const nlohmann::json& json);
    bool operator==(const ServiceCommunitySnapshot&) const = default;
};

} // namespace prylservices
