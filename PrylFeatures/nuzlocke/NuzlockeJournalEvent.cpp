/*
 * Checks the outer fields of a rule event when it is made and turns the event into two separate
 * JSON forms, one for the service and one for the journal. For the service, `wireEvent` visits the
 * variant and overload resolution picks the matching `wire` function; `request` then wraps that
 * result with the session, sequence and save revision. The stored form goes through the event
 * type's own conversion instead, so a change to the `wire` names does not touch what the journal
 * has on disk.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJournalEvent.hpp"

#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"

namespace prylfeatures {
namespace {

using nlohmann::json;
using Event = NuzlockeEvent;

// Both kinds of encounter start are built from this object, so they share the kind
// "encounter_start". The area's ROM is not written here, because the request body carries it once.
json wire(const NuzlockeEncounter& encounter)
{
    json object { { "kind", "encounter_start" }, { "encounter", encounter.id },
        { "area", encounter.area.area }, { "personality", encounter.pokemon.personality },
        { "ot_id", encounter.pokemon.otID }, { "species", encounter.species }, { "line", encounter.line },
        { "shiny", encounter.shiny } };
    nuzlockejson::putIfPresent(object, "static_id", encounter.area.staticID);
    return object;
}

json wire(const Event::EncounterStart& start)
{
    return wire(start.encounter);
}

// The authorized start differs from the plain one on the wire only by this extra member.
json wire(const Event::AuthorizedEncounterStart& start)
{
    json object = wire(start.encounter);
    object["authorization"] = start.authorization;
    return object;
}

json wire(const Event::CapturePermission& permission)
{
    return { { "kind", "capture_permission" }, { "encounter", permission.encounter },
        { "authorization", permission.authorization } };
}

json wire(const Event::CaptureIntent& capture)
{
    const NuzlockeCaptureIntent& intent = capture.intent;
    return { { "kind", intent.kind }, { "encounter", intent.encounter },
        { "checkpoint_sha256", intent.checkpointSHA256 },
        { "source", prylcore::base64Encoded(intent.source) },
        { "native_trainer", prylcore::base64Encoded(intent.nativeTrainer) }, { "rng_state", intent.rngState },
        { "lc_flag", intent.liquidCrystalFlag } };
}

json wire(const Event::CaptureFinalized& capture)
{
    const NuzlockeCaptureFinalized& finalized = capture.finalized;
    return { { "kind", finalized.kind }, { "encounter", finalized.encounter },
        { "checkpoint_sha256", finalized.checkpointSHA256 },
        { "delivered", prylcore::base64Encoded(finalized.delivered) },
        { "destination", finalized.destination } };
}

json wire(const Event::EncounterEnd& end)
{
    return { { "kind", "encounter_end" }, { "encounter", end.id }, { "outcome", end.outcome } };
}

json wire(const Event::Death& death)
{
    return { { "kind", "death" }, { "personality", death.pokemon.personality },
        { "ot_id", death.pokemon.otID }, { "species", death.species }, { "cause", death.cause } };
}

json wire(const Event::Wipe& wipe)
{
    return { { "kind", "wipe" }, { "cause", wipe.cause } };
}

} // namespace

// Sequences count from 1, so 0 is refused, while save revision 0 is accepted. The arguments are
// moved only in the return, after every check that reads them.
NuzlockeJournalEvent NuzlockeJournalEvent::make(std::string operation, std::int64_t sequence, std::string rom,
    std::int64_t saveRevision, NuzlockeEvent event)
{
    requireNuzlocke(NuzlockeBinding::identifier(operation) && sequence >= 1 && saveRevision >= 0
        && NuzlockeBinding::roms().contains(rom));
    // The encounter carries a ROM of its own that the wire form drops, so a mismatch has to be
    // caught here: the service would see only the outer one.
    if (const auto* start = std::get_if<Event::EncounterStart>(&event.value))
        requireNuzlocke(start->encounter.area.rom == rom);
    if (const auto* start = std::get_if<Event::AuthorizedEncounterStart>(&event.value))
        requireNuzlocke(
            start->encounter.area.rom == rom && NuzlockeBinding::identifier(start->authorization));
    // A permission names its encounter by identifier alone, so there is no second ROM to compare.
    // The remaining kinds get no check of their own here.
    if (const auto* permission = std::get_if<Event::CapturePermission>(&event.value))
        requireNuzlocke(NuzlockeBinding::identifier(permission->encounter)
            && NuzlockeBinding::identifier(permission->authorization));
    return { std::move(operation), sequence, std::move(rom), saveRevision, std::move(event) };
}

// The generic lambda is instantiated for each alternative of the variant, so a new alternative
// without a matching `wire` overload does not compile.
nlohmann::json NuzlockeJournalEvent::wireEvent() const
{
    return std::visit([](const auto& payload) { return wire(payload); }, event.value);
}

// The body depends on nothing but the event and the binding, so sending the same pair again yields
// the same bytes.
std::vector<std::uint8_t> NuzlockeJournalEvent::request(const NuzlockeBinding& binding) const
{
    binding.validate();
    const json body { { "v", 1 }, { "action", "event" }, { "operation", operation },
        { "session", binding.session }, { "sequence", sequence }, { "rom", rom },
        { "save_revision", saveRevision }, { "event", wireEvent() } };
    const std::string text = nuzlockeJsonText(body);
    return { text.begin(), text.end() };
}

void to_json(json& out, const NuzlockeJournalEvent& event)
{
    out = { { "operation", event.operation }, { "sequence", event.sequence }, { "rom", event.rom },
        { "saveRevision", event.saveRevision }, { "event", event.event } };
}

// The values are assigned by position and must follow the order of the struct's members. The
// operation and the ROM are both strings, so swapping them would still compile.
void from_json(const json& in, NuzlockeJournalEvent& event)
{
    const nuzlockejson::Fields fields(in);
    event = { fields.text("operation"), fields.integer<std::int64_t>("sequence"), fields.text("rom"),
        fields.integer<std::int64_t>("saveRevision"), fields.get<NuzlockeEvent>("event") };
}

} // namespace prylfeatures
