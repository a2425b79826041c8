#pragma once

#include "PrylServices/WireJson.hpp"

#include <cstdint>
#include <string>

namespace prylservices {

// A character's rated battle record.
struct ServiceBattleRecord {
    std::int64_t rating = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    std::int64_t draws = 0;
    std::int64_t rated = 0;
    std::int64_t delta = 0;

    bool isValid() const;
    // Wins and losses, and draws when there is one, joined by en dashes.
    std::string record() const;

    // Reads the six keys; they may stand beside other keys of the same object.
    static ServiceBattleRecord fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    bool operator==(const ServiceBattleRecord&) const = default;
};

} // namespace prylservices
