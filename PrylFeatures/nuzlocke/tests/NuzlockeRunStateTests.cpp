/*
 * Drives NuzlockeRunState through events and compares whole states, so that side effects are
 * caught as well as outcomes. The builders stack: a start gives a catchable encounter, an intent
 * makes it pending, a finalization records its line, and one more start of that line gives a
 * blocked encounter. Two tables use these states as starting points, one for events that must be
 * refused and one for events that must be applied. The remaining tests cover the use of Pokémon,
 * merged lines, rebuilding from a service snapshot and the stored JSON form.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeSnapshotJson.hpp"

#include <functional>

using namespace prylfeatures;
using namespace nuzlocketest;
using Case = NuzlockeError::Case;
using Event = NuzlockeEvent;

namespace {

// Differs from the encounterID that the builders use, so a second encounter can't be mistaken for
// the first one.
const std::string secondID = identifier('2');

// Builds a start without an authorization, which leaves it to the run's own rules whether the
// encounter is catchable.
Event start(const NuzlockeEncounter& met)
{
    return { Event::EncounterStart { met } };
}

// Applies the events in order, each at the sequence right after the one the state has reached. The
// state is taken by value, so one builder can go on from another's result without changing it. An
// event that the rules refuse throws out of here, so a wrongly built starting point fails the test
// that asked for it.
NuzlockeRunState played(std::initializer_list<Event> events, NuzlockeRunState state = {})
{
    for (const Event& event : events)
        state.apply(event, state.sequence + 1);
    return state;
}

// The encounter states of a run, each reached by the events a game would report.
NuzlockeRunState catchableOn(const std::string& rom)
{
    return played({ start(encounter(encounterID, area(1, rom))) });
}

// The intent has to be made from the very encounter that catchableOn started, with the same ID,
// area and cartridge, because an intent for a different Pokémon is refused.
NuzlockeRunState pendingOn(const std::string& rom)
{
    const NuzlockeEncounter met = encounter(encounterID, area(1, rom));
    return played({ Event { Event::CaptureIntent { intent(met) } } }, catchableOn(rom));
}

NuzlockeRunState caughtLineOne()
{
    return played({ Event { Event::CaptureFinalized { finalized(encounter()) } } }, pendingOn(fireRed));
}

// Line 1 is caught, so a new encounter of it is not catchable.
NuzlockeRunState blocked()
{
    return played({ start(encounter(secondID, area(2))) }, caughtLineOne());
}

// A wipe needs no encounter, so a single event on an empty run is enough, and the ended run stands
// at sequence 1.
NuzlockeRunState ended()
{
    return played({ Event { Event::Wipe { NuzlockeCause::whiteout } } });
}

// One row of the refusal table: the event is applied to a copy of the state and must fail with the
// expected case.
struct Refusal {
    const char* name;
    NuzlockeRunState state;
    Event event;
    Case expected;
    // Added to the state's sequence to get the one passed to apply. 1 is the valid next sequence;
    // 0 repeats the current one and 2 leaves a gap.
    std::int64_t sequenceStep = 1;
};

TEST(NuzlockeRunState, RefusesWhatTheRulesForbidAndChangesNothing)
{
    const NuzlockeEncounter met = encounter();
    NuzlockeCaptureIntent otherPokemon = intent(met);
    // Flipping one bit is enough to make the source differ while the intent still names the active
    // encounter, so the refusal comes from the Pokémon's data and not from its encounter ID.
    otherPokemon.source[0] ^= 1;
    NuzlockeCaptureFinalized otherCheckpoint = finalized(met);
    // Keeps the form of a digest, 64 hex digits, so that the row tests a mismatch with the pending
    // capture and not a malformed value.
    otherCheckpoint.checkpointSHA256 = std::string(64, 'd');
    const NuzlockeEncounter shortID = encounter(std::string(31, 'a'));
    // Species 292 is Shedinja, and the third member of the Pokémon's ID marks it. Here that mark
    // is false, so species and ID contradict each other.
    const Event death292 { Event::Death { { 1, 2, false }, 292, NuzlockeCause::battle } };

    // Where a row breaks two rules, the expected case fixes which check comes first. The ended run
    // stands at sequence 1, so step 2 passes 3 where 2 is next: that must report sequenceConflict,
    // and runEnded appears only once the sequence is right.
    const std::vector<Refusal> refusals {
        { "sequence 0", {}, start(met), Case::sequenceConflict, 0 },
        { "sequence 2", {}, start(met), Case::sequenceConflict, 2 },
        { "ended run at a wrong sequence", ended(), start(met), Case::sequenceConflict, 2 },
        { "ended run", ended(), start(met), Case::runEnded },
        { "second encounter", catchableOn(fireRed), start(encounter(secondID, area(2))),
            Case::encounterInProgress },
        { "encounter breaking its rules", {}, start(shortID), Case::invalidEvent },
        { "authorization not an identifier", {}, Event { Event::AuthorizedEncounterStart { met, "A" } },
            Case::invalidEvent },
        { "authorized while another is active", catchableOn(fireRed),
            Event { Event::AuthorizedEncounterStart { encounter(secondID), identifier('a') } },
            Case::encounterInProgress },
        { "permission while a capture is pending", pendingOn(fireRed),
            Event { Event::CapturePermission { encounterID, identifier('a') } }, Case::invalidEvent },
        { "permission for another encounter", catchableOn(fireRed),
            Event { Event::CapturePermission { secondID, identifier('a') } }, Case::encounterMissing },
        { "permission without encounter", {},
            Event { Event::CapturePermission { encounterID, identifier('a') } }, Case::encounterMissing },
        { "intent on a blocked encounter", blocked(),
            Event { Event::CaptureIntent { intent(encounter(secondID, area(2))) } }, Case::catchRefused },
        { "second intent", pendingOn(fireRed), Event { Event::CaptureIntent { intent(met) } },
            Case::encounterMissing },
        { "intent for another Pokémon", catchableOn(fireRed), Event { Event::CaptureIntent { otherPokemon } },
            Case::invalidEvent },
        { "finalized at another checkpoint", pendingOn(fireRed),
            Event { Event::CaptureFinalized { otherCheckpoint } }, Case::encounterMissing },
        { "finalized without intent", catchableOn(fireRed),
            Event { Event::CaptureFinalized { finalized(met) } }, Case::encounterMissing },
        { "end as caught", catchableOn(fireRed),
            Event { Event::EncounterEnd { encounterID, NuzlockeOutcome::caught } }, Case::invalidEvent },
        { "flee from a pending capture", pendingOn(fireRed),
            Event { Event::EncounterEnd { encounterID, NuzlockeOutcome::fled } }, Case::invalidEvent },
        { "interrupt a capture on FireRed", pendingOn(fireRed),
            Event { Event::EncounterEnd { encounterID, NuzlockeOutcome::interrupted } }, Case::invalidEvent },
        { "end without encounter", {}, Event { Event::EncounterEnd { encounterID, NuzlockeOutcome::fled } },
            Case::encounterMissing },
        { "wipe with a capture pending", pendingOn(fireRed), Event { Event::Wipe { NuzlockeCause::battle } },
            Case::invalidEvent },
        { "Shedinja without its flag", {}, death292, Case::invalidEvent },
        { "death of species 0", {}, Event { Event::Death { { 1, 2, false }, 0, NuzlockeCause::battle } },
            Case::invalidEvent },
        { "death of species 494", {}, Event { Event::Death { { 1, 2, false }, 494, NuzlockeCause::poison } },
            Case::invalidEvent },
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        NuzlockeRunState state = refusal.state;
        // The step is added to the sequence of the copy, so rows with longer histories need no
        // sequence numbers of their own.
        expectError(
            refusal.expected, [&] { state.apply(refusal.event, state.sequence + refusal.sequenceStep); });
        // Comparing the complete state, its sequence included, shows that a refused event left no
        // partial change behind, such as a reserved area.
        EXPECT_EQ(state, refusal.state);
    }
}

// One row of the table of accepted events. The check gets the state from before as well, so a row
// can require that something stayed the same without spelling out its value.
struct Allowed {
    const char* name;
    NuzlockeRunState state;
    Event event;
    std::function<void(const NuzlockeRunState& before, const NuzlockeRunState& after)> expect;
};

TEST(NuzlockeRunState, FollowsTheEventsTheRulesAllow)
{
    const NuzlockeEncounter met = encounter();
    const std::vector<Allowed> cases {
        { "new line in an unused area", {}, start(met),
            [&](const auto&, const auto& after) {
                EXPECT_TRUE(after.activeCatchable);
                // The area counts as used from the start of a catchable encounter, not from its
                // capture. The reservation remembers which area this encounter took, so that it
                // can be given back later.
                EXPECT_EQ(after.usedAreas, std::set { area(1) });
                EXPECT_EQ(after.activeReservation, area(1));
            } },
        { "caught line in an unused area", caughtLineOne(), start(encounter(secondID, area(2))),
            [](const auto& before, const auto& after) {
                EXPECT_FALSE(after.activeCatchable);
                // A blocked encounter costs nothing: area 2 stays free for a later one, and only
                // area 1 from the earlier capture remains used.
                EXPECT_EQ(after.usedAreas, before.usedAreas);
                EXPECT_FALSE(after.activeReservation);
            } },
        { "new line in a used area", caughtLineOne(), start(encounter(secondID, area(1), 2)),
            [](const auto& before, const auto& after) {
                EXPECT_FALSE(after.activeCatchable);
                EXPECT_EQ(after.usedAreas, before.usedAreas);
                EXPECT_FALSE(after.activeReservation);
            } },
        { "shiny of a caught line in a used area", caughtLineOne(),
            start(encounter(secondID, area(1), 1, true)),
            [](const auto& before, const auto& after) {
                // Being shiny overrides both obstacles at once, the caught line and the used area.
                // As no area is taken, there is no reservation to return either.
                EXPECT_TRUE(after.activeCatchable);
                EXPECT_EQ(after.usedAreas, before.usedAreas);
                EXPECT_FALSE(after.activeReservation);
            } },
        { "authorized encounter of a caught line", caughtLineOne(),
            Event { Event::AuthorizedEncounterStart { encounter(secondID, area(1)), identifier('a') } },
            [](const auto& before, const auto& after) {
                // The authorization lifts the block that the same encounter would meet with an
                // ordinary start, and area 1 is not added a second time.
                EXPECT_TRUE(after.activeCatchable);
                EXPECT_EQ(after.usedAreas, before.usedAreas);
            } },
        { "permission gives the reserved area back", catchableOn(fireRed),
            Event { Event::CapturePermission { encounterID, identifier('a') } },
            [](const auto&, const auto& after) {
                // The encounter had reserved area 1 when it started. With permission it no longer
                // needs the area, which becomes free for another encounter while this one stays
                // catchable.
                EXPECT_TRUE(after.usedAreas.empty());
                EXPECT_FALSE(after.activeReservation);
                EXPECT_TRUE(after.activeCatchable);
            } },
        { "permission makes a blocked encounter catchable", blocked(),
            Event { Event::CapturePermission { secondID, identifier('a') } },
            [](const auto& before, const auto& after) {
                EXPECT_TRUE(after.activeCatchable);
                // This encounter was blocked and reserved nothing, so there is nothing to give
                // back. Area 1 belongs to the earlier capture and must stay used.
                EXPECT_EQ(after.usedAreas, before.usedAreas);
            } },
        { "intent waits for its finalization", catchableOn(fireRed),
            Event { Event::CaptureIntent { intent(met) } },
            [&](const auto&, const auto& after) { EXPECT_EQ(after.pendingCapture, intent(met)); } },
        { "finalized capture records the line", pendingOn(fireRed),
            Event { Event::CaptureFinalized { finalized(met) } },
            [](const auto&, const auto& after) {
                EXPECT_EQ(after.caughtLines, std::set<std::int64_t> { 1 });
                EXPECT_EQ(after.usedAreas, std::set { area(1) });
                // The four members describe one encounter and have to be cleared together; a
                // leftover reservation or pending capture would refer to an encounter that is
                // gone.
                EXPECT_FALSE(
                    after.active || after.pendingCapture || after.activeReservation || after.activeCatchable);
            } },
        { "interrupted capture on a replacement cartridge", pendingOn(radicalRed),
            Event { Event::EncounterEnd { encounterID, NuzlockeOutcome::interrupted } },
            [](const auto&, const auto& after) {
                // The same event on FireRed is refused in the table above. On the replacement
                // cartridge it drops the pending capture, but the area stays used.
                EXPECT_FALSE(after.active || after.pendingCapture);
                EXPECT_EQ(after.usedAreas, std::set { area(1, radicalRed) });
            } },
        { "fled encounter keeps its area", catchableOn(fireRed),
            Event { Event::EncounterEnd { encounterID, NuzlockeOutcome::fled } },
            [](const auto&, const auto& after) {
                EXPECT_FALSE(after.active || after.activeReservation);
                // Ending the encounter clears the reservation but not the used area, so fleeing
                // can't win a second chance in area 1.
                EXPECT_EQ(after.usedAreas, std::set { area(1) });
            } },
        { "wipe ends the run", catchableOn(fireRed), Event { Event::Wipe { NuzlockeCause::battle } },
            [](const auto&, const auto& after) {
                EXPECT_TRUE(after.ended);
                EXPECT_FALSE(after.active);
                // This Pokémon never died; it is refused because the run is over.
                EXPECT_FALSE(after.mayUse({ 9, 9, false }));
            } },
        { "death after the run ended", ended(),
            Event { Event::Death { { 1, 2, true }, 292, NuzlockeCause::battle } },
            [](const auto&, const auto& after) {
                // The end of a run stops new encounters but not the record of deaths. The true
                // flag in the ID is what makes species 292 acceptable here.
                EXPECT_TRUE(after.dead.contains({ 1, 2, true }));
            } },
        { "second death of the same Pokémon",
            played({ Event { Event::Death { { 1, 2, false }, 25, NuzlockeCause::battle } } }),
            Event { Event::Death { { 1, 2, false }, 25, NuzlockeCause::poison } },
            [](const auto& before, const auto& after) { EXPECT_EQ(after.dead, before.dead); } },
    };
    for (const Allowed& allowed : cases) {
        SCOPED_TRACE(allowed.name);
        NuzlockeRunState state = allowed.state;
        // An ASSERT leaves the whole test at the first failure, since the row's check would
        // otherwise judge a state that the event never reached.
        ASSERT_NO_THROW(state.apply(allowed.event, state.sequence + 1));
        // An accepted event uses up its sequence even if it changes nothing else, as with the
        // second death of the same Pokémon.
        EXPECT_EQ(state.sequence, allowed.state.sequence + 1);
        allowed.expect(allowed.state, state);
    }
}

TEST(NuzlockeRunState, UseOfPokemonFollowsDeathsAndTheRunsEnd)
{
    const NuzlockeRunState alive
        = played({ Event { Event::Death { { 1, 2, false }, 25, NuzlockeCause::battle } } });
    EXPECT_FALSE(alive.mayUse({ 1, 2, false }));
    // The flag is part of the identity: Shedinja shares the first two values with the Pokémon it
    // came from, yet the death of one must not bar the other.
    EXPECT_TRUE(alive.mayUse({ 1, 2, true }));
    EXPECT_FALSE(ended().mayUse({ 1, 2, true }));
}

// Lines are accepted from 1 to 493, and a merge is all or nothing.
TEST(NuzlockeRunState, MergesOnlyNationalLines)
{
    NuzlockeRunState state = caughtLineOne();
    const NuzlockeRunState before = state;
    // 5 would be acceptable on its own. It stands beside the refused 0 so that the comparison
    // below would notice if it had been merged before the failure.
    expectError(Case::invalidEvent, [&] { state.mergeAcceptedCaughtLines({ 5, 0 }); });
    expectError(Case::invalidEvent, [&] { state.mergeAcceptedCaughtLines({ 494 }); });
    EXPECT_EQ(state, before);
    state.mergeAcceptedCaughtLines({});
    EXPECT_EQ(state, before);
    state.mergeAcceptedCaughtLines({ 1, 493 });
    EXPECT_EQ(state.caughtLines, (std::set<std::int64_t> { 1, 493 }));
    // A merge is not an event. If it moved the sequence, the next event would no longer fit the
    // service's count.
    EXPECT_EQ(state.sequence, before.sequence);
}

// Converts the JSON value directly, without going through bytes and parse.
NuzlockeServerSnapshot snapshotOf(const nlohmann::json& reply)
{
    return reply.get<NuzlockeServerSnapshot>();
}

TEST(NuzlockeRunState, IsRebuiltFromTheServiceSnapshot)
{
    const NuzlockeRunState state = NuzlockeRunState::fromServer(snapshotOf(snapshotJson()));
    const NuzlockeEncounter active = encounter(activeID, area(9), 16);
    EXPECT_EQ(state.sequence, 5);
    // The roaming encounter has area number 0 and is told apart by its static ID. Area 9 belongs
    // to the active encounter and counts as used while that is still under way.
    EXPECT_EQ(state.usedAreas, (std::set { area(7), NuzlockeArea { fireRed, 0, "roamer-1" }, area(9) }));
    EXPECT_EQ(state.caughtLines, std::set<std::int64_t> { 25 });
    EXPECT_EQ(state.dead, (std::set<NuzlockePokemonID> { { 1, 2, false } }));
    EXPECT_EQ(state.active, active);
    EXPECT_TRUE(state.activeCatchable);
    EXPECT_EQ(state.activeReservation, area(9));
    EXPECT_EQ(state.pendingCapture, intent(active));

    // The next event follows the service's sequence.
    NuzlockeRunState next = state;
    next.apply(Event { Event::CaptureFinalized { finalized(active) } }, 6);
    EXPECT_EQ(next.caughtLines, (std::set<std::int64_t> { 16, 25 }));

    nlohmann::json unreserved = snapshotJson();
    // Index 2 is the record of area 9, the active encounter's own area. Without it the encounter
    // survives, but there is no reservation that a later permission could give back.
    unreserved["areas"].erase(2);
    const NuzlockeRunState withoutRecord = NuzlockeRunState::fromServer(snapshotOf(unreserved));
    EXPECT_EQ(withoutRecord.active, active);
    EXPECT_FALSE(withoutRecord.activeReservation);

    nlohmann::json broken = snapshotJson();
    broken["caught_lines"] = { 0 };
    // The lambda covers both the conversion and the rebuild, so the refusal may come from either
    // step.
    expectError(Case::invalidEvent, [&] { NuzlockeRunState::fromServer(snapshotOf(broken)); });
}

TEST(NuzlockeRunState, StoredFormReadsBackAsWritten)
{
    // The four states cover an empty run, one with all the optional members set, one with a
    // blocked encounter and one that has ended.
    for (const NuzlockeRunState& state : { NuzlockeRunState {}, pendingOn(radicalRed), blocked(), ended() }) {
        const nlohmann::json stored = state;
        EXPECT_EQ(stored.get<NuzlockeRunState>(), state) << stored.dump();
    }
    const nlohmann::json idle = caughtLineOne();
    // Empty optional members are left out of the stored form instead of being written as null.
    EXPECT_FALSE(
        idle.contains("active") || idle.contains("pendingCapture") || idle.contains("activeReservation"));
    nlohmann::json withNulls = idle;
    // Reading is more lenient than writing: a null counts as an absent member and gives the same
    // state.
    withNulls["active"] = nullptr;
    EXPECT_EQ(withNulls.get<NuzlockeRunState>(), caughtLineOne());
    // Unlike the optional members, "ended" is required. A missing flag must fail to read, as
    // taking it for false would revive a run that is over.
    withNulls.erase("ended");
    EXPECT_THROW(withNulls.get<NuzlockeRunState>(), nlohmann::json::exception);
}

} // namespace
