#pragma once

#include "Platform/TakeTurns.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylSaveCoordinator/AdmittedSaves.hpp"
#include "PrylSaveCoordinator/OrdinarySaveRecovery.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/hub/CampaignRecords.hpp"
#include "PrylSaveCoordinator/hub/CampaignReplacementFiles.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinatorPorts.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeHubRecords.hpp"
#include "PrylSaveCoordinator/hub/TradeEvolutionChoices.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryRecords.hpp"
#include "PrylSaveCoordinator/request/TradePreparationCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradePreparationProgress.hpp"
#include "PrylSaveCoordinator/request/TradePreparedPair.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestStanding.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylServices/ServiceProfileClient.hpp"
#include "PrylServices/social/QuorSocialExchangeModel.hpp"
#include "PrylTradeStorage/told/UntoldExchanges.hpp"
#include "PrylTradeStorage/told/UntoldTradeRequests.hpp"
#include "PrylTradeStorage/told/UntoldTrades.hpp"
#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace prylsavecoordinator {

class RegionalInventoryRefresh;
class RegionalPolicyController;

// The online save hub of the running game: binds the emulator session, the battery save store, the
// service hub and the trade and ordinary save journals, and decides whether the game plays online with
// the service as the authority for its save. It owns, built on first use, the coordinators that reconcile
// saves and prepare, request, recover and deliver trades; their ports hold the hub weakly, so the hub
// lives exactly as long as its owner keeps it. `revision` moves on at every retirement of the online
// session; asynchronous work compares it after each wait and drops a stale result. Main thread only.
class SaveTradeCoordinator : public std::enable_shared_from_this<SaveTradeCoordinator> {
public:
    using Ports = SaveTradeCoordinatorPorts;

    // The cartridge identity that controlled play of the selection's running game is bound to.
    static pryltrade::TradeDeliveryIdentity hostedIdentity(
        const SaveReconciliationSelection& selection, std::string lineage);
    static std::shared_ptr<SaveTradeCoordinator> create(std::shared_ptr<prylservices::QuorServices> services,
        std::shared_ptr<prylruntime::EmulatorSession> session,
        std::shared_ptr<prylruntime::BatterySaveStore> store, Ports ports);
    SaveTradeCoordinator(const SaveTradeCoordinator&) = delete;
    SaveTradeCoordinator& operator=(const SaveTradeCoordinator&) = delete;

    const std::filesystem::path& supportDirectory() const { return m_supportDirectory; }
    std::uint64_t revision() const { return m_revision; }

    // The admitted online save session; none while the game is offline or not reconciled.
    const std::optional<ReconciledSaveSession>& admission() const { return m_admission; }
    // A session set here is also kept as the base of a later credential renewal; clearing keeps that.
    void setAdmission(std::optional<ReconciledSaveSession> session);
    // The last session ever admitted.
    const std::optional<ReconciledSaveSession>& profileRenewalBase() const { return m_profileRenewalBase; }

    // Keeps the progress of the trade preparation, and its pair while it is ready.
    TradePreparationProgress recordPreparation(TradePreparationProgress progress);
    const std::optional<TradePreparationProgress>& tradePreparationProgress() const
    {
        return m_tradePreparationProgress;
    }
    const std::optional<TradePreparedPair>& preparedTradePair() const { return m_preparedTradePair; }

    // Built on first use and kept for the hub's life.
    SaveReconciliation& reconciliation();
    OrdinarySaveRecovery& ordinaryRecovery();
    prylservices::social::QuorSocialExchangeModel& social();
    TradePreparationCoordinator& tradePreparation();

    // The ordinary save journal's key of the account on the signed-in service; retired without a profile.
    pryltradestorage::OrdinarySaveOwner owner(const std::string& accountID) const;
    // Settles the account's interrupted ordinary upload and keeps the one that must be sent again.
    QCoro::Task<> recoverOrdinarySave(std::string accountID);
    // Sets the device's battery save of the head's game aside, for the player to keep and be told of why,
    // unless the service's save `head`, which is to replace it, holds it. Where the battery save is the
    // player's progress on `head` (`reasonToSetAside` gives none), it is journaled to be sent on `head`
    // instead, in place of an upload kept to be sent again.
    QCoro::Task<> setAsideUnheldSave(pryltrade::ServiceSaveReceipt head);
    const std::optional<RetainedOrdinarySave>& retainedOrdinarySave() const { return m_retainedOrdinarySave; }
    // Brings presence up for the selection's cartridge generation while `revision` stays `epoch`, and
    // the context under which presence serves it.
    QCoro::Task<prylservices::ServicePresenceContext> connectPresence(
        SaveReconciliationSelection selection, std::uint64_t epoch);

    // Publishes one state of the reconciliation: the save synchronisation to the service hub, then the
    // status line.
    void changed(const SaveReconciliation::State& state);

    // Gates: whether other features may act on the running game now. None waits or fails.
    bool isControllingGameplay() const;
    bool hasTradePreparation() const;
    const std::optional<ReconciledSaveSession>& tradeAdmission() const { return m_admission; }
    bool hasSocialExchange() const;
    bool canStartOrdinaryAutosave(const QUuid& token, const std::string& romSHA1) const;
    bool canMonitorTrades() const;
    // The online session was dropped and its synchronisation is due to be tried again; never while a
    // refused trade holds the game, which no retry can change.
    bool automaticRetryDue() const;
    // A committed trade the running game refused to take holds the game at the save the trade started
    // from: nothing may be saved over it, and leaving loses nothing. Only an admission or a start of
    // another game ends it.
    bool holdsUndeliverableTrade() const { return m_undeliverableTrade.has_value(); }

    // The account the online session runs for; retired unless the service is online with a profile.
    SaveReconciliationAccount currentAccount() const;
    // Sends one save action to the service. With nuzlocke hooks installed, an action that commits an image
    // waits for the first hook before it is sent, an accepted head for the second, and a retirement
    // during any of the waits fails the request with retired.
    QCoro::Task<pryltrade::ServiceSaveReply> requestSave(pryltrade::ServiceSaveAction action);
    // A new inventory refresh of `policy` over the running game, this hub's ordinary journal and its admitted
    // session; `commit` stores a battery save on the device. Its ports hold the hub weakly. Without
    // `nativeOwnerCurrent`, the game belongs to a session as long as the hub admits exactly it.
    std::shared_ptr<RegionalInventoryRefresh> regionalRefresh(
        std::shared_ptr<RegionalPolicyController> policy,
        std::function<QCoro::Task<ControlledBatteryCommit>(
            prylruntime::CompletedBatterySave, prylruntime::CompletedGameSave)>
            commit,
        std::function<bool(const ReconciledSaveSession&)> nativeOwnerCurrent = {});
    // The admitted save head for a ferry departure of `selection`; saveNotSynchronized unless it may go.
    pryltrade::ServiceSaveReceipt ferrySourceReceipt(const SaveReconciliationSelection& selection) const;
    // Counts a failed synchronisation and puts the next automatic retry off: 5 seconds doubling up to
    // 120, and for a refusal at least the refusal back-off.
    void deferSyncRetry(bool refused);
    int syncRetryFailures() const { return m_syncRetryFailures; }
    int syncRefusals() const { return m_syncRefusals; }
    double syncRetryAt() const { return m_syncRetryAt; }

    // The watch on the in-game saves of the cartridge the ordinary autosave is about to save: the running
    // one while it still watches that cartridge. Never replaces the watch of an admitted session, and
    // starts none while a retired session's watch or completed save is still unsettled.
    QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> observeOrdinaryAutosave(
        SaveReconciliationSelection selection);
    // Settles what a retired session's watch left behind before another cartridge is opened.
    QCoro::Task<> prepareToReplaceCartridge();

    // Ends the online session; during a credential renewal the paused game is kept.
    void retire();
    // The app goes to the background with its game paused and its pending save persisted: ends the
    // online session, first keeping it as the paused game when it is provably in step with the stored save
    // and nothing else holds the game. Nothing happens when the hub changed during the waits.
    QCoro::Task<> suspendForBackground();
    // Brackets a renewal of the joined character's credential: the session ends, kept as the paused game
    // when it matches the stored save, and every retirement until the end keeps the paused game.
    QCoro::Task<> prepareProfileCredentialRenewal();
    void finishProfileCredentialRenewal();
    // Ends the session when the presence connection no longer carries it; true when it did.
    bool presenceChanged(const prylservices::ServicePresenceSnapshot& snapshot);
    // The session the next game start may resume without a new reconciliation.
    const std::optional<PausedGame>& pausedGame() const { return m_pausedGame; }

    // Campaigns: a character starting over, a brand-new campaign's first save, and the admission of every
    // battery save the device commits.
    // What became of one committed battery save.
    enum class BatteryAdmission { offline, newCampaign, accepted, held };
    // Starts replacing the admitted campaign when the sample shows a new game in its cartridge; true when
    // this call started it.
    bool observeNewCampaign(const prylfeatures::GameAutoSaveSample& sample, const QUuid& token);
    // Before a battery save is committed: records the new game's first save in its replacement; a throw
    // stops the commit.
    void prepareBatteryCommit(const prylruntime::CompletedBatterySave& save,
        const std::optional<prylruntime::BatterySaveImage>& previous);
    // Drives a live replacement record of the selection on: none when no replacement is (any longer) in
    // play, true when the replacement owns the game's play.
    QCoro::Task<std::optional<bool>> prepareCampaignReplacement(
        SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch);
    // Leaving now would lose the new game of a running replacement.
    bool needsFirstReplacementSave(const QUuid& token, const std::string& romSHA1) const;
    // Enrols the selection's campaign when the service does not hold it yet; true when the game was
    // started fresh and its first save is still to come.
    QCoro::Task<bool> prepareNewCampaign(
        SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch);
    // Enrols the first save, recorded durably before it is sent so that a retry sends the same one.
    QCoro::Task<pryltrade::ServiceSaveReceipt> uploadFirstSave(std::vector<std::uint8_t> image,
        SaveReconciliationSelection selected, SaveReconciliationAccount account, std::uint64_t epoch);
    // Admits a battery save just committed on the device. `whilePlaying`, when given, runs once the upload
    // is journaled and before it is sent.
    QCoro::Task<BatteryAdmission> admitBattery(prylruntime::CompletedBatterySave save, QUuid localCommitID,
        std::optional<prylruntime::BatterySaveImage> previous, std::function<QCoro::Task<>()> whilePlaying);
    // Drops a prepared trade.
    void invalidatePreparedTrade();
    const std::optional<ReplacementGameplay>& replacementGameplay() const { return m_replacementGameplay; }
    const std::optional<std::pair<SaveReconciliationSelection, SaveReconciliationAccount>>&
    newCampaign() const
    {
        return m_newCampaign;
    }
    // Retires the controlled trade gameplay, when there is one, for good.
    void retireControlledGameplay();

    // The trade preparation: ledger actions, the eligibility of the live game, and a preparation with a
    // peer started, polled and cancelled from the trading screen.
    // Sends one ledger trade action with the save session id the service is to see; the client's reply,
    // or its error unchanged. Never retried, never cancelled.
    QCoro::Task<pryltrade::ServiceLedgerTradeReply> requestTrade(
        pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID);
    // Whether the claim may go ahead now; `presented`: the trading screen already shows it.
    QCoro::Task<bool> eligibleForPreparation(TradePreparationClaim claim, bool presented);
    // Whether the live game of `base` may begin a trade preparation with `peer` now. False when anything
    // changed during the check; a refusal by the game itself is kept for this player when
    // `recordRefusal` holds.
    QCoro::Task<bool> eligibleForPreparation(
        ReconciledSaveSession base, std::string peer, bool recordRefusal, std::function<bool()> hostEligible);
    // The live baseline of this player's party for the local party picker; no preparation on the ledger.
    QCoro::Task<TradeRequestBaseline> prepareLocalTradePicker(std::string peer);
    QCoro::Task<TradePreparationProgress> startTradePreparation(std::string peer);
    // The pending preparation one step further, or an incoming invitation answered; none without either.
    QCoro::Task<std::optional<TradePreparationProgress>> pollTradePreparation();
    // None, without asking the ledger, when no preparation exists.
    QCoro::Task<std::optional<TradePreparationProgress>> cancelTradePreparation();
    const std::optional<TradePreparationClaim>& preparationClaim() const { return m_preparationClaim; }
    const std::optional<NativePreparationRefusal>& nativePreparationRefusal() const
    {
        return m_nativePreparationRefusal;
    }
    // The save a trade starts from. With `expectedHead`: the local bytes that prove that head, nothing
    // changed. Without: the cached baseline while it still belongs to the admitted session, else the game
    // saves under controlled gameplay, the save is uploaded on the admitted head and becomes the new
    // cached baseline; any failure once the game was taken retires the online session.
    QCoro::Task<TradeRequestBaseline> prepareTradeBaseline(
        std::optional<pryltrade::ServiceSaveReceipt> expectedHead,
        std::optional<TradePreparationClaim> preparationClaim, bool settleForLocalPicker);
    const std::optional<TradeRequestBaseline>& preparedTradeBaseline() const
    {
        return m_preparedTradeBaseline;
    }

    // Trades interrupted before a game start: recovered, delivered under controlled gameplay that holds
    // the running game, and the game given back. Both coordinators are built on first use.
    TradeRecoveryCoordinator& tradeRecovery();
    TradeDeliveryCoordinator& tradeDelivery();
    // Gives the game held by controlled gameplay back to the host; one release runs at a time and later
    // callers share it; busy while the controlled recovery runs.
    QCoro::Task<> releaseControlledGameplay();
    // Finishes the save retired controlled gameplay left behind and gives the game back; true once no
    // controlled gameplay is left. One runs at a time and later callers share it. Never fails.
    QCoro::Task<bool> finishControlledRecovery();
    const std::shared_ptr<ControlledTradeGameplay>& controlledGameplay() const
    {
        return m_controlledGameplay;
    }
    const std::shared_ptr<ControlledTradeLease>& controlledLease() const { return m_controlledLease; }
    // The save counter the controlled game's save must carry while it is continued from its title screen.
    const std::optional<std::uint32_t>& controlledExpectedCounter() const
    {
        return m_controlledExpectedCounter;
    }
    // The evolution of a received Pokémon, told once for the save scope it happened in.
    const std::optional<std::pair<pryltrade::ServiceSaveScope, std::string>>& completedEvolution() const
    {
        return m_completedEvolution;
    }
    // The message of the evolution told for the admitted save's scope; taken once, cleared in any case.
    std::optional<std::string> takeCompletedEvolutionMessage();
    // The trade requests that ended with nothing traded since last asked: those trade recovery ended, and
    // the accepts the lost connection cut off before anything of them was journaled. Taken is not told: the
    // record of an accept that did not go through stays untold until endedTradeRequestTold, so that a word
    // queued and never seen is told again at a later start.
    std::vector<EndedTradeRequest> takeEndedTradeRequests();
    void endedTradeRequestTold(const std::string& requestID);

    // The saves of this device set aside in the character's folder rather than sent, and why, that the
    // player is still to be told of: those this run set aside, and at each admission those an
    // earlier run set aside but never told. Taken is not told: each keeps its marker until setAsideSaveTold,
    // so that a word queued and never seen is told at a later start.
    std::vector<SetAsideSave> takeSetAsideSaves();
    // The player saw the word of `save`: its marker goes.
    void setAsideSaveTold(const std::filesystem::path& save);

    // The committed trades the player is still to be told of, in order: those trade recovery finished in
    // the running game since last asked, and at each admission those a run before this one finished but
    // never told. Taken is not told: each keeps its record until tradeTold, so that a word queued and never
    // seen is told at a later start.
    std::vector<RecoveredTradeDelivery> takeRecoveredDeliveries();
    // The trade menu showed the trade of reservation `reservationID` complete, or the player saw its word.
    void tradeTold(const std::string& reservationID);

    // Trade requests: the trading screen's operations on the ledger request of the admitted save. The
    // request coordinator is built on first use and kept.
    TradeRequestCoordinator& tradeRequests();
    // The ledger's quote for the prepared pair; preparationChanged without one.
    QCoro::Task<TradeQuoteReview> quoteTrade(std::string peer, int ownSlot, int peerSlot);
    // Sends the quoted request; the preparation has served its purpose once it is sent.
    QCoro::Task<TradeRequestReview> confirmTrade(TradeQuoteReview review);
    // The open request of this player, either way; a request found ends the preparation.
    QCoro::Task<std::optional<TradeRequestReview>> inspectTradeRequest();
    // Whether the live game, the trade journal and the request still agree so that the player may accept,
    // decline or withdraw it now; playedOnSinceSave for an incoming request whose accept found the running
    // game played on since its save. Never fails: any doubt is unavailable.
    QCoro::Task<TradeRequestStanding> canActOnTradeRequest(TradeRequestReview review);
    // Declines an incoming request or withdraws the player's own.
    QCoro::Task<> cancelTrade(TradeRequestReview review);
    // Accepts an incoming request and has the committed trade delivered by the recovery path;
    // recoveryRequired when that could not run now (the trade stays committed and is delivered later).
    QCoro::Task<> acceptTrade(TradeRequestReview review);
    // The player pressed ACCEPT TRADE on the incoming request of `review`, whose requester the screen named
    // `peerName`: kept at once, so that a start after a crash before the journal holds the acceptance tells
    // her it did not go through. Until endAcceptPress() the request is the one in flight.
    void keepAcceptPress(const TradeRequestReview& review, std::string peerName);
    // The press is over: taken into the journal or shown failing where it was pressed, it is forgotten; an
    // accept the lost connection cut off is kept until its request is ended.
    void endAcceptPress();
    // Settles a cancelled or declined request against the admitted save, while nothing else holds the hub.
    QCoro::Task<> settleCancelledTrade(TradeRequestReview review);
    // Drops the online session, finishes controlled recovery and runs the game start again, which
    // delivers a committed trade; false when it could not run or did not admit play.
    QCoro::Task<bool> retryTradeRecovery();
    bool hasCancelledTradeSettlement() const { return m_cancelledTradeSettlement.has_value(); }

    // Installed by the owner: asks the player which move an evolving traded Pokémon forgets, and ends a
    // question still open.
    ChooseEvolutionMove chooseEvolutionMove;
    std::function<void()> cancelEvolutionChoice;
    const std::shared_ptr<prylservices::ServiceProfileClient>& evolutionCapabilitiesClient() const
    {
        return m_evolutionCapabilitiesClient;
    }

    // Makes the save a nuzlocke acquisition had the service accept, whose image the run already gave the
    // running game, the admitted online save: into the battery store and a new save session, watched from
    // there. Refused, changing nothing, unless the hub is otherwise quiet and the receipt is the joined
    // account's, the signed-in player's and the running cartridge's.
    QCoro::Task<> adoptNuzlockeAcquisition(
        pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image);
    bool nuzlockeAcquisitionInProgress() const { return m_nuzlockeAcquisitionInProgress; }

    // Game start: true when the game may play now, online or offline with its saves kept on the device.
    // One preparation runs at a time and later callers wait for it; false when it did not admit the game,
    // was skipped, or the hub was retired meanwhile. Never fails.
    QCoro::Task<bool> prepareForPlayback();
    // The selection whose game start last completed online.
    const std::optional<SaveReconciliationSelection>& managedReadySelection() const
    {
        return m_managedReadySelection;
    }

    // The social exchange: the model's requests under this hub's account and save session (the model's and
    // the hub's own take turns, as the client carries one at a time), the exchange's delivery into the
    // game's save, and leaving it when the meeting menu closes.
    using SocialJSON = prylservices::social::SocialJSON;
    QCoro::Task<SocialJSON> socialRequest(prylservices::social::ServiceSocialExchangeRequest request);
    QCoro::Task<SocialJSON> finishSocialDelivery(SocialJSON exchange);
    QCoro::Task<> closeSocialExchange();
    // The model's preparation of both games, the trade preparation's id once ready; and its completion,
    // which restarts the online session on the save the exchange left.
    QCoro::Task<std::string> prepareSocial(std::string peer);
    QCoro::Task<> completeSocial();
    // The exchanges and gifts the player is still to be told of, once the game holds what they moved (a
    // session is admitted): each this device settled, in this run or an earlier one, that the exchange menu
    // did not show complete, and each the player accepted that ended with nothing moved as the service never
    // took the acceptance. Taken is not told: each keeps its record until exchangeTold, so that a word
    // queued and never seen is told at a later start.
    std::vector<FinishedExchange> takeFinishedExchanges();
    // The exchange menu showed the exchange `exchangeID` complete, or the player saw its word: it is told.
    void exchangeTold(const std::string& exchangeID);
    bool socialApplying() const { return m_socialApplying; }
    bool socialRestoring() const { return m_socialRestoring; }

    // Installed by the owner after construction, when it wants them.
    std::function<void(const std::string&)> onStatus;
    std::function<QCoro::Task<>()> beforeNuzlockeSaveCommit;
    std::function<QCoro::Task<>(pryltrade::ServiceSaveReceipt)> afterNuzlockeSaveCommit;
    // Resets the trading screen's controller for a new save state when a prepared trade is dropped or the
    // online session ends.
    std::function<void()> invalidateTrading;

private:
    SaveTradeCoordinator(std::shared_ptr<prylservices::QuorServices> services,
        std::shared_ptr<prylruntime::EmulatorSession> session,
        std::shared_ptr<prylruntime::BatterySaveStore> store, Ports ports);

    std::unique_ptr<SaveReconciliation> makeReconciliation();
    std::unique_ptr<OrdinarySaveRecovery> makeOrdinaryRecovery();
    // Whether an ordinary save of the account may still be on its way to the service.
    QCoro::Task<bool> hasPendingOrdinarySave(std::string accountID);

    // Throws retired once the hub moved on from `epoch`.
    void requireEpoch(std::uint64_t epoch) const;
    static void stopWatch(const std::shared_ptr<prylruntime::GameSaveObservation>& observation,
        const std::shared_ptr<prylruntime::RAMMutationPermit>& permit);
    void retire(bool preservingPausedGame);
    // Clears the admission, keeping its watch as the draining one and an unacknowledged save it saw as
    // the retired completion.
    void retireAdmissionObservation();
    // Settles the draining watch and the retired completion once the game stands still and the journal
    // holds exactly that save's upload on the retired head; localRecoveryRequired keeps both.
    QCoro::Task<> finishRetiredObservation(std::uint64_t epoch);
    // Takes the admitted session down and settles its watch before the service's save replaces the battery.
    QCoro::Task<> prepareForAuthoritativeRestore(std::uint64_t epoch);

    // Game-start preparation, one run for the revision `epoch`; never fails.
    static QCoro::Task<bool> runPreparation(std::weak_ptr<SaveTradeCoordinator> weak, std::uint64_t epoch);
    QCoro::Task<bool> performPreparation(std::uint64_t epoch);
    // The stages up to the admission; false when the hub moved on from `epoch`, throws for the failure tail.
    QCoro::Task<bool> prepareStages(std::uint64_t epoch);
    QCoro::Task<bool> startOffline(SaveReconciliationSelection selection, std::uint64_t epoch);
    bool isAlreadyAdmitted(
        const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account) const;
    enum class AdmissionEntry { reconcile, resume, ordinaryRetry };
    QCoro::Task<bool> admitSession(ReconciledSaveSession session, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::uint64_t epoch, AdmissionEntry entry);
    QCoro::Task<bool> retryOrdinarySave(ReconciledSaveSession session, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::uint64_t epoch);
    // Sets aside the retained save that another device's save overtook, so that `session` is admitted on
    // the service's save.
    QCoro::Task<> setAsideOrdinarySave(ReconciledSaveSession session);
    // Journals `battery`, a save of this device never sent, as an upload on `head` replacing `journaled`, and
    // settles it as one the service never received: it is then retained, to be sent again on the session's
    // head as such an upload is.
    QCoro::Task<> retainUnsentSave(pryltrade::ServiceSaveReceipt head, prylruntime::BatterySaveImage battery,
        std::optional<OrdinarySaveSnapshot> journaled);
    // At an admission: each save set aside that the player was never told of.
    void recallSetAsideSaves();
    QCoro::Task<bool> failPreparation(std::exception_ptr failure, std::uint64_t epoch);
    void publish(const std::string& status) const;
    // The name another player goes by in the world, while the presence roster holds them.
    std::optional<std::string> peerName(const std::string& playerID) const;
    // No trade work, no unsettled or retained save and no campaign replacement holds the game.
    bool isQuietForAdoption() const;

    // Game start's social stage: false when the exchange still waits for the other player.
    QCoro::Task<bool> restoreSocialDelivery(SaveReconciliationSelection selection);
    // Whether the admitted session already stands on the save the model's exchange delivered, or a later one.
    bool admittedOnSocialDelivery() const;
    // Keeps the record of `exchange` that the player is told of once it is settled, before this device
    // delivers or settles its share of it, and returns it.
    pryltradestorage::UntoldExchange keepUntoldExchange(
        const SocialJSON& exchange, const SaveReconciliationAccount& account, const std::string& romSHA1);
    // One more exchange for takeFinishedExchanges, unless it is there already.
    void tellExchange(pryltradestorage::UntoldExchange exchange);
    // At a game start for `account`, after its exchanges `listed` were settled: each exchange an earlier run
    // kept and never told that the service shows this player collected; one that ended with nothing moved
    // is forgotten.
    QCoro::Task<> recallUntoldExchanges(SocialJSON::Array listed, SaveReconciliationAccount account);
    // The service's record of the kept `exchange`: the one `listed` holds, else read again; none when it
    // cannot be read now.
    QCoro::Task<std::optional<SocialJSON>> currentExchange(
        const SocialJSON::Array& listed, const pryltradestorage::UntoldExchange& exchange);
    // The press of ACCEPT of the exchange `exchangeID` the model holds, kept before its request is sent:
    // until the service answers, it is the only trace that the player accepted, so that she is told if the
    // service never took it, even by an app killed meanwhile. Forgotten once the service answered the accept,
    // or once the exchange's own record is kept.
    void keepExchangeAccept(const std::string& exchangeID);
    void forgetExchangeAccept(const std::string& exchangeID);
    // `current` is the service's record of an exchange, as a game start finds it or a cancel of it left it:
    // an accept kept for it that it ended with nothing moved is told as an acceptance that did not go
    // through; one the service moved on from is its own to tell, and forgotten; one still offered stays.
    void settleExchangeAccept(const SocialJSON& current);
    // At a game start for `account`, after its exchanges `listed` were settled: each accept kept for it of
    // an exchange not listed is settled by the service's record of it.
    QCoro::Task<> recallExchangeAccepts(SocialJSON::Array listed, SaveReconciliationAccount account);
    QCoro::Task<SocialJSON> deliverSocial(SocialJSON exchange);
    // Boots the exchange's target in a second session and stores the delivery of the save the game wrote;
    // the stored request.
    QCoro::Task<std::vector<std::uint8_t>> sealSocialDelivery(SocialJSON exchange,
        SaveReconciliationSelection selection, SaveReconciliationAccount account, std::string origin);

    // Game start's recovery stages: the first reconciliation's `failure` settled by recovering and
    // delivering the interrupted trade, then the session admission; other failures are thrown on.
    QCoro::Task<bool> recoverBeforePlay(std::exception_ptr failure, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::uint64_t epoch);
    QCoro::Task<bool> deliverRecovered(RecoveredTradeSession recovered, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::uint64_t epoch);
    // The trade of `recovered` still to be told, in the words its delivery tells it.
    pryltradestorage::UntoldTrade untoldDelivery(const RecoveredTradeSession& recovered) const;
    // The name of `peerPlayerID`, the other player of the trade `journal` holds, to tell the trade by; empty
    // when neither its request nor the roster names them.
    std::string tradePeerName(
        const pryltradestorage::TradeJournalSnapshot& journal, const std::string& peerPlayerID) const;
    // One more trade for takeRecoveredDeliveries, unless one of its reservation is there already or was told
    // in this run.
    void tellDelivery(pryltradestorage::UntoldTrade trade);
    // At an admission for `account`: each trade an earlier run kept and never told whose reservation the
    // journal shows collected; one it shows released went another way and is forgotten.
    void recallUntoldTrades(const SaveReconciliationAccount& account);
    // The phase the journal holds the reservation of `trade` in; none when it holds none.
    std::optional<pryltradestorage::TradeJournalPhase> journaledPhase(
        const pryltradestorage::UntoldTrade& trade) const;
    // Has `trade` told at once when the journal shows the game received it (its delivered save synchronized
    // with the service, or collected): its delivery failed after the step that made it true.
    void tellIfReceived(const pryltradestorage::UntoldTrade& trade);
    QCoro::Task<> acceptTradeSteps(TradeRequestReview review);
    // Ends, on the ledger, each request of an acceptance kept that neither the journal nor a press in flight
    // holds, and has it told unless it was; `open` is the request the ledger reports open, none once ended.
    QCoro::Task<std::optional<TradeRequestReview>> settleAcceptPresses(
        std::optional<TradeRequestReview> open);
    // At a game's start, before it shows in the world: settles each acceptance an earlier run kept, so that
    // the requester sees the request end while this player is still away; a failure is left to the first
    // look at trades.
    QCoro::Task<> settleAcceptPressesAtStart();
    // Keeps the player's own request just sent with the name its receiver is listed by, to name them in
    // what becomes of it.
    void keepOwnRequest(const TradeRequestReview& requested);
    // The acceptance cut off or settled, told to the player once, for takeEndedTradeRequests.
    void tellAcceptNotMade(const pryltradestorage::UntoldTradeRequest& accept);
    // Moves what trade recovery ended to the endings still to be told, naming each other player as the
    // player saw them when asking or accepting.
    void gatherRecoveredEndings();
    // Taken to be told: forgotten once its request is ended, else kept as told.
    void acceptTold(const std::string& requestID);
    // Trade preparation wiring and baseline.
    std::shared_ptr<TradePreparationCoordinator> makeTradePreparation();
    // The preparation coordinator's claim, save and releaseClaim ports.
    QCoro::Task<bool> claimTradePreparation(TradePreparationClaim claim);
    QCoro::Task<TradeRequestBaseline> saveTradePreparation(TradePreparationClaim claim);
    void releaseTradePreparationClaim(const TradePreparationClaim& claim);
    // Drops the social exchange's preparation and its claim on the running game, if one is held.
    void endSocialPreparation();
    // Prepares both games for an exchange with `peer` (prepareSocial's steps, which it ends on failure).
    QCoro::Task<std::string> readySocialPreparation(std::string peer, std::uint64_t epoch);
    // A preparation that failed, while the hub is still the one of `epoch`, is cancelled at the service
    // and let go of, with the game it claimed.
    QCoro::Task<> abandonSocialPreparation(std::uint64_t epoch);
    // The live conditions of a preparation eligibility check that began at `epoch`.
    bool preparationConditionsHold(const ReconciledSaveSession& base, std::uint64_t epoch,
        const std::function<bool()>& hostEligible) const;
    // Whether the coordinator's ineligible start was the empty party this very session refused with.
    QCoro::Task<bool> startRefusedForEmptyParty(
        std::string peer, std::uint64_t epoch, std::optional<ReconciledSaveSession> admitted);
    QCoro::Task<TradeRequestBaseline> headTradeBaseline(
        pryltrade::ServiceSaveReceipt head, SaveReconciliationAccount account, std::uint64_t epoch);
    QCoro::Task<std::optional<TradeRequestBaseline>> cachedTradeBaseline(
        SaveReconciliationAccount account, std::uint64_t epoch);
    QCoro::Task<TradeRequestBaseline> freshTradeBaseline(std::optional<TradePreparationClaim> claim,
        SaveReconciliationAccount account, bool settleForLocalPicker, std::uint64_t epoch);
    // The fresh baseline's steps once the game is taken; the caller retires the session on failure.
    QCoro::Task<TradeRequestBaseline> controlledTradeBaseline(ReconciledSaveSession admitted,
        SaveReconciliationAccount account, bool settleForLocalPicker, std::uint64_t epoch);
    // Trade requests and their settlement.
    std::shared_ptr<TradeRequestCoordinator> makeTradeRequests();
    // Retires the trade preparation and forgets its pair and progress once a request took its place.
    void endTradePreparation();
    // Whether the request may be acted on; throws where it may not be told.
    QCoro::Task<bool> agreesWithTradeRequest(TradeRequestReview review);
    // Runs the delivery's own proof that the running game is still exactly the save of `baseline`, then
    // gives the game back; playedOnSinceSave where the game was played on since that save.
    QCoro::Task<> requireLiveTradeSave(TradeRequestBaseline baseline);
    // Whether the live-save proof failed because the game changed since the trade's save (its party, its
    // PC, its own later save, …) rather than for a reason of its own.
    static bool playedOnSinceTradeSave(const std::exception_ptr& failure);
    // Watches the player's next in-game save of `selection` while `revision` stays `epoch`.
    QCoro::Task<> watchGameSaves(SaveReconciliationSelection selection, std::uint64_t epoch);
    // The move choices to send with a trade of `given` for `incoming` on `head`; none when the peer did
    // not opt in or the service negotiates no trade evolution. UndeliverableTradeError when the game
    // could not take `incoming` as it evolves with them.
    QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>> prepareEvolutionSelection(
        pryltrade::PartyMon incoming, pryltrade::PartyMon given, pryltrade::ServiceSaveReceipt head,
        bool peerOptedIn);
    QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>> selectEvolutionMoves(
        pryltrade::PartyMon incoming, pryltrade::PartyMon given, pryltrade::ServiceSaveReceipt head,
        std::shared_ptr<prylservices::ServiceProfileClient> capabilities);
    // UndeliverableTradeError when the game's delivery would refuse `incoming`, evolved by `evolution`,
    // received for `given` in the baseline's party under `serviceName`, the name the service's request
    // gives it (none before there is a request): a trade it could never finish is refused before it is
    // committed. Judged by the delivery's own rules, with the names and limits it plans with.
    QCoro::Task<> requireReceivable(TradeRequestBaseline baseline, pryltrade::PartyMon incoming,
        pryltrade::PartyMon given, std::optional<pryltrade::TradeEvolutionCalculation> evolution,
        std::optional<std::vector<std::uint8_t>> serviceName = std::nullopt) const;
    // Fails unless the settlement is still the hub's, on the same admitted save, account, screen and
    // presence, the hub is otherwise idle and no ordinary upload is pending.
    QCoro::Task<> requireCancelledTradeSettlement(CancelledTradeSettlement settlement);
    void checkCancelledTradeSettlement(const CancelledTradeSettlement& settlement) const;
    // The hub is quiet: no game start, controlled gameplay, recovered trade or unsettled save.
    bool isIdleForSettlement() const;
    // The watch of a scripted-autosave cartridge still proves the admitted head.
    bool observationMatchesHead(const ReconciledSaveSession& admission) const;
    // A ledger action of the trade recovery; while a cancelled trade is settled, only past its guard.
    QCoro::Task<pryltrade::ServiceLedgerTradeReply> sendRecoveryTrade(
        pryltrade::ServiceLedgerTradeAction action);
    // Controlled gameplay hosting.
    std::unique_ptr<TradeRecoveryCoordinator> makeTradeRecovery();
    std::unique_ptr<TradeDeliveryCoordinator> makeTradeDelivery();
    // Installs controlled gameplay on the running game of `selection` and takes its lease.
    QCoro::Task<ControlledTradeGameplay::Lease> prepareControlled(
        SaveReconciliationSelection selection, std::string lineage, std::uint32_t counter);
    QCoro::Task<> acknowledgeControlledBattery(ControlledBatteryCommit battery);
    // Journals a save controlled gameplay made of a trade baseline as an ordinary upload on `base`.
    QCoro::Task<> retainControlledOrdinary(
        prylruntime::CompletedGameSave proof, ControlledBatteryCommit battery, ReconciledSaveSession base);
    QCoro::Task<> performControlledRelease();
    // Forgets the controlled game, its lease, trade and baseline once its host is released.
    void clearControlledHosting();
    QCoro::Task<bool> performControlledRecovery();
    QCoro::Task<bool> recoverRetiredGameplay(std::shared_ptr<ControlledTradeGameplay> retired);
    // The recovery and delivery ports that act on the running game.
    QCoro::Task<TradeRecoveryRestoration> restoreForTrade(
        prylruntime::AuthoritativeBatteryReplacement replacement,
        std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit);
    QCoro::Task<std::shared_ptr<const HeldLiveTradeBaseline>> preserveLiveTrade(
        TradeRecoverySelection selection, SaveReconciliationAccount account);
    QCoro::Task<ControlledSaveCompletion> deliverTrade(
        RecoveredTradeSession recovered, std::function<QCoro::Task<void>(pryltrade::TradeDeliveryPlan)> seal);

    // Never change after construction.
    const std::shared_ptr<prylservices::QuorServices> m_services;
    const std::shared_ptr<prylruntime::EmulatorSession> m_session;
    const std::shared_ptr<prylruntime::BatterySaveStore> m_store;
    const Ports m_ports;
    const std::filesystem::path m_supportDirectory;
    const std::shared_ptr<pryltradestorage::TradeJournal> m_journal;
    const std::shared_ptr<OrdinarySaveJournalWorker> m_ordinarySaves;
    // The trades the player is still to be told of, kept beside the trade journal, and the exchanges.
    const pryltradestorage::UntoldTrades m_untoldTrades;
    // The player's requests and acceptances whose end may still be told.
    const pryltradestorage::UntoldTradeRequests m_untoldRequests;
    const SetAsideSaves m_setAsideSaves;
    const AdmittedSaves m_admittedSaves;
    const pryltradestorage::UntoldExchanges m_untoldExchanges;
    // The presses of ACCEPT of an exchange the service may not have taken, one record of the exchange each.
    const pryltradestorage::UntoldExchanges m_exchangeAccepts;

    // Trade delivery under controlled gameplay.
    std::shared_ptr<ControlledTradeGameplay> m_controlledGameplay;
    std::optional<RecoveredTradeSession> m_controlledTrade;
    std::optional<ReconciledSaveSession> m_controlledBase;
    std::optional<ReconciledSaveSession> m_liveRecoveryBase;
    std::optional<CancelledTradeSettlement> m_cancelledTradeSettlement;
    bool m_controlledRetired = false;
    std::shared_ptr<ControlledTradeLease> m_controlledLease;
    std::optional<std::uint32_t> m_controlledExpectedCounter;
    std::shared_ptr<QCoro::Task<>> m_controlledReleaseTask;
    std::shared_ptr<QCoro::Task<bool>> m_controlledRecoveryTask;
    std::optional<std::pair<pryltrade::ServiceSaveScope, std::string>> m_completedEvolution;
    std::vector<pryltradestorage::UntoldTrade> m_recoveredDeliveries;
    // The reservations whose trades the player was told in this run: a delivery that goes on after the
    // telling (collected once the service is back) keeps no record to tell again.
    std::set<std::string> m_tradesToldInRun;
    std::vector<SetAsideSave> m_untoldSetAsideSaves;
    // The ended requests still to be told: accepts the lost connection cut off before their reservation was
    // journaled or that a start found pressed and never journaled, which no recovery ends, and those trade
    // recovery ended, named from the acceptances kept.
    std::vector<EndedTradeRequest> m_untoldEndings;
    // The acceptance pressed and not yet over, and whether the lost connection cut it off.
    std::optional<pryltradestorage::UntoldTradeRequest> m_acceptPress;
    bool m_acceptCutOff = false;
    // Kept acceptances whose request the ledger no longer holds open.
    std::set<std::string> m_endedAccepts;
    // The incoming request whose accept found the running game played on since the request's save.
    std::optional<std::string> m_playedOnRequest;
    // The trade recovery under way restored the trade's save over a game played on since.
    bool m_tradeSaveRestoredOverPlay = false;
    // The capabilities client of the evolution selection in progress.
    std::shared_ptr<prylservices::ServiceProfileClient> m_evolutionCapabilitiesClient;
    std::optional<TradePreparationClaim> m_preparationClaim;
    bool m_nuzlockeAcquisitionInProgress = false;
    std::optional<TradePreparedPair> m_preparedTradePair;
    std::optional<TradePreparationProgress> m_tradePreparationProgress;
    std::optional<TradeRequestBaseline> m_preparedTradeBaseline;
    std::optional<NativePreparationRefusal> m_nativePreparationRefusal;

    // The online session.
    std::optional<ReconciledSaveSession> m_admission;
    std::optional<ReconciledSaveSession> m_profileRenewalBase;
    std::optional<PausedGame> m_pausedGame;
    bool m_renewingProfileCredential = false;
    std::optional<std::pair<SaveReconciliationSelection, SaveReconciliationAccount>> m_newCampaign;
    std::optional<ReplacementGameplay> m_replacementGameplay;

    std::optional<RecoveredTradeSession> m_recoveredTrade;
    std::optional<RetainedOrdinarySave> m_retainedOrdinarySave;
    std::optional<Preparation> m_preparation;
    std::optional<SaveReconciliationSelection> m_managedReadySelection;
    // The last game-start preparation failed because the service refused the retained ordinary upload.
    bool m_retryUploadRefused = false;

    // The watch on the game's in-game saves and what a retired watch left behind.
    std::shared_ptr<prylruntime::GameSaveObservation> m_saveObservation;
    std::shared_ptr<prylruntime::RAMMutationPermit> m_savePermit;
    std::optional<RetiredCompletion> m_retiredCompletion;
    std::optional<DrainingSaveObservation> m_drainingSave;
    std::uint64_t m_revision = 0;

    // The retry clock: consecutive failures (0 to 6), consecutive refusals, and the uptime in seconds at
    // which the next automatic retry is due.
    int m_syncRetryFailures = 0;
    double m_syncRetryAt = 0;
    int m_syncRefusals = 0;
    // The step the running save preparation has reached, which its failure's log line names.
    const char* m_preparationStep = "";
    // The game whose start stopped at a committed trade it refused to take, and what the player reads.
    struct UndeliverableTrade {
        SaveReconciliationSelection selection;
        std::string text;
    };
    std::optional<UndeliverableTrade> m_undeliverableTrade;
    bool m_socialApplying = false;
    bool m_socialRestoring = false;
    std::vector<pryltradestorage::UntoldExchange> m_finishedExchanges;
    // The accepts that ended with nothing moved, to be told as such.
    std::vector<pryltradestorage::UntoldExchange> m_endedExchangeAccepts;
    platform::TakeTurns m_socialTurns;

    // Campaigns.
    CampaignReplacementFiles m_replacementFiles;

    // Built on first use.
    std::unique_ptr<SaveReconciliation> m_reconciliation;
    std::unique_ptr<OrdinarySaveRecovery> m_ordinaryRecovery;
    std::shared_ptr<prylservices::social::QuorSocialExchangeModel> m_social;
    std::shared_ptr<TradePreparationCoordinator> m_tradePreparation;
    std::shared_ptr<TradeRequestCoordinator> m_tradeRequests;
    std::unique_ptr<TradeRecoveryCoordinator> m_tradeRecovery;
    std::unique_ptr<TradeDeliveryCoordinator> m_tradeDelivery;
};

} // namespace prylsavecoordinator
