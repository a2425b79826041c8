/*
 * Makes a service save receipt and its image the admitted save session, in place of the session
 * admitted before. Until the checks have passed, only the in-progress flag changes: no other save
 * or trade work may be open, and the receipt must fit the joined account, the player and the ROM.
 * Then m_revision is raised, the old session is taken down and reconciliation stores the image.
 * Revision, account and presence context are compared again after each later wait, so a change
 * made meanwhile ends the adoption. A failure leaves the game without an admission and marked as
 * needing synchronization.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace prylsavecoordinator {

namespace {

using AdoptionError = SaveReconciliationError;
using AdoptionSync = prylservices::GameConnectionDisplayState::SaveSynchronization;

// Takes its arguments by value because a coroutine copies its parameters into its own frame;
// store, replacement and permit then live as long as the task does.
QCoro::Task<prylruntime::LoadedBatterySave> retainAdopted(
    std::shared_ptr<prylruntime::BatterySaveStore> store,
    std::shared_ptr<const prylruntime::AuthoritativeBatteryReplacement> replacement,
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit, std::optional<std::string> expected)
{
    co_return store->retainAuthoritative(*replacement, *permit, expected);
}

} // namespace

// One open item is enough to refuse: a drained watch that still waits for its proof counts as much
// as a running trade.
bool SaveTradeCoordinator::isQuietForAdoption() const
{
    return !m_preparation && !m_preparationClaim && !(m_tradePreparation && m_tradePreparation->hasPending())
        && !m_ports.tradePresentationID() && !m_controlledGameplay && !m_controlledBase && !m_controlledTrade
        && !m_cancelledTradeSettlement && !m_recoveredTrade && !m_liveRecoveryBase && !m_drainingSave
        && !m_retiredCompletion && !m_retainedOrdinarySave && !m_replacementGameplay
        && !(m_tradeRequests && (m_tradeRequests->requestReview() || m_tradeRequests->quoteReview()));
}

QCoro::Task<> SaveTradeCoordinator::adoptNuzlockeAcquisition(
    pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image)
{
    const auto refuse = [](AdoptionError::Case reason) { return AdoptionError(reason); };
    // The in-progress test comes before Flag exists, so a second call throws here and cannot clear
    // the flag that the first call holds.
    if (!beforeNuzlockeSaveCommit || !afterNuzlockeSaveCommit || !m_ports.joinedAuthorityAccount
        || *m_ports.joinedAuthorityAccount != receipt.scope.accountID || m_nuzlockeAcquisitionInProgress
        || !isQuietForAdoption()
        || m_services->savePolicy() != prylservices::QuorServices::SavePolicy::online)
        throw refuse(AdoptionError::Case::localRecoveryRequired);

    // Declared before the flag and so destroyed after it: the flag's destructor still writes into
    // a living coordinator.
    const auto self = shared_from_this();
    // Holds the flag from here to every exit, whatever the outcome.
    m_nuzlockeAcquisitionInProgress = true;
    struct Flag {
        bool& held;
        ~Flag() { held = false; }
    } const flag { m_nuzlockeAcquisitionInProgress };

    // These copies are taken before the first wait; the checks after it compare against them, and
    // a difference ends the adoption as retired.
    const std::optional<ReconciledSaveSession> previous = m_admission;
    const SaveReconciliationAccount account = currentAccount();
    const std::uint64_t start = m_revision;
    const SaveReconciliationSelection selection = co_await m_ports.identity();
    if (m_revision != start || currentAccount() != account || receipt.scope.playerID != account.playerID
        || receipt.scope.romSHA1 != selection.romSHA1 || m_admission != previous)
        throw refuse(AdoptionError::Case::retired);
    // Without an admitted session only the first save of the pending new campaign is adopted.
    if (previous ? previous->selection != selection
                 : !m_newCampaign || m_newCampaign->first != selection || m_newCampaign->second != account)
        throw refuse(AdoptionError::Case::retired);
    if (m_session->pendingBatterySave() || m_session->pendingCompletedSave())
        throw refuse(AdoptionError::Case::retired);
    // An in-game save the service has not seen would be lost under the acquisition.
    if (const std::optional<prylruntime::CompletedGameSave> latest
        = m_saveObservation ? m_saveObservation->latestCompletion() : std::nullopt;
        latest
        && (!previous || latest->image.digest != previous->head.digest
            || latest->image.generation != previous->head.counter))
        throw refuse(AdoptionError::Case::localRecoveryRequired);

    // From here to the next wait the old session goes down in one piece. With m_revision at 7,
    // adoption is 8, and work that still holds 7 stops at its next comparison.
    const std::uint64_t adoption = ++m_revision;
    setAdmission(std::nullopt);
    m_pausedGame.reset();
    m_newCampaign.reset();
    stopWatch(m_saveObservation, m_savePermit);
    m_saveObservation.reset();
    m_savePermit.reset();
    reconciliation().retire();
    ordinaryRecovery().retire();
    m_services->setNewCampaignActive(false);
    m_services->setSaveSynchronization(AdoptionSync::inProgress);

    std::exception_ptr failure;
    try {
        const ReconciledSaveSession adopted = co_await reconciliation().adoptNuzlockeAcquisition(receipt,
            std::move(image), selection, account, previous,
            [store = m_store](auto replacement, auto permit, auto expected) {
                // Hands over to a plain function instead of being a coroutine itself, whose
                // captures would live in the lambda object and not in the coroutine's frame.
                return retainAdopted(store, std::move(replacement), std::move(permit), std::move(expected));
            });
        const auto stillAdopting = [&] {
            return m_revision == adoption && currentAccount() == account
                && m_services->presence()->context() == adopted.presence;
        };
        if (!stillAdopting())
            throw refuse(AdoptionError::Case::retired);
        // The game may change during the store, so its identity is read again; the right-hand test
        // runs after that wait and covers it too.
        if (co_await m_ports.identity() != selection || !stillAdopting())
            throw refuse(AdoptionError::Case::retired);
        const auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
        // Published before the wait, so that whoever takes the session down meanwhile can revoke
        // it.
        m_savePermit = permit;
        const std::shared_ptr<prylruntime::GameSaveObservation> observation
            = co_await m_session->beginGameSaveObservation(selection.generation, selection.romSHA1, permit);
        if (!stillAdopting()) {
            // The member does not hold this observation yet, so the cleanup below could not reach
            // it.
            stopWatch(observation, permit);
            throw refuse(AdoptionError::Case::retired);
        }
        m_saveObservation = observation;
        setAdmission(adopted);
        m_managedReadySelection = selection;
        m_services->setSaveSessionActive(true);
        m_services->setSaveSynchronization(AdoptionSync::accepted);
        m_syncRetryFailures = 0;
        m_syncRetryAt = 0;
        m_syncRefusals = 0;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing taken down is restored: the next game start or admitted save makes a new session.
    if (m_revision == adoption) {
        // A newer revision may have put its own watch into these members, hence the guard around
        // this cleanup.
        stopWatch(m_saveObservation, m_savePermit);
        m_saveObservation.reset();
        m_savePermit.reset();
        reconciliation().retire();
        m_services->setSaveSynchronization(AdoptionSync::required);
    }
    std::rethrow_exception(failure);
}

} // namespace prylsavecoordinator
