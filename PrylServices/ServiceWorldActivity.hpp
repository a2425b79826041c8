#pragma once

#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/WireJson.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylservices {

// The service's summary of the shared world: characters per region and play mode, and short leader
// boards. Decoding never fails; a broken block decodes as an invalid one.
struct ServiceWorldActivity {
    struct Leader {
        std::int64_t rank = 0;
        std::string username;
        std::int64_t value = 0;

        static Leader fromJson(const nlohmann::json& json);
        nlohmann::json toJson() const;
        bool operator==(const Leader&) const = default;
    };

    // What a region and a play mode both report: character counts and the three leader boards.
    struct Activity {
        std::int64_t characters = 0;
        std::optional<std::int64_t> savedCharacters;
        bool rankingAvailable = false;
        bool collectorsAvailable = false;
        std::vector<Leader> collectors;
        std::vector<Leader> explorers;
        std::vector<Leader> badgeLeaders;

        bool operator==(const Activity&) const = default;
    };

    struct Region : Activity {
        ServiceGameRegion region = ServiceGameRegion::kanto;
        std::optional<std::int64_t> online;

        static Region fromJson(const nlohmann::json& json);
        nlohmann::json toJson() const;
        bool operator==(const Region&) const = default;
    };

    struct Mode : Activity {
        std::string mode;

        static Mode fromJson(const nlohmann::json& json);
        nlohmann::json toJson() const;
        bool operator==(const Mode&) const = default;
    };

    std::int64_t generatedAt = 0;
    std::vector<Region> regions;
    std::vector<Mode> modes;

    static ServiceWorldActivity fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    bool isValid() const;
    bool operator==(const ServiceWorldActivity&) const = default;
};

} // namespace prylservices
