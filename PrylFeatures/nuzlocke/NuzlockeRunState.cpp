/*
 * Applies the events of a nuzlocke run one at a time and can rebuild the same state from a service
 * snapshot. The public `apply` checks the sequence and whether the run has ended, then hands the
 * payload to the overload for its type. An encounter start sets `active`; permission, intent,
 * finalization and end events then act on that encounter, and `clearEncounter` closes it. Handlers
 * make their rule checks before their first change, so a refused event leaves no trace.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"

#include <algorithm>
#include <limits>
#include <span>

namespace prylfeatures {
namespace {

using Case = NuzlockeError::Case;

// The first byte is the lowest: 78 56 34 12 reads as 0x12345678. The span must hold at least four
// bytes.
std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

NuzlockeRunState NuzlockeRunState::fromServer(const NuzlockeServerSnapshot& server)
{
    // Validation comes first because the copying below relies on it: a pending capture, for
    // instance, then surely has its active encounter, so the early return cannot leave one
    // orphaned.
    server.validate();
    NuzlockeRunState state;
    state.sequence = server.sequence;
    state.ended = server.ended;
    state.pendingCapture = server.pendingCapture;
    for (const NuzlockeServerSnapshot::Area& record : server.areas)
        state.usedAreas.insert(record.area());
    state.caughtLines.insert(server.caughtLines.begin(), server.caughtLines.end());
    for (const NuzlockeServerSnapshot::Dead& record : server.dead)
        state.dead.insert(record.identity());
    if (!server.activeEncounter)
        return state;
    const NuzlockeServerSnapshot::Active& active = *server.activeEncounter;
    state.active = active.nuzlockeEncounter();
    state.activeCatchable = active.catchable;
    // The area record of the active encounter says that it reserved its area.
    const bool reserved = std::any_of(
        server.areas.begin(), server.areas.end(), [&](const NuzlockeServerSnapshot::Area& record) {
            return record.encounter == active.encounter && record.rom == active.rom;
        });
    // Without a matching record the reservation stays empty, and a later capture permission then
    // frees no area.
    if (reserved)
        state.activeReservation = state.active->area;
    return state;
}

void NuzlockeRunState::apply(const NuzlockeEvent& event, std::int64_t next)
{
    // The test against the maximum comes first so that `sequence + 1` cannot overflow. At sequence
    // 7 only 8 is accepted; a repeated 7 or a skip to 9 is a conflict.
    requireNuzlocke(
        sequence != std::numeric_limits<std::int64_t>::max() && next == sequence + 1, Case::sequenceConflict);
    // Deaths may still arrive after the run has ended; every other event is refused.
    requireNuzlocke(!ended || std::holds_alternative<NuzlockeEvent::Death>(event.value), Case::runEnded);
    std::visit([this](const auto& payload) { apply(payload); }, event.value);
    // Moves on only once the handler has returned, so a refused event does not use up its number.
    sequence = next;
}

void NuzlockeRunState::apply(const NuzlockeEvent::EncounterStart& start)
{
    const NuzlockeEncounter& encounter = start.encounter;
    encounter.validate();
    requireNuzlocke(!active, Case::encounterInProgress);
    // A shiny is always catchable and uses no area; otherwise only a new line in an unused area is.
    const bool catchable
        = encounter.shiny || (!caughtLines.contains(encounter.line) && !usedAreas.contains(encounter.area));
    active = encounter;
    activeCatchable = catchable;
    activeReservation.reset();
    if (catchable && !encounter.shiny) {
        usedAreas.insert(encounter.area);
        activeReservation = encounter.area;
    }
}

// Skips the line and area rules: the encounter is catchable even in a used area, and reserves
// none. Only the form of the authorization is checked here.
void NuzlockeRunState::apply(const NuzlockeEvent::AuthorizedEncounterStart& start)
{
    start.encounter.validate();
    requireNuzlocke(NuzlockeBinding::identifier(start.authorization));
    requireNuzlocke(!active, Case::encounterInProgress);
    active = start.encounter;
    activeCatchable = true;
    activeReservation.reset();
}

void NuzlockeRunState::apply(const NuzlockeEvent::CapturePermission& permission)
{
    requireNuzlocke(NuzlockeBinding::identifier(permission.authorization)
        && NuzlockeBinding::identifier(permission.encounter));
    requireNuzlocke(!pendingCapture);
    // The permission must name the encounter in progress, so one meant for an earlier encounter
    // cannot unlock this one.
    requireNuzlocke(active && active->id == permission.encounter, Case::encounterMissing);
    // The permission gives the reserved area back.
    if (activeReservation) {
        // Only an area this encounter itself reserved is released. If it was refused because an
        // earlier one had used the area, there is no reservation and the area stays used.
        usedAreas.erase(*activeReservation);
        activeReservation.reset();
    }
    activeCatchable = true;
}

void NuzlockeRunState::apply(const NuzlockeEvent::CaptureIntent& capture)
{
    const NuzlockeCaptureIntent& intent = capture.intent;
    intent.validate();
    requireNuzlocke(active && active->id == intent.encounter, Case::encounterMissing);
    requireNuzlocke(!pendingCapture, Case::encounterMissing);
    requireNuzlocke(activeCatchable, Case::catchRefused);
    // The first eight bytes of the source are the personality and then the trainer ID, both
    // little-endian; they must match the active Pokémon, so the source needs at least eight bytes.
    const std::span<const std::uint8_t> source(intent.source);
    requireNuzlocke(littleEndian32(source.first(4)) == active->pokemon.personality
        && littleEndian32(source.subspan(4, 4)) == active->pokemon.otID);
    pendingCapture = intent;
}

// Completes the capture begun by a `CaptureIntent`: encounter and checkpoint hash must both match
// what was stored then. Only here does an event add a caught line.
void NuzlockeRunState::apply(const NuzlockeEvent::CaptureFinalized& capture)
{
    const NuzlockeCaptureFinalized& finalized = capture.finalized;
    finalized.validate();
    requireNuzlocke(active && pendingCapture, Case::encounterMissing);
    requireNuzlocke(finalized.encounter == active->id && finalized.encounter == pendingCapture->encounter
            && finalized.checkpointSHA256 == pendingCapture->checkpointSHA256,
        Case::encounterMissing);
    // The line has to be read before `clearEncounter` empties `active`.
    caughtLines.insert(active->line);
    clearEncounter();
}

void NuzlockeRunState::apply(const NuzlockeEvent::EncounterEnd& end)
{
    if (pendingCapture)
        // Only a replacement cartridge may interrupt a capture it has not finished.
        requireNuzlocke(end.outcome == NuzlockeOutcome::interrupted && active
            && NuzlockeBinding::replacementRoms().contains(active->area.rom));
    else
        requireNuzlocke(end.outcome != NuzlockeOutcome::caught);
    // Checked on both paths, so an end event for another encounter changes nothing. An interrupted
    // capture is dropped with the encounter and its line is not added.
    requireNuzlocke(active && active->id == end.id, Case::encounterMissing);
    clearEncounter();
}

// Works with or without an active encounter and leaves it alone. The Shedinja flag has to agree
// with the species in both directions. A second death of the same Pokémon is accepted and leaves
// the set as it was.
void NuzlockeRunState::apply(const NuzlockeEvent::Death& death)
{
    requireNuzlocke(NuzlockeBinding::acceptsNational(death.species)
        && death.pokemon.shedinja == (death.species == NuzlockePokemonID::shedinjaNational));
    dead.insert(death.pokemon);
}

void NuzlockeRunState::apply(const NuzlockeEvent::Wipe&)
{
    // A pending capture must be finalized or interrupted first, because clearing the encounter
    // would silently discard it.
    requireNuzlocke(!pendingCapture);
    clearEncounter();
    ended = true;
}

void NuzlockeRunState::clearEncounter()
{
    active.reset();
    activeCatchable = false;
    activeReservation.reset();
    pendingCapture.reset();
}

void NuzlockeRunState::mergeAcceptedCaughtLines(const std::set<std::int64_t>& lines)
{
    // The whole set is checked before anything is inserted, so one bad line keeps out all of them.
    // The sequence does not move, as this is not an event.
    requireNuzlocke(std::all_of(lines.begin(), lines.end(), NuzlockeBinding::acceptsNational));
    caughtLines.insert(lines.begin(), lines.end());
}

bool NuzlockeRunState::mayUse(const NuzlockePokemonID& pokemon) const
{
    return !ended && !dead.contains(pokemon);
}

} // namespace prylfeatures
