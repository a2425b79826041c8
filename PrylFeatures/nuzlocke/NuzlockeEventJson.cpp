/*
 * Converts a rule event to and from a JSON object with a single member named after its case.
 * Writing looks the name up by the variant's index and lets the matching payload overload build
 * the inner object. Reading finds the one known name, turns its position back into a variant type
 * and lets the matching read overload fill it. The name table, the payload overloads and the read
 * overloads therefore have to change together when a case is added or moved.
 */
#include "PrylFeatures/nuzlocke/NuzlockeEvent.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"

#include <array>
#include <utility>

namespace prylfeatures {
namespace {

using nlohmann::json;
using nuzlockejson::Fields;
using Event = NuzlockeEvent;

// In the order of the cases of NuzlockeEvent::Case.
constexpr std::array<const char*, std::variant_size_v<Event::Case>> caseNames { "encounterStart",
    "authorizedEncounterStart", "capturePermission", "captureIntent", "captureFinalized", "encounterEnd",
    "death", "wipe" };

// The nested braces make an object, not an array: nlohmann reads a list of pairs that each start
// with a string as keys and values.
json payload(const Event::EncounterStart& start)
{
    return { { "_0", start.encounter } };
}

json payload(const Event::AuthorizedEncounterStart& start)
{
    return { { "_0", start.encounter }, { "authorization", start.authorization } };
}

json payload(const Event::CapturePermission& permission)
{
    return { { "encounter", permission.encounter }, { "authorization", permission.authorization } };
}

json payload(const Event::CaptureIntent& capture)
{
    return { { "_0", capture.intent } };
}

json payload(const Event::CaptureFinalized& capture)
{
    return { { "_0", capture.finalized } };
}

json payload(const Event::EncounterEnd& end)
{
    return { { "id", end.id }, { "outcome", end.outcome } };
}

json payload(const Event::Death& death)
{
    return { { "pokemon", death.pokemon }, { "species", death.species }, { "cause", death.cause } };
}

json payload(const Event::Wipe& wipe)
{
    return { { "cause", wipe.cause } };
}

// The read overloads mirror the payload overloads key by key. They fill aggregates by position, so
// the order of the values must follow the order of the struct's members.
void read(const Fields& fields, Event::EncounterStart& start)
{
    start = { fields.get<NuzlockeEncounter>("_0") };
}

void read(const Fields& fields, Event::AuthorizedEncounterStart& start)
{
    start = { fields.get<NuzlockeEncounter>("_0"), fields.text("authorization") };
}

void read(const Fields& fields, Event::CapturePermission& permission)
{
    permission = { fields.text("encounter"), fields.text("authorization") };
}

void read(const Fields& fields, Event::CaptureIntent& capture)
{
    capture = { fields.get<NuzlockeCaptureIntent>("_0") };
}

void read(const Fields& fields, Event::CaptureFinalized& capture)
{
    capture = { fields.get<NuzlockeCaptureFinalized>("_0") };
}

void read(const Fields& fields, Event::EncounterEnd& end)
{
    end = { fields.text("id"), fields.get<NuzlockeOutcome>("outcome") };
}

void read(const Fields& fields, Event::Death& death)
{
    death = { fields.get<NuzlockePokemonID>("pokemon"), fields.integer<std::int64_t>("species"),
        fields.get<NuzlockeCause>("cause") };
}

void read(const Fields& fields, Event::Wipe& wipe)
{
    wipe = { fields.get<NuzlockeCause>("cause") };
}

// The alternative is default constructed first and then filled, because its type is what selects
// the read overload.
template <std::size_t index> Event::Case readAlternative(const json& in)
{
    std::variant_alternative_t<index, Event::Case> value;
    read(Fields(in), value);
    return value;
}

// Turns an index known only at run time into a type by way of a table with one reader for each
// alternative. "death" is at position 6, so readers[6] runs readAlternative<6>, which builds a
// Death. The index must be below the number of cases, since the table access is unchecked.
template <std::size_t... index>
Event::Case readCase(std::size_t caseIndex, const json& object, std::index_sequence<index...>)
{
    using Reader = Event::Case (*)(const json&);
    static constexpr std::array<Reader, sizeof...(index)> readers { &readAlternative<index>... };
    return readers[caseIndex](object);
}

} // namespace

void to_json(json& out, const NuzlockeEvent& event)
{
    out = json::object();
    // A wipe is at index 7, so the result has the form {"wipe": {"cause": ...}}.
    out[caseNames[event.value.index()]]
        = std::visit([](const auto& value) { return payload(value); }, event.value);
}

void from_json(const json& in, NuzlockeEvent& event)
{
    std::optional<std::size_t> found;
    std::size_t count = 0;
    for (std::size_t index = 0; index < caseNames.size(); ++index) {
        if (in.contains(caseNames[index])) {
            found = index;
            ++count;
        }
    }
    // Input that is not an object contains no key, so its count is 0 and it ends here too. Past
    // this point found holds the only match.
    if (count != 1)
        throw json::type_error::create(302, "Invalid number of keys found, expected one.", &in);
    // The value is read completely before it is assigned, so a payload that fails to read leaves
    // the event unchanged.
    event.value = readCase(
        *found, in.at(caseNames[*found]), std::make_index_sequence<std::variant_size_v<Event::Case>>());
}

} // namespace prylfeatures
