/*
 * Applies rule requests to a player's run and describes the result as JSON. Device requests enter
 * through answer(), accepted saves through acceptSave(); both end in apply(), which hands events
 * to applyEvent(). Each applied request is stored beside the standing it led to, so that
 * replayed() can send the list through the same apply() in order and arrive at the same standing.
 * That holds only while apply() depends on nothing but the standing, the player and the request.
 */
#include "tests/service/FakeNuzlockeRuns.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeEvent.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "tests/service/FakeDevices.hpp"

namespace fakeservice {
namespace {

using Json = nlohmann::json;
using prylfeatures::NuzlockeEvent;
using prylfeatures::nuzlockejson::Fields;

// The Pokémon's ID is made from personality, OT ID and species together, as for a death event, so
// that the same three numbers name the same Pokémon in both.
prylfeatures::NuzlockeEncounter encounterOf(const Fields& fields, const std::string& rom)
{
    const std::int64_t species = fields.integer<std::int64_t>("species");
    return { fields.text("encounter"),
        { rom, fields.integer<std::int64_t>("area"), fields.optionalGet<std::string>("static_id") },
        prylfeatures::NuzlockePokemonID::ofSpecies(
            fields.integer<std::uint32_t>("personality"), fields.integer<std::uint32_t>("ot_id"), species),
        species, fields.integer<std::int64_t>("line"), fields.flag("shiny") };
}

// The rule event of a request's "event" member, which leaves out what the body says: the ROM and the
// Shedinja flag.
NuzlockeEvent eventOf(const Json& wire, const std::string& rom)
{
    const Fields fields(wire);
    const std::string kind = fields.text("kind");
    if (kind == "encounter_start") {
        // The mere presence of an authorization picks the other event type, so a plain start must
        // leave the member out.
        if (fields.optional("authorization"))
            return { NuzlockeEvent::AuthorizedEncounterStart {
                encounterOf(fields, rom), fields.text("authorization") } };
        return { NuzlockeEvent::EncounterStart { encounterOf(fields, rom) } };
    }
    if (kind == "capture_permission")
        return { NuzlockeEvent::CapturePermission {
            fields.text("encounter"), fields.text("authorization") } };
    if (kind == "capture_intent")
        return { NuzlockeEvent::CaptureIntent { wire.get<prylfeatures::NuzlockeCaptureIntent>() } };
    if (kind == "capture_finalized")
        return { NuzlockeEvent::CaptureFinalized { wire.get<prylfeatures::NuzlockeCaptureFinalized>() } };
    if (kind == "encounter_end")
        return { NuzlockeEvent::EncounterEnd {
            fields.text("encounter"), fields.get<prylfeatures::NuzlockeOutcome>("outcome") } };
    if (kind == "death") {
        const std::int64_t species = fields.integer<std::int64_t>("species");
        return { NuzlockeEvent::Death {
            prylfeatures::NuzlockePokemonID::ofSpecies(fields.integer<std::uint32_t>("personality"),
                fields.integer<std::uint32_t>("ot_id"), species),
            species, fields.get<prylfeatures::NuzlockeCause>("cause") } };
    }
    if (kind == "wipe")
        return { NuzlockeEvent::Wipe { fields.get<prylfeatures::NuzlockeCause>("cause") } };
    refuseDevice(400, "bad_request");
}

// A static ID takes the place of the area number: area 12 gives "area:12", but with the static ID
// "x" it gives "static:x".
std::string areaKey(const prylfeatures::NuzlockeArea& area)
{
    return area.staticID ? "static:" + *area.staticID : "area:" + std::to_string(area.area);
}

} // namespace

Json FakeNuzlockeRuns::answer(const std::string& player, const Json& body)
{
    // This lookup creates nothing: a "state" request for a player without a run is answered from
    // an empty standing and leaves no run behind.
    const Standing* held = standingOf(player);
    // A request is applied to a copy of the run's standing, kept only once the whole of it applied.
    Standing run = held ? *held : Standing {};
    std::optional<std::string> operation;
    try {
        const Fields fields(body);
        const std::string action = fields.text("action");
        if (action != "state") {
            // apply() also takes "accepted_save", which is acceptSave()'s own and not for a device
            // to send, so actions are checked before anything reaches it.
            if (action != "open_session" && action != "close_session" && action != "event")
                refuseDevice(400, "bad_request");
            operation = fields.text("operation");
            if (!run.operations.contains(*operation)) {
                apply(run, player, body);
                // Reached only when apply() did not throw, so a refused first request creates no
                // run. The standing and the request must be stored together, or a replay would
                // give another standing.
                FakeNuzlockeRun& kept = runs_[player];
                kept.standing = run;
                kept.requests.push_back(body);
            }
        }
    } catch (const prylfeatures::NuzlockeError&) {
        refuseDevice(409, "nuzlocke_refused");
    } catch (const Json::exception&) {
        refuseDevice(400, "bad_request");
    }
    Json reply = snapshot(run);
    reply["profile"] = player;
    if (operation)
        reply["operation"] = *operation;
    return reply;
}

const FakeNuzlockeRuns::Standing* FakeNuzlockeRuns::standingOf(const std::string& player) const
{
    // runs_ is a reference, so even this const method would get a mutable view of it; as_const
    // picks the reading one.
    const auto found = std::as_const(runs_).find(player);
    return found == runs_.end() ? nullptr : &found->second.standing;
}

std::optional<std::int64_t> FakeNuzlockeRuns::deaths(const std::string& player) const
{
    const Standing* run = standingOf(player);
    if (!run)
        return std::nullopt;
    return static_cast<std::int64_t>(run->rules.dead.size());
}

std::optional<std::string> FakeNuzlockeRuns::endReason(const std::string& player) const
{
    const Standing* run = standingOf(player);
    if (!run || !run->wipe)
        return std::nullopt;
    // Every cause other than poison is reported as a defeat.
    return *run->wipe == prylfeatures::NuzlockeCause::poison ? "party_fainted_from_poison" : "party_defeated";
}

std::optional<nlohmann::json> FakeNuzlockeRuns::runState(const std::string& player) const
{
    const Standing* run = standingOf(player);
    if (!run)
        return std::nullopt;
    return snapshot(*run);
}

std::optional<bool> FakeNuzlockeRuns::endedRunPending(const std::string& player) const
{
    const Standing* run = standingOf(player);
    if (!run || !run->rules.ended)
        return std::nullopt;
    // Both conditions must clear: a run whose end is saved but whose session is still open gives
    // true, and false once that session closes.
    return !run->endSaved || !run->session.empty();
}

std::size_t FakeNuzlockeRuns::applied(const std::string& player) const
{
    const Standing* run = standingOf(player);
    return run ? run->events : 0;
}

void FakeNuzlockeRuns::acceptSave(
    const std::string& player, std::int64_t revision, const std::set<std::int64_t>& caughtLines)
{
    // Written in the form of a request so that it can be stored in the run's list and replayed at
    // its place among the events.
    const Json accepted { { "action", "accepted_save" }, { "save_revision", revision },
        { "caught_lines", caughtLines } };
    // Creates the run when the player has none, unlike savedAt().
    FakeNuzlockeRun& run = runs_[player];
    apply(run.standing, player, accepted);
    run.requests.push_back(accepted);
}

void FakeNuzlockeRuns::savedAt(
    const std::string& player, std::int64_t revision, const std::set<std::int64_t>& caughtLines)
{
    if (runs_.contains(player))
        acceptSave(player, revision, caughtLines);
}

// Changes the standing in place and may throw part way, so a caller that must keep the old
// standing on a refusal passes a copy, as answer() does.
void FakeNuzlockeRuns::apply(Standing& run, const std::string& player, const Json& body)
{
    using prylfeatures::requireNuzlocke;
    constexpr auto refused = prylfeatures::NuzlockeError::Case::sequenceConflict;
    const Fields fields(body);
    const std::string action = fields.text("action");
    if (action == "accepted_save") {
        run.saveRevision = fields.integer<std::int64_t>("save_revision");
        // Once set it stays set. Wipe, then save gives true; save, then wipe gives false until the
        // next save is accepted.
        run.endSaved = run.endSaved || run.rules.ended;
        run.rules.mergeAcceptedCaughtLines(fields.get<std::set<std::int64_t>>("caught_lines"));
        // A save carries no operation ID, so it must not reach the insert at the end.
        return;
    }
    if (action == "event")
        applyEvent(run, player, body);
    else {
        // The sender must know the present standing: with the run at sequence 4 and save revision
        // 7, a request expecting 3 and 7 is refused.
        requireNuzlocke(fields.integer<std::int64_t>("expected_sequence") == run.rules.sequence
                && fields.integer<std::int64_t>("save_revision") == run.saveRevision,
            refused);
        if (action == "open_session") {
            const auto resumed = fields.optionalGet<std::string>("resume_session");
            // Without a resume the request opens a new session even when one is open, and events
            // naming the old one are then refused by applyEvent().
            requireNuzlocke(!resumed || (!run.session.empty() && *resumed == run.session), refused);
            // A new session is named after the request that opened it, so that a restore names it alike.
            run.session = resumed ? *resumed
                                  : platform::sha256Hex("session " + fields.text("operation")).substr(0, 32);
        } else {
            requireNuzlocke(
                !run.session.empty() && fields.text("session") == run.session && !run.rules.active, refused);
            run.session.clear();
        }
    }
    // answer() looks here to tell a repeated request from a new one, and a replay fills the set
    // again.
    run.operations.insert(fields.text("operation"));
}

void FakeNuzlockeRuns::applyEvent(Standing& run, const std::string& player, const Json& body)
{
    const Fields fields(body);
    const std::string session = fields.text("session");
    const std::int64_t sequence = fields.integer<std::int64_t>("sequence");
    // The character is the run's profile; the binding's version does not enter its operations.
    const auto binding = prylfeatures::NuzlockeBinding::make(player, session, 1);
    // The operation ID follows from player, session and sequence, so an event whose ID was made
    // for another number is refused before its rule event is read.
    prylfeatures::requireNuzlocke(
        run.session == session && binding.operation(sequence) == fields.text("operation"),
        prylfeatures::NuzlockeError::Case::sequenceConflict);
    const std::string rom = fields.text("rom");
    const NuzlockeEvent event = eventOf(fields.at("event"), rom);
    // This comes before the bookkeeping below because it throws when the rules refuse the event,
    // and because the bookkeeping reads the rules as they stand after it.
    run.rules.apply(event, sequence);

    run.saveRevision = fields.integer<std::int64_t>("save_revision");
    ++run.events;
    // The first entry for an area wins, so later events of the same encounter do not reset it. A
    // reservation must come with an active encounter, which is read here unchecked.
    if (run.rules.activeReservation)
        run.areaUses.try_emplace(*run.rules.activeReservation,
            Standing::AreaUse { run.rules.active->id, run.rules.active->species, "active" });
    // A caught encounter ends as it is delivered.
    const auto* end = std::get_if<NuzlockeEvent::EncounterEnd>(&event.value);
    const auto* caught = std::get_if<NuzlockeEvent::CaptureFinalized>(&event.value);
    if (end || caught) {
        const std::string& encounter = end ? end->id : caught->finalized.encounter;
        const auto outcome = end ? end->outcome : prylfeatures::NuzlockeOutcome::caught;
        // The search goes by encounter ID and does not need the encounter to be active still; one
        // that used no area matches nothing.
        for (auto& [area, use] : run.areaUses)
            if (use.encounter == encounter)
                use.status = prylfeatures::rawValue(outcome);
    }
    // snapshot() looks up the species of each dead Pokémon here, so a death the rules hold needs
    // an entry. A Pokémon already recorded keeps its first one.
    if (const auto* death = std::get_if<NuzlockeEvent::Death>(&event.value))
        run.deadSpecies.try_emplace(death->pokemon, death->species);
    if (const auto* wipe = std::get_if<NuzlockeEvent::Wipe>(&event.value))
        run.wipe = wipe->cause;
}

// Joins what the rules hold with what applyEvent() noted beside them, so the two must agree on
// areas and deaths.
Json FakeNuzlockeRuns::snapshot(const Standing& run)
{
    const prylfeatures::NuzlockeRunState& rules = run.rules;
    Json areas = Json::array();
    for (const prylfeatures::NuzlockeArea& area : rules.usedAreas) {
        // at() throws when a used area has no entry, so applyEvent() must note an area while its
        // reservation is still active.
        const auto& use = run.areaUses.at(area);
        areas.push_back({ { "rom", area.rom }, { "area_key", areaKey(area) }, { "encounter", use.encounter },
            { "species", use.species }, { "status", use.status } });
    }
    Json dead = Json::array();
    for (const prylfeatures::NuzlockePokemonID& pokemon : rules.dead)
        dead.push_back({ { "personality", pokemon.personality }, { "ot_id", pokemon.otID },
            { "species", run.deadSpecies.at(pokemon) }, { "pending_cleanup", false } });
    // "ended" follows the rules at once, "terminal" only when a save holds that end: after a wipe
    // they are true and false, and after the next accepted save both are true.
    Json reply { { "v", 1 }, { "state", "nuzlocke_state" }, { "rules_version", 1 }, { "seed_version", 1 },
        { "sequence", rules.sequence }, { "reconciled_sequence", rules.sequence },
        { "save_revision", run.saveRevision }, { "ended", rules.ended },
        { "terminal", rules.ended && run.endSaved }, { "pending_cleanup", false }, { "areas", areas },
        { "dead", dead }, { "caught_lines", rules.caughtLines } };
    // A member that does not apply is left out of the reply, not sent as null or empty.
    if (!run.session.empty())
        reply["session"] = run.session;
    if (const auto& active = rules.active) {
        reply["active_encounter"] = { { "encounter", active->id }, { "rom", active->area.rom },
            { "area", active->area.area }, { "species", active->species }, { "line", active->line },
            { "personality", active->pokemon.personality }, { "ot_id", active->pokemon.otID },
            { "shiny", active->shiny }, { "catchable", rules.activeCatchable } };
        if (active->area.staticID)
            reply["active_encounter"]["static_id"] = *active->area.staticID;
    }
    if (rules.pendingCapture)
        reply["pending_capture"] = *rules.pendingCapture;
    return reply;
}

std::vector<Json> FakeNuzlockeRuns::requests(const std::string& player) const
{
    const auto found = std::as_const(runs_).find(player);
    return found == runs_.end() ? std::vector<Json> {} : found->second.requests;
}

// Starts from an empty standing, so the list must be complete and in order: an event without the
// request that opened its session would be refused. No error is caught here, so one bad request
// fails the whole replay.
FakeNuzlockeRun FakeNuzlockeRuns::replayed(const std::string& player, std::vector<Json> requests)
{
    FakeNuzlockeRun run;
    for (const Json& body : requests)
        apply(run.standing, player, body);
    run.requests = std::move(requests);
    return run;
}

void FakeNuzlockeRuns::adopt(const Json& earlier)
{
    // A run already held for a player named here is replaced; the runs of other players stay.
    for (const auto& [player, requests] : earlier.items())
        runs_[player] = replayed(player, requests.get<std::vector<Json>>());
}

} // namespace fakeservice
