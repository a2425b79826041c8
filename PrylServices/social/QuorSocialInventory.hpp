#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylservices::social {

// What the two players of a social exchange hold in their saved games and may offer, as the service lists
// it. Read only: each field must be present with its JSON type ("held_item" may be absent or null), keys
// not named are ignored, and no value is checked against a range here. Reading throws WireDecodeError.
struct QuorSocialInventory {
    struct Pokemon {
        // Sent back with the digest as the offer's Pokémon; identifies the entry.
        std::int64_t slot = 0;
        std::string sha256;
        std::string name;
        std::int64_t species = 0;
        std::int64_t level = 0;
        bool shiny = false;
        std::vector<std::string> moves;
        std::optional<std::string> heldItem;
        bool operator==(const Pokemon&) const = default;
    };
    struct Item {
        // The game's item number; identifies the entry.
        std::int64_t item = 0;
        std::string name;
        // How many the owner holds: the most that may be offered, together with 99.
        std::int64_t quantity = 0;
        std::string pocket;
        bool operator==(const Item&) const = default;
    };
    struct Owner {
        std::string profile;
        std::string name;
        // The cartridge the owner plays; items move only between equal ones.
        std::string rom;
        std::vector<Pokemon> pokemon;
        std::vector<Item> items;
        bool operator==(const Owner&) const = default;
    };

    // Read from "self".
    Owner own;
    Owner peer;

    bool operator==(const QuorSocialInventory&) const = default;
};

void from_json(const nlohmann::json& json, QuorSocialInventory::Pokemon& pokemon);
void from_json(const nlohmann::json& json, QuorSocialInventory::Item& item);
void from_json(const nlohmann::json& json, QuorSocialInventory::Owner& owner);
void from_json(const nlohmann::json& json, QuorSocialInventory& inventory);

} // namespace prylservices::social
