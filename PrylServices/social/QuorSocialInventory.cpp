/*
 * Decodes the service's inventory listing from the outside in: the reader of the whole reads both
 * owners, and the owner's reader reads each Pokémon and item, each nested record passing through
 * inventoryRecord. nlohmann::json finds these from_json overloads by argument-dependent lookup, so
 * they must stay in the namespace of the record types. Fields are assigned one by one, so a throw
 * leaves the target partly filled.
 */
#include "PrylServices/social/QuorSocialInventory.hpp"

#include "PrylServices/WireJson.hpp"

namespace prylservices::social {
namespace {

using Json = nlohmann::json;
using wirejson::asBool;
using wirejson::asInt64;
using wirejson::asText;
using wirejson::required;

template <typename Record> Record inventoryRecord(const Json& value, std::string_view key)
{
    // Refuses a non-object such as "self": 5 as wrongType with the key passed in, before a reader
    // looks up any member in it. The get below then starts from a fresh Record, so no values carry
    // over between entries.
    if (!value.is_object())
        throw WireDecodeError(WireDecodeError::Case::wrongType, std::string(key));
    return value.get<Record>();
}

} // namespace

void from_json(const Json& json, QuorSocialInventory::Pokemon& pokemon)
{
    pokemon.slot = required(json, "slot", asInt64);
    pokemon.sha256 = required(json, "sha256", asText);
    pokemon.name = required(json, "name", asText);
    pokemon.species = required(json, "species", asInt64);
    pokemon.level = required(json, "level", asInt64);
    pokemon.shiny = required(json, "shiny", asBool);
    pokemon.moves = required(json, "moves", wirejson::arrayOf(asText));
    pokemon.heldItem = wirejson::optional(json, "held_item", asText);
}

void from_json(const Json& json, QuorSocialInventory::Item& item)
{
    item.item = required(json, "item", asInt64);
    item.name = required(json, "name", asText);
    item.quantity = required(json, "quantity", asInt64);
    item.pocket = required(json, "pocket", asText);
}

void from_json(const Json& json, QuorSocialInventory::Owner& owner)
{
    owner.profile = required(json, "profile", asText);
    owner.name = required(json, "name", asText);
    owner.rom = required(json, "rom", asText);
    owner.pokemon
        = required(json, "pokemon", wirejson::arrayOf(inventoryRecord<QuorSocialInventory::Pokemon>));
    owner.items = required(json, "items", wirejson::arrayOf(inventoryRecord<QuorSocialInventory::Item>));
}

void from_json(const Json& json, QuorSocialInventory& inventory)
{
    inventory.own = required(json, "self", inventoryRecord<QuorSocialInventory::Owner>);
    inventory.peer = required(json, "peer", inventoryRecord<QuorSocialInventory::Owner>);
}

} // namespace prylservices::social
