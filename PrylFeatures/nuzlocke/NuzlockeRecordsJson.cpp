/*
 * Converts the nuzlocke value records to and from JSON with the to_json and from_json pairs that
 * nlohmann finds by argument type, so a record nested in another goes through its own pair.
 * Writers build an object and then add the optional keys; readers take the values through a Fields
 * view and assign a whole record at once. No reader here calls make or validate, so what it
 * returns has the right types but may still break the record's rules.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"

#include "PrylCore/Base64.hpp"

namespace prylfeatures {
namespace {

using nlohmann::json;
using nuzlockejson::Fields;
using nuzlockejson::putIfPresent;

// Case is deduced from the lookup's type, which lets one body serve both enums. A value that is
// not a string already throws type_error inside get; text the lookup does not know is turned into
// the same exception type, so callers need one handler for both.
template <typename Case>
Case textCase(const json& value, std::optional<Case> (*lookup)(std::string_view), const char* what)
{
    const std::optional<Case> found = lookup(value.get<std::string>());
    if (!found)
        throw json::type_error::create(302, std::string("unknown nuzlocke ") + what, &value);
    return *found;
}

} // namespace

void to_json(json& out, const NuzlockePokemonID& pokemon)
{
    // A braced list becomes a JSON object only because each inner pair starts with a string; an
    // entry without its key would turn the whole value into an array.
    out = { { "personality", pokemon.personality }, { "ot_id", pokemon.otID },
        { "shedinja", pokemon.shedinja } };
}

void from_json(const json& in, NuzlockePokemonID& pokemon)
{
    const Fields fields(in);
    // The values go in by position, in the order the struct declares its members. Personality and
    // ot_id have the same type, so exchanging the two reads would compile and silently swap them.
    pokemon = { fields.integer<std::uint32_t>("personality"), fields.integer<std::uint32_t>("ot_id"),
        fields.flag("shedinja") };
}

void to_json(json& out, const NuzlockeArea& area)
{
    out = { { "rom", area.rom }, { "area", area.area } };
    putIfPresent(out, "static_id", area.staticID);
}

void from_json(const json& in, NuzlockeArea& area)
{
    const Fields fields(in);
    // The numbers are kept as stored: an object with area 5 and a static_id reads as exactly that,
    // where make would have set the area to 0.
    area = { fields.text("rom"), fields.integer<std::int64_t>("area"),
        fields.optionalGet<std::string>("static_id") };
}

void to_json(json& out, const NuzlockeEncounter& encounter)
{
    out = { { "id", encounter.id }, { "area", encounter.area }, { "pokemon", encounter.pokemon },
        { "species", encounter.species }, { "line", encounter.line }, { "shiny", encounter.shiny } };
}

void from_json(const json& in, NuzlockeEncounter& encounter)
{
    const Fields fields(in);
    // The temporary is complete before the assignment, so a key that throws leaves the target
    // encounter as it was.
    encounter = { fields.text("id"), fields.get<NuzlockeArea>("area"),
        fields.get<NuzlockePokemonID>("pokemon"), fields.integer<std::int64_t>("species"),
        fields.integer<std::int64_t>("line"), fields.flag("shiny") };
}

void to_json(json& out, const NuzlockeCaptureIntent& intent)
{
    out = { { "kind", intent.kind }, { "encounter", intent.encounter },
        { "checkpoint_sha256", intent.checkpointSHA256 },
        { "source", prylcore::base64Encoded(intent.source) },
        { "native_trainer", prylcore::base64Encoded(intent.nativeTrainer) }, { "rng_state", intent.rngState },
        { "lc_flag", intent.liquidCrystalFlag } };
}

void from_json(const json& in, NuzlockeCaptureIntent& intent)
{
    const Fields fields(in);
    // The decoded byte strings may have any length here; the sizes of 100 and 13 bytes are not
    // compared in this reader.
    intent = { fields.text("kind"), fields.text("encounter"), fields.text("checkpoint_sha256"),
        fields.base64("source"), fields.base64("native_trainer"), fields.integer<std::uint32_t>("rng_state"),
        fields.integer<std::uint32_t>("lc_flag") };
}

void to_json(json& out, const NuzlockeCaptureDestination& destination)
{
    out = { { "kind", destination.kind }, { "slot", destination.slot } };
    // A party slot has no box, so the key is missing there. Native location 36 is (36 - 6) / 30 =
    // box 1, slot 0, and is written with both numbers.
    putIfPresent(out, "box", destination.box);
}

void from_json(const json& in, NuzlockeCaptureDestination& destination)
{
    const Fields fields(in);
    destination = { fields.text("kind"), fields.integer<std::int64_t>("slot"),
        fields.optionalInteger<std::int64_t>("box") };
}

void to_json(json& out, const NuzlockeCaptureFinalized& finalized)
{
    out = { { "kind", finalized.kind }, { "encounter", finalized.encounter },
        { "checkpoint_sha256", finalized.checkpointSHA256 },
        { "delivered", prylcore::base64Encoded(finalized.delivered) },
        { "destination", finalized.destination } };
}

void from_json(const json& in, NuzlockeCaptureFinalized& finalized)
{
    const Fields fields(in);
    finalized = { fields.text("kind"), fields.text("encounter"), fields.text("checkpoint_sha256"),
        fields.base64("delivered"), fields.get<NuzlockeCaptureDestination>("destination") };
}

void to_json(json& out, NuzlockeOutcome outcome)
{
    out = rawValue(outcome);
}

void from_json(const json& in, NuzlockeOutcome& outcome)
{
    // The assignment happens only after the lookup succeeded, so unknown text leaves the old
    // outcome in place.
    outcome = textCase(in, &nuzlockeOutcome, "outcome");
}

void to_json(json& out, NuzlockeCause cause)
{
    out = rawValue(cause);
}

void from_json(const json& in, NuzlockeCause& cause)
{
    cause = textCase(in, &nuzlockeCause, "cause");
}

} // namespace prylfeatures
