/*
 * Reads the service's snake_case JSON into the snapshot and its records. The overload for the
 * whole snapshot reaches those for the records through `Fields`. Values are only converted here;
 * ranges and cross-rules are left to `NuzlockeServerSnapshot::validate`.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"

namespace prylfeatures {
namespace {

using nlohmann::json;
using nuzlockejson::Fields;

// Keeps order and repeats, so that `validate` can still detect a line listed twice; a set would
// hide it. Throws nlohmann's type error when the value is not an array.
std::vector<std::int64_t> integers(const json& array)
{
    std::vector<std::int64_t> numbers;
    for (const json& element : array.get_ref<const json::array_t&>())
        numbers.push_back(platform::getJsonInteger<std::int64_t>(element));
    return numbers;
}

} // namespace

void from_json(const json& in, NuzlockeServerSnapshot::Area& area)
{
    const Fields fields(in);
    // Species and status are optional, and the key stays raw text until `area()` interprets it.
    area = { fields.text("rom"), fields.text("area_key"), fields.text("encounter"),
        fields.optionalInteger<std::int64_t>("species"), fields.optionalGet<std::string>("status") };
}

void from_json(const json& in, NuzlockeServerSnapshot::Dead& dead)
{
    const Fields fields(in);
    dead = { fields.integer<std::uint32_t>("personality"), fields.integer<std::uint32_t>("ot_id"),
        fields.integer<std::int64_t>("species"), fields.flag("pending_cleanup") };
}

void from_json(const json& in, NuzlockeServerSnapshot::Active& active)
{
    const Fields fields(in);
    // Filled by position: area, species and line are all 64-bit integers, so a swap would compile
    // and go unnoticed.
    active = { fields.text("encounter"), fields.text("rom"), fields.integer<std::int64_t>("area"),
        fields.integer<std::int64_t>("species"), fields.integer<std::int64_t>("line"),
        fields.optionalGet<std::string>("static_id"), fields.integer<std::uint32_t>("personality"),
        fields.integer<std::uint32_t>("ot_id"), fields.flag("shiny"), fields.flag("catchable") };
}

void from_json(const json& in, NuzlockeServerSnapshot& snapshot)
{
    const Fields fields(in);
    // The order must follow the declaration of the snapshot's fields, so a new field needs its
    // value at the same place here. An exception while reading leaves `snapshot` as it was.
    snapshot = { fields.integer<std::int64_t>("v"), fields.text("state"),
        fields.integer<std::int64_t>("rules_version"), fields.integer<std::int64_t>("seed_version"),
        fields.integer<std::int64_t>("sequence"), fields.integer<std::int64_t>("reconciled_sequence"),
        fields.integer<std::int64_t>("save_revision"), fields.flag("ended"), fields.flag("terminal"),
        fields.flag("pending_cleanup"), fields.get<std::vector<NuzlockeServerSnapshot::Area>>("areas"),
        fields.get<std::vector<NuzlockeServerSnapshot::Dead>>("dead"), integers(fields.at("caught_lines")),
        fields.optionalGet<NuzlockeServerSnapshot::Active>("active_encounter"),
        fields.optionalGet<NuzlockeCaptureIntent>("pending_capture"),
        fields.optionalGet<std::string>("session") };
}

} // namespace prylfeatures
