/*
 * Decides whether the running game may play and, when online, has its server save admitted first.
 * performPreparation runs prepareStages, which settles retired saves, reads the game's identity,
 * follows the save policy, and lets unfinished exchanges and new campaigns go before a session is
 * resumed or reconciled; admitSession then makes that session the admitted one. An exception from
 * these stages goes to failPreparation, which takes the session down, defers the next try and
 * picks one status text. The epoch is m_revision at the start of the run: a different value after
 * a wait marks the run as stale, and it ends with false.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylSaveCoordinator/FailureCase.hpp"
#include "PrylSaveCoordinator/SaveRefusalBackoff.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"
#include "PrylTrade/TradeDeliveryError.hpp"

#include <QLoggingCategory>

namespace prylsavecoordinator {

namespace {

// Why a game's save preparation (as it starts, or connects again) failed, and at which step, which the
// player's status names only for some failures
// ("tellurim.savehub").
Q_LOGGING_CATEGORY(preparationLog, "tellurim.savehub")

using PreparationError = SaveReconciliationError;
using PreparationPolicy = prylservices::QuorServices::SavePolicy;
using PreparationSync = prylservices::GameConnectionDisplayState::SaveSynchronization;

// Decides whether a game gets a save watch and a scripted continue; other ROMs are admitted
// without either.
bool scriptsSaves(const SaveReconciliationSelection& selection)
{
    return prylfeatures::GameAutoSaveSession::supports(selection.romSHA1);
}

// Rethrowing is the way to reach the object behind an exception_ptr. The pointer must not be null,
// which holds for one taken inside a catch block.
std::string failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown failure";
    }
}

// Why the game refuses a committed trade's Pokémon, where no retry could change it; none for a failure that a
// retry may get past.
std::optional<std::string> undeliverableReason(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const pryltrade::TradeDeliveryError& refusal) {
        // A delivery error that does not refuse the trade falls through to the empty result, so
        // the trade stays open to a retry.
        if (refusal.refusesTrade())
            return refusal.what();
    } catch (const UndeliverableTradeError& refusal) {
        using Rule = UndeliverableTradeError::GameRule;
        // A GameRule brings its own wording; otherwise the rule is read as a Case and borrows the
        // text of the matching TradeDeliveryError.
        if (const auto* rule = std::get_if<Rule>(&refusal.rule()))
            return UndeliverableTradeError::reason(*rule);
        return pryltrade::TradeDeliveryError::of(std::get<UndeliverableTradeError::Case>(refusal.rule()))
            .what();
    } catch (...) {
    }
    return std::nullopt;
}

// A record's own name, as the player knows the Pokémon.
std::string monName(const pryltrade::PartyMon& mon)
{
    return prylfeatures::GameTradeSession::receivedNameForDisplay(mon.nickname()).value_or("a Pokémon");
}

// What the player reads when the game refused to take a committed trade's Pokémon: what was committed
// and with whom, why it cannot be delivered, where the traded Pokémon stand, that trying again changes
// nothing, and the way out. The ledger keeps a committed trade until it is delivered; it cannot be undone.
std::optional<std::string> undeliverableTradeText(const std::exception_ptr& failure,
    const pryltrade::ServiceLedgerTradeDebt& debt, const std::optional<std::string>& peerName)
{
    // An empty result tells failPreparation that this failure is no refusal and must not put the
    // game on hold.
    const std::optional<std::string> reason = undeliverableReason(failure);
    if (!reason)
        return std::nullopt;
    // With no peer name, RATTATA given and ABRA incoming, the text starts "The server holds your
    // trade with the other player as made: RATTATA for ABRA." The reason follows as a sentence of
    // its own.
    return "The server holds your trade with " + peerName.value_or("the other player")
        + " as made: " + monName(debt.given) + " for " + monName(debt.incoming) + ". " + *reason
        + " Your save stays as it was before the trade, so the Pokémon you gave is still in your game while "
          "the other player may already have received it. The server keeps the trade owed to this "
          "character, and a later join finishes it only if the server then offers it in a form this game "
          "takes. Trying again cannot change this, so the game is not retried on its own. Choose Menu → "
          "Select Character to leave and play your other characters.";
}

bool failedToContinue(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const prylfeatures::FireRedContinueError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void SaveTradeCoordinator::publish(const std::string& status) const
{
    if (onStatus)
        onStatus(status);
}

// Searches only the peers in the current presence snapshot, so a player who is not in it has no
// name here, just like one whose name is empty; the caller supplies other words.
std::optional<std::string> SaveTradeCoordinator::peerName(const std::string& playerID) const
{
    const auto peers = m_services->presence()->snapshot().peers;
    const auto peer = std::ranges::find(peers, playerID, &prylservices::PresencePeer::id);
    if (peer == peers.end() || peer->name.empty())
        return std::nullopt;
    return peer->name;
}

QCoro::Task<bool> SaveTradeCoordinator::performPreparation(std::uint64_t epoch)
{
    const auto self = shared_from_this();
    // C++ forbids co_await inside a catch handler, so the exception is carried out of it before
    // failPreparation is awaited.
    std::exception_ptr failure;
    try {
        co_return co_await prepareStages(epoch);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return co_await failPreparation(failure, epoch);
}

QCoro::Task<bool> SaveTradeCoordinator::prepareStages(std::uint64_t epoch)
{
    // Each step name is set before the work it covers, because failPreparation logs the last one
    // set as the place of the failure.
    m_preparationStep = "reading which game runs";
    // Comes before anything is restored: a retired session's completed save that the journal does
    // not hold throws here, and the run goes no further.
    co_await finishRetiredObservation(epoch);
    const SaveReconciliationSelection selection = co_await m_ports.identity();
    if (m_revision != epoch)
        co_return false;
    // A refused trade holds only the game it was refused in.
    if (m_undeliverableTrade && m_undeliverableTrade->selection != selection)
        m_undeliverableTrade.reset();
    // A campaign replacement in play for another cartridge no longer owns the watch.
    if (m_replacementGameplay && m_replacementGameplay->selection != selection) {
        m_replacementGameplay.reset();
        stopWatch(m_saveObservation, m_savePermit);
        m_saveObservation.reset();
        m_savePermit.reset();
    }
    switch (m_services->savePolicy()) {
    // Neither policy allows a decision yet, so the run ends without a status and leaves the
    // admission as it is.
    case PreparationPolicy::suspended:
    case PreparationPolicy::checking:
        co_return false;
    case PreparationPolicy::offline:
        co_return co_await startOffline(selection, epoch);
    case PreparationPolicy::online:
        break;
    }

    // Read once and passed to the later stages, so that they all work for the same account.
    const SaveReconciliationAccount account = currentAccount();
    // A social exchange left unfinished is delivered first; one still waiting for its peer holds the game.
    m_preparationStep = "checking for an exchange left unfinished";
    if (!co_await restoreSocialDelivery(selection))
        co_return false;
    m_preparationStep = "preparing a new campaign";
    // An empty result means that no replacement applies and the run goes on; a value is the final
    // answer, true or false.
    if (const std::optional<bool> replaced = co_await prepareCampaignReplacement(selection, account, epoch))
        co_return *replaced;
    if (m_revision != epoch)
        co_return false;
    // An incoming request the player left to play on leaves the admitted game as it is.
    const std::optional<TradeRequestReview> pending
        = m_tradeRequests ? m_tradeRequests->requestReview() : std::nullopt;
    // An outgoing request stops the run in any case. An incoming one stops it unless this game is
    // already admitted; then the next check returns true.
    if (pending
        && !(pending->direction == pryltrade::ServiceLedgerTradeDirection::incoming
            && isAlreadyAdmitted(selection, account))) {
        publish("A trade request is pending. Open Trading to finish or cancel it.");
        co_return false;
    }
    // Must stand before prepareForAuthoritativeRestore, which would retire the very admission that
    // is still good.
    if (isAlreadyAdmitted(selection, account))
        co_return true;
    m_preparationStep = "settling an acceptance that did not go through";
    co_await settleAcceptPressesAtStart();
    if (m_revision != epoch)
        co_return false;
    // False has two meanings here, so the revision is checked next: either the run is stale, or
    // there is no new campaign and the ordinary path follows.
    if (co_await prepareNewCampaign(selection, account, epoch))
        co_return true;
    if (m_revision != epoch)
        co_return false;
    m_preparationStep = "preparing the server's save for this game";
    // If an admission is still held, this retires it and also drops m_pausedGame, so the resume
    // below is tried only when none was held.
    co_await prepareForAuthoritativeRestore(epoch);
    if (m_revision != epoch)
        co_return false;

    // A paused game of the same player resumes without a download when nothing changed; its credential
    // may have been renewed meanwhile.
    std::optional<ReconciledSaveSession> session;
    AdmissionEntry entry = AdmissionEntry::reconcile;
    std::exception_ptr unreconciled;
    try {
        if (m_pausedGame && m_pausedGame->session.selection == selection
            && m_pausedGame->session.account.playerID == account.playerID
            && m_pausedGame->session.account.origin == account.origin
            && m_pausedGame->session.account.pathPrefix == account.pathPrefix) {
            // Copied because the member may be reset while the resume is waiting.
            const PausedGame paused = *m_pausedGame;
            m_preparationStep = "resuming the paused game with the server";
            session
                = co_await reconciliation().resumePausedGame(paused.session, paused.storageDigest, account);
            entry = AdmissionEntry::resume;
        }
        // Reached without a matching paused game or when the resume gave no session. An exception
        // from the resume skips this and goes to recovery instead.
        if (!session) {
            m_pausedGame.reset();
            m_preparationStep = "reconciling this game's save with the server";
            session = co_await reconciliation().reconcile(selection, account);
            entry = AdmissionEntry::reconcile;
        }
    } catch (...) {
        unreconciled = std::current_exception();
    }
    // An interrupted trade is settled before the game may play.
    if (unreconciled) {
        m_preparationStep = "recovering an interrupted trade";
        // Every failure of resuming or reconciling comes here, and the recovery is given the
        // exception to tell the cases apart.
        co_return co_await recoverBeforePlay(unreconciled, selection, account, epoch);
    }
    m_preparationStep = "admitting the game's save session";
    co_return co_await admitSession(*session, selection, account, epoch, entry);
}

// Offline play is allowed only where it cannot run past something the server still has to settle.
QCoro::Task<bool> SaveTradeCoordinator::startOffline(
    SaveReconciliationSelection selection, std::uint64_t epoch)
{
    // With a joined account, only the game recorded in m_managedReadySelection when its session
    // was admitted may go on offline.
    if (m_ports.joinedAuthorityAccount && m_managedReadySelection != selection) {
        publish("Reconnect to join this profile’s saved adventure.");
        co_return false;
    }
    const std::vector<pryltradestorage::TradeJournalSnapshot> open = m_journal->inspectActiveRecovery();
    if (m_revision != epoch)
        co_return false;
    for (const pryltradestorage::TradeJournalSnapshot& snapshot : open) {
        // The ROM is the only thing compared, so an open trade of another game does not block this
        // one.
        if (snapshot.scope.romSHA1 == selection.romSHA1) {
            publish("Reconnect to finish this game's saved trade.");
            co_return false;
        }
    }
    publish("Offline · saves stay on this computer");
    co_return true;
}

bool SaveTradeCoordinator::isAlreadyAdmitted(
    const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account) const
{
    if (!m_admission || m_admission->account != account || m_admission->selection != selection)
        return false;
    // A reconnect gives the session no right to continue by itself: the presence context must be
    // the one it was admitted under.
    if (m_services->presence()->snapshot().status != prylservices::PresenceStatus::connected
        || m_services->presence()->context() != m_admission->presence)
        return false;
    // For a game with scripted saves the admission alone is not enough. Without an active watch of
    // the same generation its next save would go unseen, so the preparation runs in full.
    return !scriptsSaves(selection)
        || (m_saveObservation && m_saveObservation->isActive()
            && m_saveObservation->generation() == selection.generation);
}

// Takes a reconciled or resumed session through retained saves, the continue, the watch and an
// optional repair. It returns false when the run is stale, and throws when the session no longer
// fits, so that failPreparation can arrange another try.
QCoro::Task<bool> SaveTradeCoordinator::admitSession(ReconciledSaveSession session,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch,
    AdmissionEntry entry)
{
    if (m_revision != epoch
        || (entry != AdmissionEntry::ordinaryRetry && m_services->savePolicy() != PreparationPolicy::online))
        co_return false;
    // The ordinaryRetry entry skips this block because retryOrdinarySave calls back into
    // admitSession; without the exception the two could call each other again.
    if (entry != AdmissionEntry::ordinaryRetry && m_retainedOrdinarySave) {
        // Unless its fate is to be set aside, the save kept on this computer is sent before the
        // session is admitted, and the session is then built anew on the result.
        if (OrdinarySaveRecovery::fate(*m_retainedOrdinarySave, session) != RetainedSaveFate::setAside)
            co_return co_await retryOrdinarySave(
                std::move(session), std::move(selection), std::move(account), epoch);
        co_await setAsideOrdinarySave(session);
        if (m_revision != epoch)
            co_return false;
    }
    if (m_ports.joinedAuthorityAccount && *m_ports.joinedAuthorityAccount != session.head.scope.accountID)
        throw PreparationError(PreparationError::Case::invalidReply);

    bool continues = true;
    if (entry == AdmissionEntry::resume) {
        // Only a resumed game may stay where it was paused; for the other entries continues keeps
        // its initial true.
        continues = co_await m_ports.needsGeographyContinue(session);
        if (continues) {
            if (m_revision != epoch)
                co_return false;
            // A resumed game that has to continue after all gives up its resumed session for a
            // freshly reconciled one, which the continue below then receives.
            reconciliation().retire();
            session = co_await reconciliation().reconcile(session.selection, account);
            if (m_revision != epoch)
                co_return false;
        }
    }
    bool repair = false;
    if (continues && m_ports.continueSavedGame && scriptsSaves(selection)) {
        // True asks for one repair save, which has to wait until the session is admitted and its
        // watch is running.
        repair = co_await m_ports.continueSavedGame(session);
        if (m_revision != epoch)
            co_return false;
    }
    if (scriptsSaves(selection)) {
        const auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
        m_savePermit = permit;
        const std::shared_ptr<prylruntime::GameSaveObservation> observation
            = co_await m_session->beginGameSaveObservation(
                session.selection.generation, selection.romSHA1, permit);
        if (m_revision != epoch) {
            stopWatch(observation, permit);
            co_return false;
        }
        m_saveObservation = observation;
    }
    // The waits above may have spanned a reconnect. This throws instead of returning false, so
    // that the failure path defers a retry and updates the status.
    if (m_revision != epoch
        || m_services->presence()->snapshot().status != prylservices::PresenceStatus::connected
        || m_services->presence()->context() != session.presence)
        throw PreparationError(PreparationError::Case::retired);
    // Retired saves were settled earlier in the run, so one found here appeared since and has to
    // be settled before a new admission.
    if (m_drainingSave || m_retiredCompletion)
        throw PreparationError(PreparationError::Case::retired);
    // Set before the repair, whose save has to advance this admission.
    setAdmission(session);

    if (repair) {
        if (!m_ports.saveGeographyRepair || !m_saveObservation)
            throw PreparationError(PreparationError::Case::localRecoveryRequired);
        // If the session's head counter is 41, the admission must stand at 42 afterwards, with the
        // same scope and a later revision; 41 or 43 throws.
        co_await m_ports.saveGeographyRepair(session, m_saveObservation);
        // The repair's one save must have been admitted on top of this session's head.
        if (m_revision != epoch || !m_admission || m_admission->selection != session.selection
            || m_admission->head.scope != session.head.scope
            || m_admission->head.counter != session.head.counter + 1
            || !(session.head.revision < m_admission->head.revision))
            throw PreparationError(PreparationError::Case::localRecoveryRequired);
        // Takes over the advanced head, so that what follows refers to the repaired save.
        session = *m_admission;
    }
    m_managedReadySelection = session.selection;
    // Reached only after a full admission, so holds and retry counts from earlier failures end
    // here and the next failure counts from zero.
    m_undeliverableTrade.reset();
    m_pausedGame.reset();
    m_syncRetryFailures = 0;
    m_syncRetryAt = 0;
    m_syncRefusals = 0;
    m_liveRecoveryBase.reset();
    recallUntoldTrades(account);
    recallSetAsideSaves();
    co_return true;
}

QCoro::Task<bool> SaveTradeCoordinator::retryOrdinarySave(ReconciledSaveSession session,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch)
{
    m_services->setSaveSynchronization(PreparationSync::inProgress);
    m_preparationStep = "sending the save kept on this computer";
    publish("Recovering the completed save from this computer…");
    try {
        co_await ordinaryRecovery().retry(*m_retainedOrdinarySave, session);
    } catch (...) {
        // Noted in a member because failPreparation runs later and has to tell a refused upload
        // from a failed connection; the exception itself goes on unchanged.
        m_retryUploadRefused = SaveRefusalBackoff::isRefusal(std::current_exception());
        throw;
    }
    if (m_revision != epoch)
        co_return false;
    // Let go only after the upload has returned and the revision still holds; a throw or a stale
    // run keeps the save for a later preparation.
    m_retainedOrdinarySave.reset();
    reconciliation().retire();
    const SaveReconciliationSelection fresh = co_await m_ports.identity();
    if (m_revision != epoch)
        co_return false;
    // The upload changes what the server holds, so the session passed in is no longer used and a
    // new one is reconciled.
    ReconciledSaveSession reconciled = co_await reconciliation().reconcile(fresh, account);
    co_return co_await admitSession(std::move(reconciled), std::move(selection), std::move(account), epoch,
        AdmissionEntry::ordinaryRetry);
}

QCoro::Task<bool> SaveTradeCoordinator::failPreparation(std::exception_ptr failure, std::uint64_t epoch)
{
    // Controlled gameplay left by a trade is finished first, even for a stale run.
    if (m_controlledGameplay || m_controlledTrade || m_controlledBase) {
        retireControlledGameplay();
        co_await finishControlledRecovery();
    }
    // Read and cleared before the revision test, so that a stale run cannot leave its refusal
    // behind for the next one.
    const bool refused = std::exchange(m_retryUploadRefused, false);
    if (m_revision != epoch)
        co_return false;
    // The status below names no cause for most failures: the step and the cause are told here.
    qCWarning(preparationLog).noquote()
        << "The save preparation failed at" << QString::fromLatin1(m_preparationStep) + QLatin1Char(':')
        << QString::fromStdString(failureText(failure));
    // From here on the run is known to be current, so changing the shared state cannot disturb a
    // newer run.
    deferSyncRetry(refused);
    m_newCampaign.reset();
    m_services->setNewCampaignActive(false);
    // Stopped before the pointers are reset, since cancelling and revoking go through them.
    stopWatch(m_saveObservation, m_savePermit);
    m_saveObservation.reset();
    m_savePermit.reset();
    setAdmission(std::nullopt);
    m_services->setSaveSynchronization(PreparationSync::required);

    using Recovery = OrdinarySaveRecoveryError::Case;
    const SaveReconciliation::State& state = reconciliation().state();
    const auto* held = std::get_if<SaveReconciliation::State::Held>(&state.value);
    // Another failure while a refused trade holds the game leaves it held: the game still stands on the
    // save the trade started from, and nothing retries it on its own.
    if (m_recoveredTrade) {
        const pryltrade::ServiceLedgerTradeDebt& debt = m_recoveredTrade->recovery.debt;
        // Only a refusal writes the hold. The text is built now, while the debt and the peer's
        // name can still be read.
        if (const std::optional<std::string> undeliverable
            = undeliverableTradeText(failure, debt, peerName(debt.peer.scope.playerID)))
            m_undeliverableTrade = UndeliverableTrade { m_recoveredTrade->selection(), *undeliverable };
    }
    // The first match wins, so the order ranks the messages: a refused upload is reported as such
    // even if the reconciliation state is TradeRecovery, and the held message appears only when no
    // more specific cause fits.
    if (m_undeliverableTrade)
        publish(m_undeliverableTrade->text);
    else if (refused)
        publish("Saved on this computer. The server did not accept this save; retrying later.");
    else if (failedWith<OrdinarySaveRecoveryError>(failure, Recovery::differentCartridge))
        publish("Open the game with the unfinished online save to recover it first.");
    else if (failedWith<OrdinarySaveRecoveryError>(failure, Recovery::changedBaseline))
        publish("The server save changed. Your completed save on this computer is retained for recovery.");
    else if (std::holds_alternative<SaveReconciliation::State::TradeRecovery>(state.value))
        publish("Reconnect recovery is required before this trade can finish.");
    else if (failedToContinue(failure))
        publish("Game startup interrupted. Choose Menu → Return to Game to retry.");
    else if (held)
        publish(held->message);
    else
        publish("Server synchronization pending · reconnecting…");
    // No failure lets the game play; a later preparation has to succeed first.
    co_return false;
}

} // namespace prylsavecoordinator
