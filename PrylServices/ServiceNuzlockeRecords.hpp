#pragma once

#include "PrylServices/HexText.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/WireJson.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace prylservices {

// The summary of a nuzlocke run, carried in game profiles and leaderboard rows.
struct ServiceNuzlockeRunCard {
    std::int64_t badges = 0;
    std::int64_t deaths = 0;
    std::optional<std::int64_t> playtimeSeconds;
    bool ended = false;
    std::optional<std::string> endReason;
    std::vector<ServiceGameRegion> regions;

    bool isValid() const;

    // Reads the card's keys; they may stand beside other keys of the same object.
    static ServiceNuzlockeRunCard fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    bool operator==(const ServiceNuzlockeRunCard&) const = default;
};

// The nuzlocke rule modes the app understands.
struct ServiceNuzlockeModes {
    static constexpr std::string_view areaPools = "nuzlocke-area-pools-v1";
    static constexpr std::string_view replacement = "nuzlocke-replacement-v1";
    static const std::set<std::string, std::less<>>& clientModes();
    static std::string clientForRegion(std::string_view regionWireValue);
    static std::string clientForROM(std::string_view romSHA1);
};

// Which migrated Pokémon obey in a character's game, bound to one character, cartridge and revision.
struct ServiceMigrationObedience {
    struct Trainer {
        std::uint32_t id = 0;
        std::string name;
        std::uint8_t gender = 0;
        bool operator==(const Trainer&) const = default;
    };
    struct Entry {
        std::uint32_t pid = 0;
        std::uint32_t ot = 0;
        bool operator==(const Entry&) const = default;
        auto operator<=>(const Entry&) const = default;
    };

    std::int64_t v = 0;
    std::uint64_t revision = 0;
    std::string profile;
    std::string rom;
    std::int64_t regionRevision = 0;
    std::string scopeDigest;
    std::string provenanceDigest;
    Trainer trainer;
    std::vector<Entry> entries;

    std::optional<std::vector<std::uint8_t>> scopeBytes() const;
    std::optional<std::vector<std::uint8_t>> provenanceBytes() const;
    std::optional<std::vector<std::uint8_t>> nativeName() const;
    // The trainer id, least significant byte first, as the game's obedience patch reads it.
    std::vector<std::uint8_t> trainerIDBytes() const;
    // Eight bytes per entry in order: pid, then ot, each least significant byte first.
    std::vector<std::uint8_t> entryBytes() const;

    bool matches(std::string_view profileID, std::string_view romSHA1, std::int64_t revisionOfRegion) const;

    static ServiceMigrationObedience fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    bool operator==(const ServiceMigrationObedience&) const = default;
};

} // namespace prylservices
