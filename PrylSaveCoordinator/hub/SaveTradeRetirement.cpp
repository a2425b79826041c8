/*
 * Ends the hub's session and decides whether its game may be kept as paused. Advancing m_revision
 * tells coroutines still waiting that their session is over, and the rest of retire clears what
 * belonged to it. Going to the background and renewing a credential set m_pausedGame first and
 * then retire with preservation, as a plain retire drops it outside a renewal. A presence change
 * retires the session once its connection context no longer holds.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace prylsavecoordinator {

namespace {

using RetirementError = SaveReconciliationError;

// The digest of the battery image stored for the ROM, when it is a valid save whose own image digest is
// `headDigest`: the stored save is the one the service's head holds.
std::optional<std::string> storedHeadDigest(const std::optional<prylruntime::LoadedBatterySave>& stored,
    const std::string& romSHA1, const std::string& headDigest)
{
    if (!stored)
        return std::nullopt;
    try {
        if (prylruntime::GameSaveProfile::savedIdentity(romSHA1, stored->image.bytes()).imageDigest
            != headDigest)
            return std::nullopt;
    } catch (const std::exception&) {
        // An image that cannot be read as a save counts as one that does not match.
        return std::nullopt;
    }
    // This is the image's own digest, not the imageDigest compared above; the paused game keeps it
    // as its storage digest.
    return stored->image.digest();
}

} // namespace

void SaveTradeCoordinator::retire()
{
    retire(m_renewingProfileCredential);
}

void SaveTradeCoordinator::retire(bool preservingPausedGame)
{
    if (!preservingPausedGame)
        m_pausedGame.reset();
    // Advanced before the teardown, so that whatever the calls below set off already sees the old
    // revision as ended.
    ++m_revision;
    m_newCampaign.reset();
    m_services->setNewCampaignActive(false);
    m_cancelledTradeSettlement.reset();
    m_completedEvolution.reset();
    // An open move question and the capabilities request of an evolution selection end with the session.
    if (cancelEvolutionChoice)
        cancelEvolutionChoice();
    // The member is emptied before the shutdown, so code re-entering from there finds no client to
    // end twice.
    if (const auto capabilities = std::exchange(m_evolutionCapabilitiesClient, nullptr))
        capabilities->shutdown();
    m_liveRecoveryBase.reset();
    retireAdmissionObservation();
    m_recoveredTrade.reset();
    m_retainedOrdinarySave.reset();
    reconciliation().retire();
    tradeRecovery().retire();
    ordinaryRecovery().retire();
    tradeDelivery().retire();
    // Trade preparation and requests are built by the trade flow; one never built holds nothing to end.
    if (m_tradePreparation)
        m_tradePreparation->retire();
    m_preparedTradePair.reset();
    m_tradePreparationProgress.reset();
    m_preparedTradeBaseline.reset();
    m_nativePreparationRefusal.reset();
    if (m_tradeRequests)
        m_tradeRequests->retire();
    // The trading screen shows nothing of the ended session.
    if (invalidateTrading)
        invalidateTrading();
    // An exchange completing keeps its model across the restart it makes.
    if (m_social && !m_socialRestoring)
        m_social->invalidate();
    m_services->setSaveSynchronization(
        prylservices::GameConnectionDisplayState::SaveSynchronization::required);
    m_services->setSaveSessionActive(false);
}

QCoro::Task<> SaveTradeCoordinator::suspendForBackground()
{
    // Without a session there is nothing new to pause, and a game paused earlier is kept.
    if (!m_admission) {
        retire(true);
        co_return;
    }
    const auto self = shared_from_this();
    const ReconciledSaveSession admitted = *m_admission;
    const std::uint64_t epoch = m_revision;
    // A failed load leaves this empty, so no storage digest is found and the game is not paused. A
    // failed identity call below has the same effect.
    std::optional<prylruntime::LoadedBatterySave> stored;
    try {
        stored = m_store->load(admitted.selection.romSHA1);
    } catch (const std::exception&) {
    }
    std::optional<SaveReconciliationSelection> running;
    try {
        running = co_await m_ports.identity();
    } catch (const std::exception&) {
    }
    // The session was ended or replaced during the wait. What came after it is not this call's to
    // pause or retire.
    if (m_revision != epoch || m_admission != admitted)
        co_return;

    const std::optional<prylruntime::CompletedGameSave> latest
        = m_saveObservation ? m_saveObservation->latestCompletion() : std::nullopt;
    // currentAccount throws when offline or without a profile; here that simply means the account
    // is not the same.
    const auto sameAccount = [&] {
        try {
            return currentAccount() == admitted.account;
        } catch (const std::exception&) {
            return false;
        }
    };
    const std::optional<std::string> storageDigest
        = storedHeadDigest(stored, admitted.selection.romSHA1, admitted.head.digest);
    // Tested lazily and in this order: the first failing test decides.
    const auto heldByOtherWork = [&] {
        return m_preparation || m_preparationClaim || (m_tradePreparation && m_tradePreparation->hasPending())
            || (m_tradeRequests && (m_tradeRequests->requestReview() || m_tradeRequests->quoteReview()))
            || m_preparedTradeBaseline || m_preparedTradePair || m_ports.tradePresentationID()
            || m_cancelledTradeSettlement || m_controlledGameplay || m_controlledTrade || m_controlledBase
            || m_controlledReleaseTask || m_controlledRecoveryTask || m_recoveredTrade || m_liveRecoveryBase
            || m_retainedOrdinarySave || m_drainingSave || m_retiredCompletion;
    };
    // The head must hold the newest save. With a head of counter 41, a latest completion of
    // generation 42 is a save the service lacks, and so is one of generation 41 with another
    // digest. No completion at all counts as nothing newer.
    const auto savedSinceTheHead = [&] {
        return m_session->pendingBatterySave() || m_session->pendingCompletedSave()
            || (latest
                && (latest->image.digest != admitted.head.digest
                    || latest->image.generation != admitted.head.counter));
    };
    // There is no co_await from the revision check down to the retirement, so the hub state tested
    // here cannot change before the game is paused.
    const bool pausable = m_services->savePolicy() == prylservices::QuorServices::SavePolicy::online
        && sameAccount() && running == admitted.selection && storageDigest && !heldByOtherWork()
        && !savedSinceTheHead();
    if (pausable)
        m_pausedGame = PausedGame { admitted, *storageDigest };
    else
        m_pausedGame.reset();
    // Preserves even when the game was not pausable, since the branch above has already settled
    // m_pausedGame either way.
    retire(true);
}

QCoro::Task<> SaveTradeCoordinator::prepareProfileCredentialRenewal()
{
    if (!m_ports.joinedAuthorityAccount)
        throw RetirementError(RetirementError::Case::retired);
    const auto self = shared_from_this();
    // Failures of this call and of the load are passed on, unlike when going to the background.
    // Nothing has changed yet, so the session stays as it was.
    const SaveReconciliationSelection running = co_await m_ports.identity();
    const std::optional<prylruntime::LoadedBatterySave> stored = m_store->load(running.romSHA1);
    // Refers to the member itself, not a copy. It is bound after the last wait and used up before
    // retire, which clears session state.
    const std::optional<ReconciledSaveSession>& base = m_admission ? m_admission : m_profileRenewalBase;
    if (base && base->selection == running && base->head.scope.accountID == *m_ports.joinedAuthorityAccount) {
        // If the stored save is not the one the head holds, m_pausedGame is left as it was, not
        // reset.
        if (const std::optional<std::string> storageDigest
            = storedHeadDigest(stored, running.romSHA1, base->head.digest))
            m_pausedGame = PausedGame { *base, *storageDigest };
    }
    // Set before retiring and kept until finishProfileCredentialRenewal, so that further
    // retirements in between, such as from a presence change, preserve the paused game too.
    m_renewingProfileCredential = true;
    retire(true);
}

void SaveTradeCoordinator::finishProfileCredentialRenewal()
{
    m_renewingProfileCredential = false;
}

// Returns true only when it ended a session. An admission's context goes before a recovered
// trade's, and with neither there is nothing to end.
bool SaveTradeCoordinator::presenceChanged(const prylservices::ServicePresenceSnapshot& snapshot)
{
    std::optional<prylservices::ServicePresenceContext> carried;
    if (m_admission)
        carried = m_admission->presence;
    else if (m_recoveredTrade)
        carried = m_recoveredTrade->presence();
    else
        return false;
    // Being connected is not enough: a connection with another context ends the session as well.
    if (snapshot.status == prylservices::PresenceStatus::connected && snapshot.context == carried)
        return false;
    retire(m_renewingProfileCredential);
    return true;
}

} // namespace prylsavecoordinator
