/*
 * Turns the native events of one game session into rule events and decisions, one event at a time.
 * prepareColdOwner has to succeed first; after that admit checks an event, translate finds its
 * rule event from the run state and the tracked battle, and finish stores the new tracking
 * together with the event and its decision. admit and translate are const, so a refusal there
 * changes nothing. The stored last event lets admit answer an exact repeat without processing it
 * twice, and Busy marks the time in which new events are refused.
 */
#include "PrylFeatures/nuzlocke/NuzlockeDriverTrack.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"

#include <limits>
#include <variant>

namespace prylfeatures {
namespace {

using prylcore::NuzlockeNativeEvent;
using Kind = NuzlockeNativeEvent::Kind;

// The encounter id of a rule that starts an encounter, or none for any other rule.
std::optional<std::string> startedEncounter(const std::optional<NuzlockeEvent>& rule)
{
    if (!rule)
        return std::nullopt;
    if (const auto* start = std::get_if<NuzlockeEvent::EncounterStart>(&rule->value))
        return start->encounter.id;
    if (const auto* start = std::get_if<NuzlockeEvent::AuthorizedEncounterStart>(&rule->value))
        return start->encounter.id;
    return std::nullopt;
}

// Gives finish the save flag of its decision. The switch has no default, so a kind without a case
// of its own ends at false below.
bool savesAfter(Kind kind, NuzlockeDriverTrack::Rules rules)
{
    switch (kind) {
    case Kind::death:
    case Kind::wipe:
    case Kind::encounterEnd:
        return true;
    case Kind::captureDelivered:
        // A replacement cartridge saves the delivered catch with the battle's end.
        return rules == NuzlockeDriverTrack::Rules::native;
    case Kind::wildStart:
    case Kind::caught:
        return false;
    }
    return false;
}

} // namespace

// Keeps a reference to the track's flag, so the track must outlive this object. It sets the flag
// without looking at it; the caller tests m_busy first, as prepareColdOwner does.
NuzlockeDriverTrack::Busy::Busy(NuzlockeDriverTrack& track)
    : m_busy(track.m_busy)
{
    m_busy = true;
}

NuzlockeDriverTrack::Busy::~Busy()
{
    // Runs when an exception leaves the operation too, so a failure does not block the track for
    // good.
    m_busy = false;
}

NuzlockeDriverTrack::NuzlockeDriverTrack(
    Rules rules, NuzlockeSpeciesRules species, std::uint64_t generation, std::string ownerToken)
    : m_rules(rules)
    , m_species(std::move(species))
    , m_generation(generation)
    , m_ownerToken(std::move(ownerToken))
{
    requireNuzlocke(
        m_generation != 0 && NuzlockeBinding::identifier(m_ownerToken), NuzlockeError::Case::invalidBinding);
}

QCoro::Task<> NuzlockeDriverTrack::prepareColdOwner(
    NuzlockeSessionCoordinator& coordinator, std::int64_t saveRevision, bool refusePendingCapture)
{
    // A second call is refused too: once m_prepared is set or an event was finished, the cold
    // start is over.
    requireSession(!m_busy && !m_prepared && !m_lastEvent, NuzlockeSessionError::Case::operationInProgress);
    const Busy busy(*this);
    // Held by value, so the encounter read below stays the same while the record call is awaited.
    const NuzlockeRunState state = coordinator.currentState();
    if (refusePendingCapture)
        requireRecovery(!state.pendingCapture, NuzlockeRecoveryError::Case::unavailable);
    if (state.active) {
        co_await coordinator.record(state.active->area.rom, saveRevision,
            NuzlockeEvent { NuzlockeEvent::EncounterEnd { state.active->id, NuzlockeOutcome::interrupted } });
    }
    // Reached only when the open encounter was recorded as ended or there was none. A throw above
    // leaves the flag false, so admit keeps refusing and the call can be repeated.
    m_prepared = true;
}

std::optional<NuzlockeNativeDecision> NuzlockeDriverTrack::admit(
    const NuzlockeNativeEvent& event, const std::optional<std::string>& authorization) const
{
    event.validate();
    if (authorization)
        requireNuzlocke(NuzlockeBinding::identifier(*authorization) && event.kind == Kind::wildStart);
    requireSession(m_prepared && !m_busy, NuzlockeSessionError::Case::operationInProgress);
    // No native generation is stored before the first finished event, so that event may bring any;
    // finish stores it and later events must match.
    requireNuzlocke(event.generation == m_generation && event.rom == m_species.rom()
            && (!m_nativeGeneration || event.nativeGeneration == *m_nativeGeneration),
        NuzlockeError::Case::invalidBinding);
    // After event 4, an identical event 4 gets the stored decision and a different event 4 is a
    // conflict. Event 5 passes as new, and 6 is a conflict because it leaves a gap.
    if (m_lastEvent && m_lastEvent->sequence == event.sequence) {
        requireNuzlocke(event == *m_lastEvent && m_lastDecision, NuzlockeError::Case::sequenceConflict);
        return m_lastDecision;
    }
    requireNuzlocke(event.sequence == (m_lastEvent ? m_lastEvent->sequence + 1 : 1),
        NuzlockeError::Case::sequenceConflict);
    return std::nullopt;
}

std::optional<NuzlockeEvent> NuzlockeDriverTrack::translate(const NuzlockeNativeEvent& event,
    const NuzlockeRunState& state, const NuzlockeBinding& binding,
    const prylcore::NuzlockeNativeCheckpoint* checkpoint,
    const std::optional<std::string>& authorization) const
{
    return NuzlockeNativeTranslation { .rules = m_rules,
        .event = event,
        .state = state,
        .binding = binding,
        .ownerToken = m_ownerToken,
        .species = m_species,
        .battle = m_battle,
        .checkpoint = checkpoint,
        .authorization = authorization }
        .rule();
}

NuzlockeNativeDecision NuzlockeDriverTrack::finish(
    const NuzlockeNativeEvent& event, const std::optional<NuzlockeEvent>& rule, const NuzlockeRunState& after)
{
    // Changed as a copy, because the wild start check below can throw and m_battle must then stay
    // as it was.
    NuzlockeBattleTracking battle = m_battle;
    switch (event.kind) {
    case Kind::captureDelivered:
        // Set on delivery; the earlier caught event leaves the tracking alone.
        battle.caught = true;
        break;
    case Kind::encounterEnd:
        // lastWildSerial is not reset, so the serial of the latest wild battle is still known
        // after its encounter ended.
        battle.battleSerial.reset();
        battle.battleEncounter.reset();
        battle.caught = false;
        break;
    case Kind::wildStart: {
        std::optional<std::string> encounter = startedEncounter(rule);
        requireNuzlocke(encounter.has_value());
        battle.battleSerial = event.battleSerial;
        battle.lastWildSerial = event.battleSerial;
        battle.battleEncounter = std::move(encounter);
        battle.caught = false;
        break;
    }
    case Kind::caught:
    case Kind::death:
    case Kind::wipe:
        break;
    }
    // The catchable answer has a value only for a wild start; for other kinds it is empty, which
    // is not the same as false.
    const NuzlockeNativeDecision decision {
        event.kind == Kind::wildStart ? std::optional<bool>(after.activeCatchable) : std::nullopt,
        savesAfter(event.kind, m_rules),
        after.ended,
    };
    // No check follows, so the track moves on from here. The event and its decision are stored
    // together, since admit needs both to answer a repeat.
    m_battle = std::move(battle);
    m_nativeGeneration = event.nativeGeneration;
    m_lastEvent = event;
    m_lastDecision = decision;
    return decision;
}

bool isAuthorizedStart(const std::optional<NuzlockeEvent>& rule)
{
    return rule && std::holds_alternative<NuzlockeEvent::AuthorizedEncounterStart>(rule->value);
}

std::int64_t nextRulesSequence(const NuzlockeRunState& state)
{
    // Tested before the addition, because signed overflow is undefined. A state at sequence 7
    // gives 8; one at the maximum throws.
    requireNuzlocke(
        state.sequence < std::numeric_limits<std::int64_t>::max(), NuzlockeError::Case::sequenceConflict);
    return state.sequence + 1;
}

} // namespace prylfeatures
