#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace prylservices {

// One shiny Pokémon met, and caught or not. Built unchecked; encoding it for the service checks it.
struct ServiceShinyReport {
    std::string operation;
    std::string rom;
    std::string lineage;
    std::uint64_t generation = 0;
    std::uint32_t personality = 0;
    std::uint32_t originalTrainer = 0;
    int species = 0;
    bool caught = false;
    // The save that holds the capture; present exactly when caught.
    std::optional<std::string> saveOperation;

    // The stored form, read back without checks.
    nlohmann::json toJson() const;
    static ServiceShinyReport fromJson(const nlohmann::json& json);

    bool operator==(const ServiceShinyReport&) const = default;
};

struct ServiceShinyAction {
    struct Report {
        ServiceShinyReport report;
        bool operator==(const Report&) const = default;
    };
    // At most `limit` ranks after the cursor of the previous page.
    struct Leaderboard {
        int limit = 0;
        std::optional<std::int64_t> after;
        bool operator==(const Leaderboard&) const = default;
    };
    std::variant<Report, Leaderboard> value;
    bool operator==(const ServiceShinyAction&) const = default;
};

struct ServiceShinyReceipt {
    int v = 0;
    std::string state;
    std::string operation;
    bool counted = false;
    std::int64_t count = 0;
    bool operator==(const ServiceShinyReceipt&) const = default;
};

struct ServiceShinyRank {
    std::string profile;
    std::string name;
    std::int64_t count = 0;
    bool operator==(const ServiceShinyRank&) const = default;
};

struct ServiceShinyLeaderboard {
    int v = 0;
    std::string state;
    std::vector<ServiceShinyRank> players;
    std::optional<std::int64_t> next;
    bool operator==(const ServiceShinyLeaderboard&) const = default;
};

// Of the same kind as the action that was sent.
using ServiceShinyReply = std::variant<ServiceShinyReceipt, ServiceShinyLeaderboard>;

// The "/v3/shiny" bodies and replies.
namespace ServiceShinyCodec {

inline constexpr std::size_t maximumBytes = 65536;

// Throws ServiceSaveError::invalidRequest for a malformed player id, report or page request.
std::vector<std::uint8_t> encode(const ServiceShinyAction& action, const std::string& player);
// Throws ServiceSaveError::invalidResponse, or the JSON reader's own error, for a reply that does not
// answer the action. The player and revision are taken for the road's sake and not used.
ServiceShinyReply decode(std::span<const std::uint8_t> body, const ServiceShinyAction& action,
    const std::string& player, std::uint64_t revision);

} // namespace ServiceShinyCodec

} // namespace prylservices
