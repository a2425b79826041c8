/*
 * Converts the rules session's stored records to and from JSON, one to_json and from_json pair for
 * each type. The JSON library picks these overloads by argument type, so converting the metadata
 * also runs the replay and control pairs for its nested values. Phases travel as names, and both
 * directions share one table for them. Each reader builds a complete value before assigning it, so
 * a field that fails to read leaves the target as it was.
 */
#include "PrylFeatures/nuzlocke/NuzlockeSessionMetadata.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"

#include <array>
#include <utility>

namespace prylfeatures {
namespace {

using nlohmann::json;
using nuzlockejson::Fields;
using nuzlockejson::putIfPresent;
using Phase = NuzlockeSessionPhase;

// Needs a row for each enumerator. The size is fixed at 4, so a fifth phase needs a larger size
// too; without a row, nameOf would store it as "closed" and reading would lose the phase.
constexpr std::array<std::pair<Phase, const char*>, 4> phaseNames { { { Phase::closed, "closed" },
    { Phase::opening, "opening" }, { Phase::open, "open" }, { Phase::closing, "closing" } } };

const char* nameOf(Phase phase)
{
    for (const auto& [known, name] : phaseNames)
        if (known == phase)
            return name;
    return "closed";
}

Phase phaseNamed(const json& value)
{
    // A value that is not a string throws the library's type_error here, before any name is
    // compared.
    const auto& name = value.get_ref<const std::string&>();
    for (const auto& [phase, known] : phaseNames)
        if (name == known)
            return phase;
    throw json::type_error::create(302, "unknown rules session phase \"" + name + "\"", &value);
}

} // namespace

void to_json(json& out, const NuzlockeSessionControl& control)
{
    out = { { "v", control.v }, { "action", control.action }, { "operation", control.operation },
        { "expected_sequence", control.expectedSequence }, { "save_revision", control.saveRevision } };
    putIfPresent(out, "session", control.session);
    putIfPresent(out, "resume_session", control.resumeSession);
}

void from_json(const json& in, NuzlockeSessionControl& control)
{
    const Fields fields(in);
    // The values are positional and must follow the order in which the struct declares its fields.
    // Neighbours of one type, such as expected_sequence and save_revision, would swap without a
    // compile error.
    control = { fields.integer<std::int64_t>("v"), fields.text("action"), fields.text("operation"),
        fields.integer<std::int64_t>("expected_sequence"), fields.integer<std::int64_t>("save_revision"),
        fields.optionalGet<std::string>("session"), fields.optionalGet<std::string>("resume_session") };
}

void to_json(json& out, const NuzlockeColdEncounterReplay& replay)
{
    out = { { "rom", replay.rom }, { "session", replay.session }, { "saveRevision", replay.saveRevision },
        { "fromSequence", replay.fromSequence }, { "throughSequence", replay.throughSequence } };
}

void from_json(const json& in, NuzlockeColdEncounterReplay& replay)
{
    const Fields fields(in);
    replay = { fields.text("rom"), fields.text("session"), fields.integer<std::int64_t>("saveRevision"),
        fields.integer<std::int64_t>("fromSequence"), fields.integer<std::int64_t>("throughSequence") };
}

void to_json(json& out, const NuzlockeSessionMetadata& metadata)
{
    out = { { "schema", metadata.schema }, { "profile", metadata.profile },
        { "phase", nameOf(metadata.phase) }, { "journalExpected", metadata.journalExpected } };
    putIfPresent(out, "coldEncounterReplay", metadata.coldEncounterReplay);
    putIfPresent(out, "binding", metadata.binding);
    putIfPresent(out, "control", metadata.control);
    putIfPresent(out, "closingState", metadata.closingState);
}

void from_json(const json& in, NuzlockeSessionMetadata& metadata)
{
    const Fields fields(in);
    // journalExpected is read last because the struct declares it last, although to_json writes it
    // beside the required keys.
    metadata = { fields.integer<std::int64_t>("schema"), fields.text("profile"),
        phaseNamed(fields.at("phase")),
        fields.optionalGet<NuzlockeColdEncounterReplay>("coldEncounterReplay"),
        fields.optionalGet<NuzlockeBinding>("binding"), fields.optionalGet<NuzlockeSessionControl>("control"),
        fields.optionalGet<NuzlockeRunState>("closingState"), fields.flag("journalExpected") };
}

} // namespace prylfeatures
