/*
 * Converts presence values to and from ordered JSON, reporting malformed input as a
 * WorldDecodingError that names the key. Decoding looks a key up with member or optionalMember,
 * then passes the value to a typed reader such as integer or text. The readers share one
 * signature, value and key, so the lookups can take them as arguments. A follower is nested as its
 * own object, through its own encode and decode pair.
 */
#include "PrylWorld/world/WorldCoding.hpp"

#include "Platform/JsonInteger.hpp"

namespace prylworld {
namespace {

using Json = nlohmann::ordered_json;

// Returns a reference into json, so the result must not outlive it.
const Json& member(const Json& json, const char* key)
{
    // The key stays empty because the value as a whole is wrong, not one of its members.
    if (!json.is_object())
        throw WorldDecodingError(WorldDecodingError::Case::typeMismatch, "", "Expected an object");
    const auto found = json.find(key);
    if (found == json.end())
        throw WorldDecodingError(
            WorldDecodingError::Case::keyNotFound, key, std::string("No value for ") + key);
    return *found;
}

std::int64_t integer(const Json& value, const char* key)
{
    return platform::jsonInteger<std::int64_t>(
        value, WorldDecodingError(WorldDecodingError::Case::typeMismatch, key, "Expected a 64-bit integer"));
}

bool boolean(const Json& value, const char* key)
{
    if (!value.is_boolean())
        throw WorldDecodingError(WorldDecodingError::Case::typeMismatch, key, "Expected a Boolean");
    return value.get<bool>();
}

std::string text(const Json& value, const char* key)
{
    if (!value.is_string())
        throw WorldDecodingError(WorldDecodingError::Case::typeMismatch, key, "Expected a string");
    return value.get<std::string>();
}

std::vector<std::string> texts(const Json& value, const char* key)
{
    if (!value.is_array())
        throw WorldDecodingError(WorldDecodingError::Case::typeMismatch, key, "Expected an array of strings");
    std::vector<std::string> result;
    // A bad entry is reported under the array's key: a number inside "party" names "party",
    // without its position.
    for (const auto& entry : value)
        result.push_back(text(entry, key));
    return result;
}

// A missing key and an explicit null both give nullopt, but a present value of the wrong type
// still throws. On a non-object, find gives end() and the key reads as absent, so both decoders
// read a required member first to reject such input.
template <typename Read>
auto optionalMember(const Json& json, const char* key, Read read) -> std::optional<decltype(read(json, key))>
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    return read(*found, key);
}

} // namespace

// The message is built from the members, since the parameters have been moved from by then. This
// relies on message_ being declared after key_ and description_. A bad x reads "x: Expected a
// 64-bit integer".
WorldDecodingError::WorldDecodingError(Case errorCase, std::string key, std::string description)
    : case_(errorCase)
    , key_(std::move(key))
    , description_(std::move(description))
    , message_(key_.empty() ? description_ : key_ + ": " + description_)
{
}

Json encode(const FollowerAppearance& appearance)
{
    return Json { { "species", appearance.species }, { "form", appearance.form },
        { "shiny", appearance.shiny }, { "female", appearance.female } };
}

FollowerAppearance decodeFollowerAppearance(const Json& json)
{
    const std::int64_t species = integer(member(json, "species"), "species");
    const auto form = optionalMember(json, "form", integer).value_or(0);
    const auto shiny = optionalMember(json, "shiny", boolean).value_or(false);
    const auto female = optionalMember(json, "female", boolean).value_or(false);
    // The range is checked on the 64-bit values before narrowing; otherwise species 65537 would
    // wrap to 1 and pass.
    const auto appearance = FollowerAppearance::make(species, form, shiny, female);
    // The error names "species" even when the form is what is out of range, such as form 28.
    if (!appearance)
        throw WorldDecodingError(
            WorldDecodingError::Case::dataCorrupted, "species", "Invalid follower appearance");
    return *appearance;
}

Json encode(const PrylPresence& presence)
{
    Json json { { "mapGroup", presence.mapGroup }, { "mapNum", presence.mapNum }, { "x", presence.x },
        { "y", presence.y }, { "facing", presence.facing }, { "inOverworld", presence.inOverworld },
        { "trainerName", presence.trainerName }, { "party", presence.party },
        { "partyDetails", presence.partyDetails }, { "priority", presence.priority },
        { "gender", presence.gender } };
    // ordered_json keeps insertion order, so avatar has to be added here, before wheelie, to hold
    // its place in the field order.
    if (presence.avatar)
        json["avatar"] = *presence.avatar;
    json["wheelie"] = presence.wheelie;
    if (presence.follower)
        json["follower"] = encode(*presence.follower);
    return json;
}

PrylPresence decodePrylPresence(const Json& json)
{
    // Initializers run in the order written, so with several bad keys the first one listed is
    // reported. Errors inside the follower carry its inner key, such as "species", not "follower".
    const auto required = [&json](const char* key, auto read) { return read(member(json, key), key); };
    return PrylPresence {
        .mapGroup = required("mapGroup", integer),
        .mapNum = required("mapNum", integer),
        .x = required("x", integer),
        .y = required("y", integer),
        .facing = required("facing", integer),
        .inOverworld = required("inOverworld", boolean),
        .trainerName = required("trainerName", text),
        .party = required("party", texts),
        .partyDetails = required("partyDetails", texts),
        .priority = required("priority", integer),
        .gender = required("gender", integer),
        .avatar = optionalMember(json, "avatar", integer),
        .wheelie = required("wheelie", boolean),
        .follower = optionalMember(
            json, "follower", [](const Json& value, const char*) { return decodeFollowerAppearance(value); }),
    };
}

} // namespace prylworld
