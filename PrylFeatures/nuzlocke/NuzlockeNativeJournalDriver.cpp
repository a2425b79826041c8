#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"

namespace prylfeatures {

NuzlockeNativeJournalDriver::Busy::Busy(bool& busy)
    : m_busy(busy)
{
    m_busy = true;
}

NuzlockeNativeJournalDriver::Busy::~Busy()
{
    m_busy = false;
}

NuzlockeNativeJournalDriver::NuzlockeNativeJournalDriver(NuzlockeSessionCoordinator& coordinator,
    NuzlockeSpeciesRules species, std::uint64_t generation, std::string ownerToken,
    NuzlockeRecoveryStore* recovery)
    : m_coordinator(coordinator)
    , m_recovery(recovery)
    , m_species(std::move(species))
    , m_generation(generation)
    , m_ownerToken(std::move(ownerToken))
{
    requireNuzlocke(
        m_generation != 0 && NuzlockeBinding::identifier(m_ownerToken), NuzlockeError::Case::invalidBinding);
}

QCoro::Task<> NuzlockeNativeJournalDriver::prepareColdOwner(std::int64_t saveRevision)
{
    requireSession(!m_busy && !m_prepared, NuzlockeSessionError::Case::operationInProgress);
    const Busy busy(m_busy);
    const NuzlockeRunState state = m_coordinator.currentState();
    requireRecovery(!state.pendingCapture, NuzlockeRecoveryError::Case::unavailable);
    if (state.active) {
        co_await m_coordinator.record(state.active->area.rom, saveRevision,
            NuzlockeEvent { NuzlockeEvent::EncounterEnd { state.active->id, NuzlockeOutcome::interrupted } });
    }
    m_prepared = true;
}

} // namespace prylfeatures
