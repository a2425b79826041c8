#pragma once

#include "PrylServices/ServiceGameRegion.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records the region ferry's service returns: a quote of where a character may sail, and the arrival
// of a journey. They are read as the service sends them: every required member with its JSON type, null
// counted as absent, unnamed members ignored, and no value checked beyond its type. Reading throws
// WireDecodeError naming the key that broke.
namespace prylservices::ferry {

// The head of a character's save in one region, passed back to the service unchanged.
struct RegionFerryHead {
    std::int64_t revision = 0;
    std::string digest;

    bool operator==(const RegionFerryHead&) const = default;
};

// A party Pokémon as it would travel; identified by its slot.
struct RegionFerryPokemon {
    std::int64_t slot = 0;
    std::string species;
    std::string arrivesAs;
    std::int64_t level = 0;
    bool egg = false;
    bool shiny = false;
    std::vector<std::string> notes;

    std::int64_t id() const { return slot; }
    bool operator==(const RegionFerryPokemon&) const = default;
};

// One line of bag items.
struct RegionFerryItem {
    std::string item;
    std::int64_t quantity = 0;
    std::optional<std::string> arrivesAs;
    std::optional<std::string> reason;

    bool operator==(const RegionFerryItem&) const = default;
};

// What one journey would move.
struct RegionFerryPlan {
    struct Items {
        std::vector<RegionFerryItem> carried;
        std::vector<RegionFerryItem> stay;
        bool operator==(const Items&) const = default;
    };
    // One end of the journey.
    struct Place {
        std::string region;
        std::string display;
        std::string port;
        std::optional<bool> firstVisit;
        std::optional<std::string> landsAt;
        bool operator==(const Place&) const = default;
    };

    Place source;
    Place destination;
    std::vector<RegionFerryPokemon> pokemon;
    Items items;
    std::int64_t money = 0;
    std::string pc;
    std::string pokedex;

    bool operator==(const RegionFerryPlan&) const = default;
};

// One region a quote offers; identified by its region.
struct RegionFerryDestination {
    std::string region;
    std::string display;
    std::string port;
    // A first visit needs a fresh save.
    bool firstVisit = false;
    // Sent back as the travel request's destination head.
    std::optional<RegionFerryHead> head;
    bool canTravel = false;
    // The service's reason code when the character may not sail there.
    std::optional<std::string> refusal;
    std::optional<RegionFerryPlan> plan;

    const std::string& id() const { return region; }
    // The region, or none for a wire value that names none of the six.
    std::optional<ServiceGameRegion> gameRegion() const { return ServiceGameRegion::fromRawValue(region); }
    bool operator==(const RegionFerryDestination&) const = default;
};

// The reply to a quote.
struct RegionFerryQuote {
    std::string region;
    std::string display;
    std::string port;
    bool atPort = false;
    // A reason code when the ferry is closed to the character.
    std::optional<std::string> blocked;
    // The head of the current save, sent back as the travel request's source.
    RegionFerryHead source;
    std::vector<RegionFerryDestination> destinations;

    bool operator==(const RegionFerryQuote&) const = default;
};

// The reply to a journey and to the question of its status.
struct RegionFerryArrival {
    // The service's receipt of the character's save after the journey.
    struct Receipt {
        std::string rom;
        std::string campaign;
        std::int64_t revision = 0;
        std::string digest;
        bool operator==(const Receipt&) const = default;
    };

    // As the service names it; not interpreted here.
    std::string state;
    std::string operation;
    std::string region;
    std::int64_t regionRevision = 0;
    bool firstVisit = false;
    Receipt receipt;
    RegionFerryPlan plan;

    bool operator==(const RegionFerryArrival&) const = default;
};

// Reading from a JSON object, and writing to one with the same keys, an absent optional left out.
void from_json(const nlohmann::json& json, RegionFerryHead& head);
void to_json(nlohmann::json& json, const RegionFerryHead& head);
void from_json(const nlohmann::json& json, RegionFerryPokemon& pokemon);
void to_json(nlohmann::json& json, const RegionFerryPokemon& pokemon);
void from_json(const nlohmann::json& json, RegionFerryItem& item);
void to_json(nlohmann::json& json, const RegionFerryItem& item);
void from_json(const nlohmann::json& json, RegionFerryPlan::Items& items);
void to_json(nlohmann::json& json, const RegionFerryPlan::Items& items);
void from_json(const nlohmann::json& json, RegionFerryPlan::Place& place);
void to_json(nlohmann::json& json, const RegionFerryPlan::Place& place);
void from_json(const nlohmann::json& json, RegionFerryPlan& plan);
void to_json(nlohmann::json& json, const RegionFerryPlan& plan);
void from_json(const nlohmann::json& json, RegionFerryDestination& destination);
void to_json(nlohmann::json& json, const RegionFerryDestination& destination);
void from_json(const nlohmann::json& json, RegionFerryQuote& quote);
void to_json(nlohmann::json& json, const RegionFerryQuote& quote);
void from_json(const nlohmann::json& json, RegionFerryArrival::Receipt& receipt);
void to_json(nlohmann::json& json, const RegionFerryArrival::Receipt& receipt);
void from_json(const nlohmann::json& json, RegionFerryArrival& arrival);
void to_json(nlohmann::json& json, const RegionFerryArrival& arrival);

} // namespace prylservices::ferry

template <> struct std::hash<prylservices::ferry::RegionFerryItem> {
    std::size_t operator()(const prylservices::ferry::RegionFerryItem& item) const noexcept;
};
