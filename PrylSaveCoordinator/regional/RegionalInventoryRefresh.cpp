/*
 * Drives one refresh as a single coroutine that can be interrupted at its awaits. Between steps a
 * shared check compares the epoch, the reservation and the session with what the run works on,
 * because retire() or a change of session may have happened while it was suspended. The save
 * passes from the emulator to the device, the journal, the service and the hub in that order, and
 * it is acknowledged to the emulator only after the hub has moved. Exceptions are held until the
 * permit, the cancellation and the busy flag are cleared, and then rethrown.
 */
#include "PrylSaveCoordinator/regional/RegionalInventoryRefresh.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylRegionalPolicy/RegionalGeography.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylSaveCoordinator/AwaitedOutcome.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/regional/RegionalRestrictionBinding.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <QCoro/QCoroTimer>

#include <exception>

namespace prylsavecoordinator {

namespace {

using Clock = std::chrono::steady_clock;

void requireCurrent(bool condition)
{
    if (!condition)
        throw SaveReconciliationError(SaveReconciliationError::Case::retired);
}

void requireMatchingReply(bool condition)
{
    if (!condition)
        throw SaveReconciliationError(SaveReconciliationError::Case::invalidReply);
}

// The in-game save the recovery drove and the battery save it wrote are the same new save of the head.
bool provesSave(const std::optional<prylruntime::CompletedGameSave>& game,
    const prylruntime::CompletedBatterySave& battery, const prylruntime::GameSaveObservation& completion,
    const ReconciledSaveSession& admitted, std::uint64_t firstFrame)
{
    // The empty case is tested first, so the later terms may dereference game. The save must have
    // completed after the recovery's first frame, and the battery write no earlier than the save.
    // The generation must be the head's counter plus one in 32 bits: 41 calls for 42, and
    // 0xFFFFFFFF for 0.
    return game && game->sessionGeneration == completion.generation()
        && game->image.romSHA1 == admitted.selection.romSHA1 && firstFrame < game->frameSequence
        && battery.frameSequence >= game->frameSequence
        && game->image.generation == static_cast<std::uint32_t>(admitted.head.counter + 1u)
        && game->image.bytes == battery.image.bytes() && battery.sessionGeneration == completion.generation();
}

bool storedExactly(const ControlledBatteryCommit& commit, const prylruntime::CompletedBatterySave& battery,
    const prylruntime::GameSaveObservation& completion)
{
    // The image is compared twice, as completed and as stored, so a store that changed the bytes
    // ends the run before anything is journaled or uploaded.
    return commit.completed.sessionGeneration == completion.generation()
        && commit.completed.frameSequence == battery.frameSequence && commit.completed.image == battery.image
        && commit.stored.image == battery.image;
}

} // namespace

RegionalInventoryRefreshPorts::RegionalInventoryRefreshPorts(decltype(currentSession) currentSession,
    decltype(commitBattery) commitBattery, decltype(save) save, decltype(acceptOrdinary) acceptOrdinary,
    decltype(nativeOwnerCurrent) nativeOwnerCurrent)
    : currentSession(std::move(currentSession))
    , nativeOwnerCurrent(std::move(nativeOwnerCurrent))
    , commitBattery(std::move(commitBattery))
    , save(std::move(save))
    , acceptOrdinary(std::move(acceptOrdinary))
{
    // The parameters hide the members of the same name and have already been moved from, hence
    // this->. The default captures its own copy of currentSession, not this, so it does not depend
    // on where the ports object is moved.
    if (!this->nativeOwnerCurrent)
        this->nativeOwnerCurrent = [current = this->currentSession](const ReconciledSaveSession& session) {
            const std::optional<ReconciledSaveSession> admitted = current();
            return admitted && *admitted == session;
        };
}

RegionalInventoryRefresh::RegionalInventoryRefresh(RegionalPolicySession session,
    std::shared_ptr<RegionalPolicyController> policy, std::shared_ptr<OrdinarySaveJournalWorker> journal,
    RegionalInventoryRefreshPorts ports)
    : m_session(std::move(session))
    , m_policy(std::move(policy))
    , m_journal(std::move(journal))
    , m_ports(std::move(ports))
{
}

void RegionalInventoryRefresh::retire()
{
    // The epoch moves first, so a run that resumes because of the cancellation below fails at its
    // next check. Revoking the permit also ends the save loop, which asks isCurrentRecovery on
    // every pass.
    ++m_epoch;
    if (m_recovery)
        m_recovery->revoke();
    m_cancelManifestRequest.cancel();
    m_policy->invalidate();
}

QCoro::Task<ReconciledSaveSession> RegionalInventoryRefresh::run(ReconciledSaveSession admitted,
    std::int64_t regionRevision, prylfeatures::GameAutoSaveSession observer,
    std::shared_ptr<prylruntime::GameSaveObservation> completion, Reservation reservation,
    std::shared_ptr<ManifestClient> client, bool bindLiquidCrystalRival, bool restrictLiquidCrystalKanto)
{
    // Thrown outside the try block, so a refused second call neither clears the first run's busy
    // flag nor invalidates its policy.
    if (m_busy)
        throw pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy);
    const std::shared_ptr<RegionalInventoryRefresh> self = shared_from_this();
    m_busy = true;
    const std::uint64_t epoch = m_epoch;
    // The check below captures this by reference: once acceptOrdinary has replaced it, the same
    // check compares against the moved session.
    ReconciledSaveSession working = admitted;
    // The hub's session is not consulted while the game alone is driven.
    const auto check = [&](bool nativeOnly) {
        requireCurrent(m_epoch == epoch && reservation->isActive()
            && reservation->generation() == working.selection.generation
            && reservation->romID() == working.selection.romSHA1 && m_ports.nativeOwnerCurrent(working));
        if (!nativeOnly)
            requireCurrent(m_ports.currentSession() == working);
    };
    RegionalPolicyController::RecoveryPermit recovery;
    std::exception_ptr failure;
    try {
        check(false);
        // A battery save that is already pending would be picked up by the loop below as if the
        // recovery had produced it.
        requireGameplay(completion->isActive() && completion->generation() == admitted.selection.generation
                && completion->romID() == admitted.selection.romSHA1 && !m_session.pendingBatterySave(),
            GameplayCase::pendingBattery);
        const pryltradestorage::OrdinarySaveOwner owner = pryltradestorage::OrdinarySaveOwner::make(
            admitted.head.scope.accountID, admitted.account.origin, admitted.account.pathPrefix);
        const std::optional<OrdinarySaveSnapshot> previous = co_await m_journal->load(owner);
        check(false);
        // An earlier upload still unresolved is the hub's ordinary upload recovery's to settle first.
        if (previous && previous->isPending())
            throw SaveReconciliationError(SaveReconciliationError::Case::localRecoveryRequired);

        recovery = co_await m_policy->beginInventoryRefresh(std::move(observer),
            RegionalRestrictionBinding::saveBinding(admitted.head), regionRevision, reservation);
        // Kept in the member as well, so that retire() can revoke it while this run is suspended.
        m_recovery = recovery;
        check(false);
        const Clock::time_point deadline = Clock::now() + saveDeadline;
        std::optional<prylruntime::CompletedBatterySave> battery;
        for (;;) {
            check(true);
            // The 90 seconds count from the granting of the permit and are tested between steps,
            // so a step in progress is not cut short.
            requireCurrent(
                m_policy->isCurrentRecovery(recovery) && completion->isActive() && Clock::now() < deadline);
            // Looked up before each step, so the game is not driven any further once its save is
            // pending.
            battery = m_session.pendingBatterySave();
            if (battery)
                break;
            try {
                co_await m_session.advanceRegionalSaveRecovery(recovery);
            } catch (const prylruntime::EmulatorError& error) {
                // The save became pending during the step; the next pass finds it.
                if (error.errorCase() != prylruntime::EmulatorError::Case::pendingSave)
                    throw;
            }
            check(true);
            // Display ticks go on while the game saves.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }

        const std::optional<prylruntime::CompletedGameSave> game = completion->latestCompletion();
        // Also guards the dereference of game below, since provesSave refuses a missing
        // completion.
        requireGameplay(provesSave(game, *battery, *completion, admitted, recovery->firstFrame()),
            GameplayCase::invalidSaveProof);
        // Driving the game ends here. The permit object is still needed: finishInventoryRefresh
        // compares its identity, not whether it is active.
        recovery->revoke();
        const ControlledBatteryCommit commit = co_await m_ports.commitBattery(*battery, *game);
        requireGameplay(storedExactly(commit, *battery, *completion), GameplayCase::invalidStoredImage);

        // One intent serves the journal record, the upload and the receipt check, so all three
        // speak of the same identifier and bytes.
        const pryltrade::ServiceSaveIntent intent(admitted.head, platform::freshIdentifier(),
            battery->image.bytes(),
            pryltrade::ServiceSaveProvenance::make(admitted.selection.token, completion->generation(),
                game->frameSequence, SaveReconciliationSelection::tokenOf(commit.commitID),
                battery->image.digest(), game->image.generation));
        const OrdinarySaveSnapshot prepared = co_await m_journal->prepare(
            intent, owner, previous ? std::optional(previous->token) : std::nullopt);
        // Last point where a retired run stops before it uploads; what remains then is the
        // prepared journal record.
        check(false);
        const pryltrade::ServiceSaveReply reply
            = co_await m_ports.save(intent.uploadAction(admitted.sessionID));
        // No check between the reply and its record: an accepted upload is always journaled.
        const auto* accepted = std::get_if<pryltrade::ServiceSaveReply::Accepted>(&reply.state);
        // accepted is null for any other reply state and is therefore tested before its session is
        // read.
        requireMatchingReply(reply.playerID == admitted.account.playerID
            && reply.credentialRevision == admitted.account.credentialRevision && accepted
            && accepted->sessionID == admitted.sessionID);
        intent.validateAcceptedReceipt(accepted->receipt);
        co_await m_journal->recordAccepted(accepted->receipt, owner, prepared.token);

        check(false);
        // The port must have moved the hub's own session by the time it returns, because the next
        // check compares currentSession() with the new value. Only the head may differ from the
        // admitted session.
        working = m_ports.acceptOrdinary(accepted->receipt, intent, admitted);
        requireMatchingReply(working.head == accepted->receipt && working.selection == admitted.selection
            && working.account == admitted.account && working.presence == admitted.presence
            && working.sessionID == admitted.sessionID);
        check(false);
        // Left until the upload is journaled as accepted and the hub has moved; a failure before
        // this line leaves the save unacknowledged.
        co_await m_session.acknowledgeBatterySave(battery->image.digest(), completion->generation());
        check(false);
        // Has to precede install(), whose invalidate() drops the controller's recovery permit;
        // finishing after that would throw scopeChanged.
        m_policy->finishInventoryRefresh(recovery);

        // Bound to the receipt and not to the admitted head, so the manifest covers the save just
        // uploaded, whose bytes install() is given below.
        const prylregionalpolicy::RegionalManifestRequest request(
            RegionalRestrictionBinding::saveBinding(accepted->receipt), regionRevision,
            platform::freshIdentifier(),
            restrictLiquidCrystalKanto
                ? std::optional(std::string(prylregionalpolicy::RegionalGeography::policy))
                : std::nullopt);
        const RegionalPolicyController::Manifest manifest
            = co_await awaitOutcome<RegionalPolicyController::Manifest, pryltrade::ServiceSaveError>(
                [&](auto done) { m_cancelManifestRequest = client->start(request, done); });
        m_cancelManifestRequest = {};
        check(false);
        co_await m_policy->install(manifest, *client, battery->image.bytes(), reservation,
            bindLiquidCrystalRival, restrictLiquidCrystalKanto);
        check(false);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and on failure alike, because the handler above only stores the
    // exception. The busy flag is cleared before the rethrow, so a new run can start after a
    // failed one.
    if (recovery)
        recovery->revoke();
    m_recovery.reset();
    m_cancelManifestRequest = {};
    m_busy = false;
    if (failure) {
        m_policy->invalidate();
        std::rethrow_exception(failure);
    }
    co_return working;
}

} // namespace prylsavecoordinator
