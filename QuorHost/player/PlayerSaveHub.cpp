/*
 * Connects the save and trade coordinator, and the online meeting, to the player model. Two
 * factories hand out callbacks that hold the model through a QPointer, and the methods below them
 * do the work: naming the running cartridge, handing over its ROM, and giving the world companions
 * an identity validated from saved bytes. Methods that await remember the token or game life they
 * began with and compare it afterwards, so an answer for a replaced cartridge is refused. Refusals
 * here are mostly thrown as SaveReconciliationError, which the caller has to expect from the
 * ports.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/character/PlayerCharacterSettings.hpp"
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"

#include "QuorHost/ferry/QuorFerryNativeDestination.hpp"
#include "QuorHost/player/LiquidCrystalGeography.hpp"
#include "QuorHost/savehub/OnlineMeeting.hpp"
#include "QuorHost/support/OffThread.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <QPointer>
#include <QTimer>

namespace quorhost {

namespace {

using prylsavecoordinator::SaveReconciliationError;
using prylsavecoordinator::SaveReconciliationSelection;

// Marked noreturn so that a port with a result can refuse in one statement and needs no dummy
// value to return afterwards.
[[noreturn]] void failSaveHubPort(SaveReconciliationError::Case failure)
{
    throw SaveReconciliationError(failure);
}

// Keeps order and duplicates, and reads the texts as UTF-8; an empty vector gives an empty list.
QStringList toStringList(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const auto& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

} // namespace

// The order matters: the ports are filled, the hub is created from them, its own hooks are set,
// and only then is it shared with the controlled gameplay. Whether a character is joined is read
// once, here, so the character must be joined before the hub is made for the initializing ports to
// be set.
std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> PlayerModel::makeSaveTradeCoordinator()
{
    using Ports = prylsavecoordinator::SaveTradeCoordinatorPorts;
    using Case = SaveReconciliationError::Case;
    // The hub may be held by others for longer than the model lives. A guarded pointer lets the
    // ports notice that, and does not make the hub an owner of the model.
    QPointer<PlayerModel> self(this);
    Ports ports;
    // A missing model counts as no cartridge when an identity or ROM is asked for, and as retired
    // when the port would have changed or continued something.
    ports.identity = [self]() -> QCoro::Task<SaveReconciliationSelection> {
        if (!self)
            failSaveHubPort(Case::noCartridge);
        co_return co_await self->saveHubSelection();
    };
    ports.rebind = [self](prylruntime::AuthoritativeRestoreReceipt receipt, Bytes bytes) -> QCoro::Task<> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_await self->rebindAuthoritativeCartridge(std::move(receipt), std::move(bytes));
    };
    ports.connect = [self](SaveReconciliationSelection selection) -> QCoro::Task<> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_await self->connectSaveHubPresence(std::move(selection));
    };
    ports.romData = [self](SaveReconciliationSelection selection) {
        if (!self)
            failSaveHubPort(Case::noCartridge);
        return self->saveHubROM(selection);
    };
    ports.gameplayPorts = controlledGameplayPortsPort(self);
    ports.releaseControlledHost = releaseControlledHostPort(self);
    // Passes no reservation and false, whereas the regional admission's commit passes the
    // reservation it was given and true.
    ports.commitRetiredBattery
        = [self](prylruntime::CompletedBatterySave battery, prylruntime::CompletedGameSave proof)
        -> QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_return co_await self->m_controlledGameplay->commitBattery(
            std::move(battery), std::move(proof), nullptr, false);
    };
    // The two false values stand for a trade that is not incoming and not yet presented, as the
    // claim port below shows by filling the same places from its direction and its flag.
    ports.canPrepareLocalTrade
        = [self](prylsavecoordinator::ReconciledSaveSession session, std::string peer) {
              return self && self->canPrepareTrade(session, peer, false, false);
          };
    ports.canClaimTradePreparation
        = [self](prylsavecoordinator::TradePreparationClaim claim, bool presented) {
              return self
                  && self->canPrepareTrade(claim.session, claim.peerPlayerID,
                      claim.direction == pryltrade::ServiceLedgerTradeDirection::incoming, presented);
          };
    // Throws the trade preparation error rather than the reconciliation error used by the
    // neighbouring ports, so a handler for one does not catch the other by its own type.
    ports.showTradePreparation = [self](prylsavecoordinator::TradePreparationClaim claim) -> QCoro::Task<> {
        if (!self)
            throw prylsavecoordinator::TradePreparationError(
                prylsavecoordinator::TradePreparationError::Case::retired);
        co_await self->presentTradePreparation(std::move(claim));
    };
    ports.tradePresentationID
        = [self]() -> std::optional<QUuid> { return self ? self->tradePresentationID() : std::nullopt; };
    // Captures nothing and builds the destination from the request alone, so it still works after
    // the model is gone.
    ports.socialDestination = [](prylsavecoordinator::SocialDestinationRequest request) {
        return std::make_shared<QuorFerryNativeDestination>(std::move(request.profile),
            std::move(request.romSHA1), std::move(request.exchange), std::move(request.valid));
    };
    ports.continueSavedGame
        = [self](prylsavecoordinator::ReconciledSaveSession session) -> QCoro::Task<bool> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_return co_await self->continueAdmittedGame(std::move(session));
    };
    // With nobody joined, a null profile is passed on to the check of whether the geography
    // applies.
    ports.needsGeographyContinue
        = [self](prylsavecoordinator::ReconciledSaveSession session) -> QCoro::Task<bool> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_return co_await LiquidCrystalGeography::continuePending(
            LiquidCrystalGeography::required(self->m_core.joined ? &self->m_core.joined->profile : nullptr),
            self->m_core.session, std::move(session));
    };
    // Leads to saveLiquidCrystalRelocation, which throws on failure, so a normal return means the
    // repaired game has been saved and persisted.
    ports.saveGeographyRepair
        = [self](prylsavecoordinator::ReconciledSaveSession session,
              std::shared_ptr<prylruntime::GameSaveObservation> observation) -> QCoro::Task<> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_await self->saveLiquidCrystalRelocation(std::move(session), std::move(observation));
    };
    ports.supportDirectory = m_supportDirectory;
    // Only a joined character's profile is set up by the hub, and only its campaign is its authority's.
    if (m_core.joined) {
        ports.joinedAuthorityAccount = m_core.joined->authorityAccount;
        // Evaluated now and stored as a plain value: a profile that leaves the initializing state
        // later does not change what this hub was told.
        ports.joinedCanInitialize
            = m_core.joined->profile.state == prylservices::ServiceGameProfile::State::initializing;
        ports.initializeFreshGame = [self](SaveReconciliationSelection selection) -> QCoro::Task<> {
            if (!self)
                failSaveHubPort(Case::retired);
            co_await self->initializeFreshProfile(std::move(selection));
        };
    }
    // The ports are moved away here, so a port assigned after this line would not reach the hub.
    // The hooks that follow are set on the hub itself.
    auto hub = prylsavecoordinator::SaveTradeCoordinator::create(
        m_core.services, m_core.session, m_batterySaveStore, std::move(ports));
    // Each prompt gets a fresh id, so two prompts with the same move and the same current moves
    // can still be told apart.
    hub->chooseEvolutionMove
        = [self](prylsavecoordinator::TradeEvolutionMovePrompt prompt) -> QCoro::Task<std::optional<int>> {
        if (!self)
            throw prylsavecoordinator::TradeRequestError(
                prylsavecoordinator::TradeRequestError::Case::retired);
        co_return co_await self->requestEvolutionMove(
            QuorEvolutionMovePrompt { QUuid::createUuid(), QString::fromStdString(prompt.moveName),
                toStringList(prompt.currentMoves), prompt.protectedSlots });
    };
    hub->cancelEvolutionChoice = [self] {
        if (self)
            self->cancelEvolutionMove();
    };
    if (joinedNuzlocke()) {
        // The owner is looked up for each commit rather than captured, and the local shared
        // pointer keeps it alive while it is awaited. Without an owner the hook does nothing and
        // the commit goes on.
        hub->beforeNuzlockeSaveCommit = [self]() -> QCoro::Task<> {
            if (const std::shared_ptr<QuorNuzlockeOwner> owner
                = self ? self->m_nuzlocke->saveCommitOwner() : nullptr)
                co_await owner->beforeSaveCommit();
        };
        hub->afterNuzlockeSaveCommit = [self](pryltrade::ServiceSaveReceipt receipt) -> QCoro::Task<> {
            const std::shared_ptr<QuorNuzlockeOwner> owner
                = self ? self->m_nuzlocke->saveCommitOwner() : nullptr;
            if (!owner)
                co_return;
            // The owner takes the receipt first and the run is told afterwards, so a receipt the
            // owner fails on is not noted as accepted. The model is tested again because it may
            // have gone during the await.
            co_await owner->acceptedSave(std::move(receipt));
            if (self)
                self->m_nuzlocke->saveAccepted();
            // The final save of an ended replacement-region run is in: the run is finished in a task of its
            // own, once the hub's request has returned.
            if (self && owner->ended() && owner->replacementRegion())
                QTimer::singleShot(0, self.data(), [self, owner] {
                    if (self)
                        self->finishReplacementNuzlockeRun(owner);
                });
        };
    }
    // Shared last, when the hooks are in place, so the controlled gameplay does not see a
    // half-prepared hub.
    m_controlledGameplay->setSaveTrade(hub);
    return hub;
}

// Uses the same selection and ROM methods as the coordinator, so both apply the same cartridge
// checks. Whether the run is a Nuzlocke is fixed when the meeting is made, while the ROM id is
// asked for anew on each call.
std::unique_ptr<MeetingCompanion> PlayerModel::makeOnlineMeeting(
    std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
{
    QPointer<PlayerModel> self(this);
    return std::make_unique<OnlineMeeting>(
        std::move(hub), m_core.services,
        [self]() -> QCoro::Task<SaveReconciliationSelection> {
            if (!self)
                failSaveHubPort(SaveReconciliationError::Case::noCartridge);
            co_return co_await self->saveHubSelection();
        },
        [self](const SaveReconciliationSelection& selection) {
            if (!self)
                failSaveHubPort(SaveReconciliationError::Case::noCartridge);
            return self->saveHubROM(selection);
        },
        joinedNuzlocke(),
        [self]() -> std::optional<std::string> {
            if (!self || !self->m_core.ownedCartridge)
                return std::nullopt;
            return self->m_core.ownedCartridge->romID;
        });
}

// Joins two views of the cartridge: the token comes from the model, the hash and generation from
// the running session. If cartridge A is replaced by B during the await, the tokens differ and the
// selection is refused, even if both use the same ROM.
QCoro::Task<SaveReconciliationSelection> PlayerModel::saveHubSelection()
{
    QPointer<PlayerModel> self(this);
    if (!m_core.ownedCartridge)
        failSaveHubPort(SaveReconciliationError::Case::noCartridge);
    const OwnedCartridge opened = *m_core.ownedCartridge;
    // The temporary shared pointer lives until the whole await is finished, so the session stays
    // alive even if the model releases it meanwhile.
    const prylruntime::EmulatorCartridgeIdentity running
        = co_await std::shared_ptr(m_core.session)->cartridgeIdentity();
    // The cartridge may have been replaced while the session answered.
    if (!self || !m_core.ownedCartridge || m_core.ownedCartridge->token != opened.token
        || running.romSHA1 != opened.romID)
        failSaveHubPort(SaveReconciliationError::Case::nativeIdentityChanged);
    co_return SaveReconciliationSelection { opened.token, running.romSHA1, running.generation };
}

QCoro::Task<> PlayerModel::connectSaveHubPresence(SaveReconciliationSelection selection)
{
    QPointer<PlayerModel> self(this);
    // Tests the model pointer before reading members, and is run both before the first await and
    // after the last one that precedes the changes.
    const auto holdsSelection = [&] {
        return self && m_core.ownedCartridge && m_core.ownedCartridge->token == selection.token
            && m_worldPresenceCartridge;
    };
    if (!holdsSelection())
        failSaveHubPort(SaveReconciliationError::Case::retired);
    // A copy, so that both companions get the cartridge this call began with and not one loaded
    // during the awaits.
    const WorldPresenceCartridge loaded = *m_worldPresenceCartridge;
    auto store = m_batterySaveStore;
    // The worker gets its own copies of the store handle and the ROM hash, and touches nothing of
    // the model.
    const std::optional<prylruntime::LoadedBatterySave> stored
        = co_await offThread([store, romID = selection.romSHA1] { return store->load(romID); });
    std::optional<Bytes> bytes;
    // A cartridge without a stored save is not an error: validation then receives no bytes, and
    // whatever identity results, even none, is passed on.
    if (stored)
        bytes = stored->image.bytes();
    const std::optional<ProvenSavedWorldIdentity> identity
        = co_await ProvenSavedWorldIdentity::validate(selection.romSHA1, std::move(bytes));
    // One check covers both awaits, because nothing of the model is read between them.
    if (!holdsSelection())
        failSaveHubPort(SaveReconciliationError::Case::retired);
    // Presence and overlay must be given the same identity, cartridge and generation, and both
    // have them before the connection is opened.
    m_core.companions.worldPresence->setProvenSavedIdentity(identity, loaded, selection.generation, true);
    m_core.companions.worldOverlay->setProvenSavedIdentity(identity, loaded, selection.generation);
    co_await m_core.companions.worldPresence->connectSavedCartridge(loaded, selection.generation);
}

// Unlike the connection above, this needs a proven identity: without one, or with a digest other
// than the receipt's, it throws before the companions are changed.
QCoro::Task<> PlayerModel::rebindAuthoritativeCartridge(
    prylruntime::AuthoritativeRestoreReceipt receipt, Bytes bytes)
{
    using Case = SaveReconciliationError::Case;
    QPointer<PlayerModel> self(this);
    if (!m_core.ownedCartridge || m_core.ownedCartridge->romID != receipt.context.romSHA1()
        || !m_worldPresenceCartridge)
        failSaveHubPort(Case::nativeIdentityChanged);
    const QUuid token = m_core.ownedCartridge->token;
    const WorldPresenceCartridge loaded = *m_worldPresenceCartridge;
    // Catches what the token alone would miss: if the generation was 4 at the start and is 5 after
    // validation, the restore is refused although the same cartridge is open.
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const std::optional<ProvenSavedWorldIdentity> identity
        = co_await ProvenSavedWorldIdentity::validate(receipt.context.romSHA1(), std::move(bytes));
    // The restored battery must be exactly the service's save, in the same game life.
    if (!self || m_core.lifecycleGeneration != lifecycle || !m_core.ownedCartridge
        || m_core.ownedCartridge->token != token || !identity
        || identity->imageDigest != receipt.context.rawDigest())
        failSaveHubPort(Case::nativeIdentityChanged);
    m_core.companions.worldPresence->setProvenSavedIdentity(identity, loaded, receipt.generation, false);
    m_core.companions.worldOverlay->setProvenSavedIdentity(identity, loaded, receipt.generation);
    // Runs last, after both companions hold the restored identity; a failure here reaches the
    // caller with that identity already set.
    co_await m_characterSettings->applyMigrationObedience();
}

// Hands over the ROM only if token and hash both match the open cartridge. A stale selection
// throws instead of returning empty bytes.
Bytes PlayerModel::saveHubROM(const SaveReconciliationSelection& selection) const
{
    if (!m_core.ownedCartridge || m_core.ownedCartridge->token != selection.token
        || m_core.ownedCartridge->romID != selection.romSHA1)
        failSaveHubPort(SaveReconciliationError::Case::noCartridge);
    return m_core.ownedCartridge->rom.bytes();
}

// Forwards the current answer of the meetings; the hub's port gives nullopt itself once the model
// is gone.
std::optional<QUuid> PlayerModel::tradePresentationID() const
{
    return m_meetings->presentationID();
}

} // namespace quorhost
