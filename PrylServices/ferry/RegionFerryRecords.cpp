/*
 * Converts the ferry's records between JSON and structs through from_json and to_json pairs that
 * nlohmann::json finds by argument-dependent lookup. Reading works from the outside in: a quote or
 * an arrival reads its members in order, and nested records go through asRecord, which leads to
 * their own from_json. The first member that fails ends the whole read with an exception. Writing
 * mirrors this, with required members in one object literal and optional ones added after it. The
 * hash at the end lets bag items serve as keys in unordered containers.
 */
#include "PrylServices/ferry/RegionFerryRecords.hpp"

#include "PrylServices/WireJson.hpp"

#include <functional>

namespace prylservices::ferry {
namespace {

using Json = nlohmann::json;
using wirejson::asBool;
using wirejson::asInt64;
using wirejson::asText;
using wirejson::optional;
using wirejson::required;

// A member that is itself a record.
template <typename Record> Record asRecord(const Json& value, std::string_view key)
{
    // Tested here so that the error names the outer member: "plan": [] fails on "plan", while
    // "plan": {} passes this test and fails on "source", the first member the plan's reader asks
    // for.
    if (!value.is_object())
        throw WireDecodeError(WireDecodeError::Case::wrongType, std::string(key));
    return value.get<Record>();
}

// The function as a value, so that it can be handed to required, optional and arrayOf in the same
// way as asText or asInt64.
template <typename Record> constexpr auto record = asRecord<Record>;

} // namespace

// Members are assigned as they are read, so a throw at "digest" leaves the new revision in head.
// When the read comes through asRecord, that half-filled record is a temporary and is dropped.
void from_json(const Json& json, RegionFerryHead& head)
{
    head.revision = required(json, "revision", asInt64);
    head.digest = required(json, "digest", asText);
}

void to_json(Json& json, const RegionFerryHead& head)
{
    // nlohmann::json makes an object of a brace list only if every entry is a pair that starts
    // with a string; one entry of another shape would turn the whole list into an array.
    json = Json { { "revision", head.revision }, { "digest", head.digest } };
}

void from_json(const Json& json, RegionFerryPokemon& pokemon)
{
    pokemon.slot = required(json, "slot", asInt64);
    pokemon.species = required(json, "species", asText);
    pokemon.arrivesAs = required(json, "arrives_as", asText);
    pokemon.level = required(json, "level", asInt64);
    pokemon.egg = required(json, "egg", asBool);
    pokemon.shiny = required(json, "shiny", asBool);
    // The array has to be present even when there is nothing to note; the struct's defaults do not
    // stand in for a missing member.
    pokemon.notes = required(json, "notes", wirejson::arrayOf(asText));
}

void to_json(Json& json, const RegionFerryPokemon& pokemon)
{
    json = Json { { "slot", pokemon.slot }, { "species", pokemon.species },
        { "arrives_as", pokemon.arrivesAs }, { "level", pokemon.level }, { "egg", pokemon.egg },
        { "shiny", pokemon.shiny }, { "notes", pokemon.notes } };
}

void from_json(const Json& json, RegionFerryItem& item)
{
    item.item = required(json, "item", asText);
    item.quantity = required(json, "quantity", asInt64);
    // Both lists of a plan use this record, and neither optional is tied to one of them: a carried
    // item without "arrives_as" still reads.
    item.arrivesAs = optional(json, "arrives_as", asText);
    item.reason = optional(json, "reason", asText);
}

void to_json(Json& json, const RegionFerryItem& item)
{
    json = Json { { "item", item.item }, { "quantity", item.quantity } };
    // The optional members must follow the assignment above, which replaces the whole value and
    // would drop them if it came later.
    wirejson::put(json, "arrives_as", item.arrivesAs);
    wirejson::put(json, "reason", item.reason);
}

void from_json(const Json& json, RegionFerryPlan::Items& items)
{
    items.carried = required(json, "carried", wirejson::arrayOf(record<RegionFerryItem>));
    items.stay = required(json, "stay", wirejson::arrayOf(record<RegionFerryItem>));
}

void to_json(Json& json, const RegionFerryPlan::Items& items)
{
    json = Json { { "carried", items.carried }, { "stay", items.stay } };
}

void from_json(const Json& json, RegionFerryPlan::Place& place)
{
    place.region = required(json, "region", asText);
    place.display = required(json, "display", asText);
    place.port = required(json, "port", asText);
    // Has three states: true, false and not stated. Absence is kept as no value instead of being
    // read as false, and the writer then leaves the key out again.
    place.firstVisit = optional(json, "first_visit", asBool);
    place.landsAt = optional(json, "lands_at", asText);
}

void to_json(Json& json, const RegionFerryPlan::Place& place)
{
    json = Json { { "region", place.region }, { "display", place.display }, { "port", place.port } };
    wirejson::put(json, "first_visit", place.firstVisit);
    wirejson::put(json, "lands_at", place.landsAt);
}

void from_json(const Json& json, RegionFerryPlan& plan)
{
    plan.source = required(json, "source", record<RegionFerryPlan::Place>);
    plan.destination = required(json, "destination", record<RegionFerryPlan::Place>);
    plan.pokemon = required(json, "pokemon", wirejson::arrayOf(record<RegionFerryPokemon>));
    plan.items = required(json, "items", record<RegionFerryPlan::Items>);
    plan.money = required(json, "money", asInt64);
    plan.pc = required(json, "pc", asText);
    plan.pokedex = required(json, "pokedex", asText);
}

void to_json(Json& json, const RegionFerryPlan& plan)
{
    json = Json { { "source", plan.source }, { "destination", plan.destination }, { "pokemon", plan.pokemon },
        { "items", plan.items }, { "money", plan.money }, { "pc", plan.pc }, { "pokedex", plan.pokedex } };
}

void from_json(const Json& json, RegionFerryDestination& destination)
{
    destination.region = required(json, "region", asText);
    destination.display = required(json, "display", asText);
    destination.port = required(json, "port", asText);
    destination.firstVisit = required(json, "first_visit", asBool);
    destination.head = optional(json, "head", record<RegionFerryHead>);
    // "can_travel", "refusal" and "plan" are read independently of each other: an object with
    // "can_travel": true and no plan is accepted, so callers must test plan before using it.
    destination.canTravel = required(json, "can_travel", asBool);
    destination.refusal = optional(json, "refusal", asText);
    destination.plan = optional(json, "plan", record<RegionFerryPlan>);
}

void to_json(Json& json, const RegionFerryDestination& destination)
{
    json = Json { { "region", destination.region }, { "display", destination.display },
        { "port", destination.port }, { "first_visit", destination.firstVisit },
        { "can_travel", destination.canTravel } };
    wirejson::put(json, "head", destination.head);
    wirejson::put(json, "refusal", destination.refusal);
    wirejson::put(json, "plan", destination.plan);
}

void from_json(const Json& json, RegionFerryQuote& quote)
{
    quote.region = required(json, "region", asText);
    quote.display = required(json, "display", asText);
    quote.port = required(json, "port", asText);
    quote.atPort = required(json, "at_port", asBool);
    quote.blocked = optional(json, "blocked", asText);
    quote.source = required(json, "source", record<RegionFerryHead>);
    quote.destinations = required(json, "destinations", wirejson::arrayOf(record<RegionFerryDestination>));
}

void to_json(Json& json, const RegionFerryQuote& quote)
{
    json = Json { { "region", quote.region }, { "display", quote.display }, { "port", quote.port },
        { "at_port", quote.atPort }, { "source", quote.source }, { "destinations", quote.destinations } };
    wirejson::put(json, "blocked", quote.blocked);
}

void from_json(const Json& json, RegionFerryArrival::Receipt& receipt)
{
    receipt.rom = required(json, "rom", asText);
    receipt.campaign = required(json, "campaign", asText);
    receipt.revision = required(json, "revision", asInt64);
    receipt.digest = required(json, "digest", asText);
}

void to_json(Json& json, const RegionFerryArrival::Receipt& receipt)
{
    json = Json { { "rom", receipt.rom }, { "campaign", receipt.campaign }, { "revision", receipt.revision },
        { "digest", receipt.digest } };
}

void from_json(const Json& json, RegionFerryArrival& arrival)
{
    arrival.state = required(json, "state", asText);
    arrival.operation = required(json, "operation", asText);
    arrival.region = required(json, "region", asText);
    arrival.regionRevision = required(json, "region_revision", asInt64);
    arrival.firstVisit = required(json, "first_visit", asBool);
    arrival.receipt = required(json, "receipt", record<RegionFerryArrival::Receipt>);
    // Required here, unlike the plan of a destination, so an arrival with "plan": null fails to
    // read.
    arrival.plan = required(json, "plan", record<RegionFerryPlan>);
}

void to_json(Json& json, const RegionFerryArrival& arrival)
{
    json = Json { { "state", arrival.state }, { "operation", arrival.operation },
        { "region", arrival.region }, { "region_revision", arrival.regionRevision },
        { "first_visit", arrival.firstVisit }, { "receipt", arrival.receipt }, { "plan", arrival.plan } };
}

} // namespace prylservices::ferry

// Covers the same four members as the defaulted operator==, so equal items hash alike. A member
// that equality ignores must not be mixed in here.
std::size_t std::hash<prylservices::ferry::RegionFerryItem>::operator()(
    const prylservices::ferry::RegionFerryItem& item) const noexcept
{
    std::size_t seed = 0;
    // The order of the calls matters, because each step folds in the seed left by the one before.
    // On the first call the seed is 0, so both shifts add nothing and the seed becomes the item's
    // hash plus the constant. Overflow simply wraps, as the arithmetic is unsigned.
    const auto mix
        = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>()(item.item));
    mix(std::hash<std::int64_t>()(item.quantity));
    mix(std::hash<std::optional<std::string>>()(item.arrivesAs));
    mix(std::hash<std::optional<std::string>>()(item.reason));
    return seed;
}
