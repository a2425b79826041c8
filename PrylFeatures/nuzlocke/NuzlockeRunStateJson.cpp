/*
 * Converts the run state to and from JSON, member by member, with sets written as arrays. Reading
 * gathers every member into a new value and assigns it last, so an exception leaves the target
 * unchanged.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"

namespace prylfeatures {
namespace {

using nlohmann::json;
using nuzlockejson::Fields;
using nuzlockejson::putIfPresent;

// Throws nlohmann's type error when the value is not an array. Repeated elements collapse into
// one.
template <typename Value> std::set<Value> setOf(const json& array)
{
    std::set<Value> values;
    for (const json& element : array.get_ref<const json::array_t&>())
        values.insert(element.get<Value>());
    return values;
}

// A plain nlohmann `get` would turn 25.9 into 25, so integers go through `getJsonInteger`. This
// specialization must stand before its first use.
template <> std::set<std::int64_t> setOf(const json& array)
{
    std::set<std::int64_t> values;
    for (const json& element : array.get_ref<const json::array_t&>())
        values.insert(platform::getJsonInteger<std::int64_t>(element));
    return values;
}

} // namespace

void to_json(json& out, const NuzlockeRunState& state)
{
    out = { { "sequence", state.sequence }, { "usedAreas", state.usedAreas },
        { "caughtLines", state.caughtLines }, { "dead", state.dead },
        { "activeCatchable", state.activeCatchable }, { "ended", state.ended } };
    // The optional members follow the assignment above, which replaces the whole of `out`.
    putIfPresent(out, "active", state.active);
    putIfPresent(out, "pendingCapture", state.pendingCapture);
    putIfPresent(out, "activeReservation", state.activeReservation);
}

void from_json(const json& in, NuzlockeRunState& state)
{
    const Fields fields(in);
    // Values are matched to fields by position, so their order must follow the declaration; two
    // swapped flags would still compile.
    state = { fields.integer<std::int64_t>("sequence"), setOf<NuzlockeArea>(fields.at("usedAreas")),
        setOf<std::int64_t>(fields.at("caughtLines")), setOf<NuzlockePokemonID>(fields.at("dead")),
        fields.optionalGet<NuzlockeEncounter>("active"),
        fields.optionalGet<NuzlockeCaptureIntent>("pendingCapture"), fields.flag("activeCatchable"),
        fields.optionalGet<NuzlockeArea>("activeReservation"), fields.flag("ended") };
}

} // namespace prylfeatures
