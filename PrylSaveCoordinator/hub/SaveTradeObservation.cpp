/*
 * Starts, retires and settles the watches that record a running game's completed saves. Retiring
 * an admission moves its watch to m_drainingSave, and a completed save that the admitted head does
 * not show to m_retiredCompletion. finishRetiredObservation clears both records once the cartridge
 * is at rest and any such save is found in the ordinary-save journal. Restoring a server save over
 * an admitted game goes through both steps in that order.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace prylsavecoordinator {

namespace {

using ObservationError = SaveReconciliationError;

bool watches(
    const prylruntime::GameSaveObservation& observation, const SaveReconciliationSelection& selection)
{
    return observation.generation() == selection.generation && observation.romID() == selection.romSHA1;
}

} // namespace

// Throws instead of returning, so that the whole chain of waiting callers gives up. In a
// preparation the exception ends in failPreparation, which sees the changed revision and returns
// false without a status.
void SaveTradeCoordinator::requireEpoch(std::uint64_t epoch) const
{
    if (m_revision != epoch)
        throw ObservationError(ObservationError::Case::retired);
}

// Either pointer may be null. The caller's own pointers stay set, so members must be reset
// separately.
void SaveTradeCoordinator::stopWatch(const std::shared_ptr<prylruntime::GameSaveObservation>& observation,
    const std::shared_ptr<prylruntime::RAMMutationPermit>& permit)
{
    if (observation)
        observation->cancel();
    if (permit)
        permit->revoke();
}

QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> SaveTradeCoordinator::observeOrdinaryAutosave(
    SaveReconciliationSelection selection)
{
    const auto self = shared_from_this();
    const auto otherCampaign = [&] { return m_newCampaign && m_newCampaign->first != selection; };
    if (!canStartOrdinaryAutosave(selection.token, selection.romSHA1)
        || (m_admission && m_admission->selection != selection) || otherCampaign())
        throw ObservationError(ObservationError::Case::retired);
    // A caller that asks for the game already being watched shares that watch; a second one would
    // cancel the first.
    if (m_saveObservation && m_saveObservation->isActive() && watches(*m_saveObservation, selection))
        co_return std::shared_ptr(m_saveObservation);
    // An admitted session without a matching active watch is not given a new one here, and
    // unsettled saves of a retired session block it as well.
    if (m_admission || m_drainingSave || m_retiredCompletion)
        throw ObservationError(ObservationError::Case::localRecoveryRequired);

    const std::uint64_t epoch = m_revision;
    auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
    stopWatch(m_saveObservation, m_savePermit);
    // Stored before the wait so that a teardown in the meantime can revoke it through the member.
    m_savePermit = permit;
    std::shared_ptr<prylruntime::GameSaveObservation> observation
        = co_await m_session->beginGameSaveObservation(selection.generation, selection.romSHA1, permit);
    if (m_revision != epoch || !canStartOrdinaryAutosave(selection.token, selection.romSHA1)
        || otherCampaign()) {
        stopWatch(observation, permit);
        throw ObservationError(ObservationError::Case::retired);
    }
    m_saveObservation = observation;
    co_return observation;
}

// Order matters: the completed save is read from the watch first, then the watch is handed on, and
// m_admission goes last because both records copy it. A retired completion already held is not
// replaced.
void SaveTradeCoordinator::retireAdmissionObservation()
{
    if (!m_retiredCompletion && m_admission && m_saveObservation) {
        const std::optional<prylruntime::CompletedGameSave> latest = m_saveObservation->latestCompletion();
        const SaveReconciliationSelection& admitted = m_admission->selection;
        // With the admitted head at counter 12, a latest save of generation 13 is kept for proof,
        // while one of generation 12 is already in the head and needs none.
        if (latest && latest->sessionGeneration == admitted.generation
            && latest->image.romSHA1 == admitted.romSHA1 && !latest->image.bytes.empty()
            && latest->image.generation != m_admission->head.counter)
            m_retiredCompletion = RetiredCompletion { *m_admission, *latest };
    }
    if (m_admission && m_saveObservation && m_savePermit) {
        // At most one watch drains: a second retired session's watch is stopped instead.
        if (!m_drainingSave)
            m_drainingSave = DrainingSaveObservation { *m_admission, m_saveObservation, m_savePermit };
        else
            stopWatch(m_saveObservation, m_savePermit);
    } else if (!m_replacementGameplay) {
        stopWatch(m_saveObservation, m_savePermit);
    }
    // A campaign replacement goes on proving its first save against the same watch.
    if (!m_replacementGameplay) {
        m_saveObservation.reset();
        m_savePermit.reset();
    }
    m_admission.reset();
}

// A throw before the end leaves both records in place, so a later call can try to settle them
// again.
QCoro::Task<> SaveTradeCoordinator::finishRetiredObservation(std::uint64_t epoch)
{
    if (!m_drainingSave && !m_retiredCompletion)
        co_return;
    const auto self = shared_from_this();
    const SaveReconciliationSelection settled
        = m_drainingSave ? m_drainingSave->admission.selection : m_retiredCompletion->admission.selection;
    // Asks about the retired game, not the one that may be selected now.
    const prylruntime::CartridgeSaveBoundary boundary
        = co_await m_session->cartridgeSaveBoundary(settled.generation, settled.romSHA1);
    requireEpoch(epoch);
    if (!boundary.isQuiescent() || m_session->pendingBatterySave() || m_session->pendingCompletedSave())
        throw ObservationError(ObservationError::Case::localRecoveryRequired);
    // A save may have completed while the watch was draining, after retireAdmissionObservation
    // looked, so the watch is read once more.
    if (!m_retiredCompletion && m_drainingSave) {
        const std::optional<prylruntime::CompletedGameSave> latest
            = m_drainingSave->observation->latestCompletion();
        if (latest && latest->image.generation != m_drainingSave->admission.head.counter)
            m_retiredCompletion = RetiredCompletion { m_drainingSave->admission, *latest };
    }
    if (m_retiredCompletion) {
        // Settled only when the journal holds the upload of exactly that save on the retired head.
        const RetiredCompletion retired = *m_retiredCompletion;
        // The journal owner is built from the retired session's account, since another account may
        // be current by now.
        const std::optional<OrdinarySaveSnapshot> journaled = co_await m_ordinarySaves->load(
            pryltradestorage::OrdinarySaveOwner::make(retired.admission.head.scope.accountID,
                retired.admission.account.origin, retired.admission.account.pathPrefix));
        requireEpoch(epoch);
        if (!journaled || journaled->intent.base() != retired.admission.head
            || journaled->intent.image() != retired.completion.image.bytes)
            throw ObservationError(ObservationError::Case::localRecoveryRequired);
    }
    requireEpoch(epoch);
    // The draining watch is stopped only after the proof; until then it can still report a later
    // save.
    if (m_drainingSave)
        stopWatch(m_drainingSave->observation, m_drainingSave->permit);
    m_drainingSave.reset();
    m_retiredCompletion.reset();
}

// Without an admission this returns at once and leaves the retired records and the displayed state
// alone. If settling throws, the admission is already gone, but the records remain.
QCoro::Task<> SaveTradeCoordinator::prepareForAuthoritativeRestore(std::uint64_t epoch)
{
    requireEpoch(epoch);
    if (!m_admission)
        co_return;
    const auto self = shared_from_this();
    retireAdmissionObservation();
    m_pausedGame.reset();
    co_await finishRetiredObservation(epoch);
    requireEpoch(epoch);
    m_services->setSaveSynchronization(
        prylservices::GameConnectionDisplayState::SaveSynchronization::required);
    m_services->setSaveSessionActive(false);
}

// Settles against the revision current at the call; an admission still held is not retired here.
QCoro::Task<> SaveTradeCoordinator::prepareToReplaceCartridge()
{
    co_await finishRetiredObservation(m_revision);
}

} // namespace prylsavecoordinator
