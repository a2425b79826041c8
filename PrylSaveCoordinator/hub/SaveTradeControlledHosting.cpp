/*
 * Hosts a game under controlled trade gameplay, from installing it to clearing it away.
 * prepareControlled ends the ordinary save watch, installs the gameplay and stores its lease;
 * releaseControlledGameplay takes it down again through one task that concurrent callers share.
 * Battery saves made under control are acknowledged to the session only when they equal the
 * committed one, and retainControlledOrdinary can journal such a save as an ordinary upload. After
 * an await, m_revision or the installed gameplay pointer shows whether the hub has moved on.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"

namespace prylsavecoordinator {

namespace {

using HostingError = ControlledGameplayError;

} // namespace

pryltrade::TradeDeliveryIdentity SaveTradeCoordinator::hostedIdentity(
    const SaveReconciliationSelection& selection, std::string lineage)
{
    return pryltrade::TradeDeliveryIdentity(selection.romSHA1, std::move(lineage),
        SaveReconciliationSelection::bytesOf(selection.token), selection.generation);
}

// Throws busy while another gameplay, release or recovery holds the hub. The game must offer a
// trade session and still be the selected one before the ordinary watch is stopped, so those
// refusals leave the watch running.
QCoro::Task<ControlledTradeGameplay::Lease> SaveTradeCoordinator::prepareControlled(
    SaveReconciliationSelection selection, std::string lineage, std::uint32_t counter)
{
    const auto self = shared_from_this();
    // Evaluated twice: once on entry and again after the awaits, during which another call may
    // have installed its own gameplay.
    const auto occupied
        = [this] { return m_controlledGameplay || m_controlledReleaseTask || m_controlledRecoveryTask; };
    if (occupied())
        throw HostingError(HostingError::Case::busy);
    // Compared after the awaits; a changed value means the hub was moved on while this call was
    // suspended.
    const std::uint64_t epoch = m_revision;
    std::optional<prylfeatures::GameTradeSession> game
        = co_await m_ports.tradeSession(m_ports.romData(selection));
    if (!game || m_revision != epoch)
        throw HostingError(HostingError::Case::unsupportedGame);
    if (co_await m_ports.identity() != selection)
        throw HostingError(HostingError::Case::unsupportedGame);
    if (m_revision != epoch)
        throw HostingError(HostingError::Case::retired);
    if (occupied())
        throw HostingError(HostingError::Case::busy);
    // Controlled gameplay watches the game's saves itself.
    stopWatch(m_saveObservation, m_savePermit);
    m_saveObservation.reset();
    m_savePermit.reset();
    const std::shared_ptr<ControlledTradeGameplay> gameplay
        = ControlledTradeGameplay::create(std::move(*game), m_ports.gameplayPorts());
    // Stored before prepare is awaited, so that a release or recovery can find the gameplay even
    // if prepare fails. Until the lease is stored below, a release skips the gameplay's own
    // release and only frees the host.
    m_controlledGameplay = gameplay;
    m_controlledRetired = false;
    m_controlledExpectedCounter = counter;
    ControlledTradeGameplay::Lease lease
        = co_await gameplay->prepare(hostedIdentity(selection, std::move(lineage)), counter);
    if (m_revision != epoch)
        throw HostingError(HostingError::Case::retired);
    m_controlledLease = lease;
    co_return lease;
}

// Does nothing when the session has no pending battery save, so a repeated call is harmless.
// Otherwise generation, frame and image must all equal those of the commit, and the stored image
// must be the pending one; a newer pending save throws instead of being acknowledged by mistake.
QCoro::Task<> SaveTradeCoordinator::acknowledgeControlledBattery(ControlledBatteryCommit battery)
{
    const auto self = shared_from_this();
    const std::optional<prylruntime::CompletedBatterySave> pending = m_session->pendingBatterySave();
    if (!pending)
        co_return;
    if (pending->sessionGeneration != battery.completed.sessionGeneration
        || pending->frameSequence != battery.completed.frameSequence
        || pending->image != battery.completed.image || battery.stored.image != pending->image)
        throw HostingError(HostingError::Case::unprovenBattery);
    co_await m_session->acknowledgeBatterySave(pending->image.digest(), pending->sessionGeneration);
}

// Journals a save completed under control as an upload that follows the base. The proof's previous
// digest must be the base head's digest, so a save two steps past the base is refused: its
// previous digest belongs to the save in between.
QCoro::Task<> SaveTradeCoordinator::retainControlledOrdinary(
    prylruntime::CompletedGameSave proof, ControlledBatteryCommit battery, ReconciledSaveSession base)
{
    if (!proof.previousDigest || *proof.previousDigest != base.head.digest
        || proof.sessionGeneration != base.selection.generation
        || proof.image.bytes != battery.stored.image.bytes() || proof.image.romSHA1 != base.selection.romSHA1)
        throw HostingError(HostingError::Case::invalidSaveProof);
    // Built from the base's account and not from the current profile, so the entry belongs to the
    // account the save was made for.
    const pryltradestorage::OrdinarySaveOwner saveOwner = pryltradestorage::OrdinarySaveOwner::make(
        base.head.scope.accountID, base.account.origin, base.account.pathPrefix);
    const std::optional<OrdinarySaveSnapshot> current = co_await m_ordinarySaves->load(saveOwner);
    // The same base and bytes are already journaled, so a retry ends here and does not create a
    // second operation ID for one save.
    if (current && current->intent.base() == base.head && current->intent.image() == proof.image.bytes)
        co_return;
    const pryltrade::ServiceSaveProvenance provenance
        = pryltrade::ServiceSaveProvenance::make(base.selection.token, proof.sessionGeneration,
            proof.frameSequence, SaveReconciliationSelection::tokenOf(battery.commitID),
            battery.stored.image.digest(), proof.image.generation);
    // Passes the token of the entry just read, or none if there was no entry, which ties the write
    // to the state this method looked at.
    co_await m_ordinarySaves->prepare(
        pryltrade::ServiceSaveIntent(
            base.head, TradeRequestPorts::randomOperationID(), proof.image.bytes, provenance),
        saveOwner, current ? std::optional(current->token) : std::nullopt);
}

QCoro::Task<> SaveTradeCoordinator::releaseControlledGameplay()
{
    const auto self = shared_from_this();
    // A later caller waits for the release already under way and gets its outcome, exception
    // included. The local shared pointer keeps the task alive after the first caller resets the
    // field.
    if (m_controlledReleaseTask) {
        const std::shared_ptr<QCoro::Task<>> running = m_controlledReleaseTask;
        co_await *running;
        co_return;
    }
    if (m_controlledRecoveryTask)
        throw HostingError(HostingError::Case::busy);
    const auto release = std::make_shared<QCoro::Task<>>(performControlledRelease());
    m_controlledReleaseTask = release;
    // The failure is held back until the field is cleared. Otherwise a failed task would stay
    // there, and later callers would receive its old error instead of starting a new release.
    std::exception_ptr failure;
    try {
        co_await *release;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_controlledReleaseTask == release)
        m_controlledReleaseTask.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SaveTradeCoordinator::performControlledRelease()
{
    const auto self = shared_from_this();
    // Remembered to tell, after the awaits, whether the fields still describe the same gameplay;
    // if not, clearing them would wipe out a successor's state.
    const std::shared_ptr<ControlledTradeGameplay> installed = m_controlledGameplay;
    if (installed && installed->handoff() && installed->handoff()->committedBattery())
        co_await acknowledgeControlledBattery(*installed->handoff()->committedBattery());
    // Retired gameplay, or gameplay that never got a lease, is not released here; the host below
    // is released in either case.
    if (m_controlledGameplay && m_controlledLease && !m_controlledRetired)
        co_await m_controlledGameplay->release(m_controlledLease);
    co_await m_ports.releaseControlledHost();
    if (m_controlledGameplay != installed)
        throw HostingError(HostingError::Case::retired);
    clearControlledHosting();
}

// Resets the hosting fields together, since recovery reads the gameplay, trade and base as one
// state. The task fields are left to the methods that set them.
void SaveTradeCoordinator::clearControlledHosting()
{
    m_controlledGameplay.reset();
    m_controlledLease.reset();
    m_controlledTrade.reset();
    m_controlledBase.reset();
    m_controlledExpectedCounter.reset();
    m_controlledRetired = false;
}

} // namespace prylsavecoordinator
