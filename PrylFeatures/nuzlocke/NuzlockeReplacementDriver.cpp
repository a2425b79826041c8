/*
 * Drives one native event at a time through the track, which admits and translates it, and the
 * coordinator, which records the resulting rule. The decision is formed only after recording, from
 * the run state read afresh.
 */
#include "PrylFeatures/nuzlocke/NuzlockeReplacementDriver.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

namespace prylfeatures {
namespace {

// Runs inside the initialiser list, so a wrong cartridge is refused before the track is built.
NuzlockeSpeciesRules replacementSpecies(NuzlockeSpeciesRules species)
{
    requireNuzlocke(
        NuzlockeBinding::replacementRoms().contains(species.rom()), NuzlockeError::Case::invalidBinding);
    return species;
}

} // namespace

NuzlockeReplacementDriver::NuzlockeReplacementDriver(NuzlockeSessionCoordinator& coordinator,
    NuzlockeSpeciesRules species, std::uint64_t generation, std::string ownerToken)
    : m_coordinator(coordinator)
    , m_track(NuzlockeDriverTrack::Rules::replacement, replacementSpecies(std::move(species)), generation,
          std::move(ownerToken))
{
}

QCoro::Task<> NuzlockeReplacementDriver::prepareColdOwner(std::int64_t saveRevision)
{
    return m_track.prepareColdOwner(m_coordinator, saveRevision, false);
}

QCoro::Task<NuzlockeNativeDecision> NuzlockeReplacementDriver::process(
    prylcore::NuzlockeNativeEvent event, std::int64_t saveRevision, std::optional<std::string> authorization)
{
    // A repeated event returns here, before anything is recorded.
    if (std::optional<NuzlockeNativeDecision> repeated = m_track.admit(event, authorization))
        co_return *repeated;
    // Lives in the coroutine frame, so it spans both awaits and also ends when one throws.
    const NuzlockeDriverTrack::Busy busy(m_track);
    const NuzlockeBinding binding = m_coordinator.binding();
    // The state before the event; translation and the next sequence number both use it.
    const NuzlockeRunState state = m_coordinator.currentState();
    const std::optional<NuzlockeEvent> rule
        = m_track.translate(event, state, binding, nullptr, authorization);
    if (rule) {
        co_await m_coordinator.recordOrReplay(event.rom, saveRevision, *rule, nextRulesSequence(state));
        if (isAuthorizedStart(rule))
            co_await m_coordinator.flush();
    }
    co_return m_track.finish(event, rule, m_coordinator.currentState());
}

} // namespace prylfeatures
