/*
 * Builds the coordinator through which a game's saves and trades run, and connects it to the
 * player. The work has two stages: a Ports value is filled and moved into create, then further
 * hooks are set on the finished hub, which is passed to the surroundings and returned. The
 * callbacks hold the assembly by QPointer, so the hub does not keep it alive. Once it is gone,
 * ports that must deliver something throw, while questions answer false or nullopt. What depends
 * on a joined character or a Nuzlocke run is decided once, while building.
 */
#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/ferry/QuorFerryNativeDestination.hpp"
#include "QuorHost/player/LiquidCrystalGeography.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <QPointer>
#include <QTimer>

namespace quorhost {

namespace {

using prylsavecoordinator::SaveReconciliationError;
using prylsavecoordinator::SaveReconciliationSelection;

// Keeps order and duplicates, so an index into the texts is still right for the list; no texts
// give an empty list.
QStringList toStringList(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const auto& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

} // namespace

std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> PlayerAssembly::makeSaveTradeCoordinator(
    const std::filesystem::path& supportDirectory)
{
    using Ports = prylsavecoordinator::SaveTradeCoordinatorPorts;
    using Case = SaveReconciliationError::Case;
    QPointer<PlayerAssembly> self(this);
    Ports ports;
    // The ports that start with this check rely on failSaveHubPort throwing: the next statement
    // dereferences self, so a version that returned would go on with a null pointer.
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
    ports.gameplayPorts = m_surroundings.controlledGameplayPorts();
    ports.releaseControlledHost = m_surroundings.releaseControlledHost();
    // The same commit as the ferry's commitBattery, but with no reservation and with the last
    // argument false.
    ports.commitRetiredBattery
        = [self](prylruntime::CompletedBatterySave battery, prylruntime::CompletedGameSave proof)
        -> QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_return co_await self->m_surroundings.commitControlledBattery(
            std::move(battery), std::move(proof), nullptr, false);
    };
    ports.canPrepareLocalTrade
        = [self](prylsavecoordinator::ReconciledSaveSession session, std::string peer) {
              return self && self->m_surroundings.canPrepareTrade(session, peer, false, false);
          };
    // Shares its check with canPrepareLocalTrade, which passes false for both flags. An outgoing
    // claim not yet presented therefore asks the same question as a local trade with that peer,
    // while an incoming one already on show passes true and true.
    ports.canClaimTradePreparation
        = [self](prylsavecoordinator::TradePreparationClaim claim, bool presented) {
              return self
                  && self->m_surroundings.canPrepareTrade(claim.session, claim.peerPlayerID,
                      claim.direction == pryltrade::ServiceLedgerTradeDirection::incoming, presented);
          };
    // A missing assembly is reported here as a TradePreparationError, not as the
    // SaveReconciliationError that failSaveHubPort throws.
    ports.showTradePreparation = [self](prylsavecoordinator::TradePreparationClaim claim) -> QCoro::Task<> {
        if (!self)
            throw prylsavecoordinator::TradePreparationError(
                prylsavecoordinator::TradePreparationError::Case::retired);
        co_await self->m_surroundings.presentTradePreparation(std::move(claim));
    };
    ports.tradePresentationID = [self]() -> std::optional<QUuid> {
        return self ? self->m_surroundings.tradePresentationID() : std::nullopt;
    };
    // Captures nothing, so it works whether or not the assembly still exists. The request arrives
    // by value, and its parts can be moved out.
    ports.socialDestination = [](prylsavecoordinator::SocialDestinationRequest request) {
        return std::make_shared<QuorFerryNativeDestination>(std::move(request.profile),
            std::move(request.romSHA1), std::move(request.exchange), std::move(request.valid));
    };
    ports.continueSavedGame
        = [self](prylsavecoordinator::ReconciledSaveSession session) -> QCoro::Task<bool> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_return co_await self->m_surroundings.continueAdmittedGame(std::move(session));
    };
    // Without a joined character, required is given a null profile instead of a pointer into the
    // joined state.
    ports.needsGeographyContinue
        = [self](prylsavecoordinator::ReconciledSaveSession session) -> QCoro::Task<bool> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_return co_await LiquidCrystalGeography::continuePending(
            LiquidCrystalGeography::required(self->m_core.joined ? &self->m_core.joined->profile : nullptr),
            self->m_core.session, std::move(session));
    };
    ports.saveGeographyRepair
        = [self](prylsavecoordinator::ReconciledSaveSession session,
              std::shared_ptr<prylruntime::GameSaveObservation> observation) -> QCoro::Task<> {
        if (!self)
            failSaveHubPort(Case::retired);
        co_await self->m_surroundings.saveGeographyRepair(std::move(session), std::move(observation));
    };
    ports.supportDirectory = supportDirectory;
    // Only a joined character's profile is set up by the hub, and only its campaign is its authority's.
    if (m_core.joined) {
        ports.joinedAuthorityAccount = m_core.joined->authorityAccount;
        // Worked out once, here: true only if the profile is in the initializing state now. A
        // later change of that state does not alter the port.
        ports.joinedCanInitialize
            = m_core.joined->profile.state == prylservices::ServiceGameProfile::State::initializing;
        ports.initializeFreshGame = [self](SaveReconciliationSelection selection) -> QCoro::Task<> {
            if (!self)
                failSaveHubPort(Case::retired);
            co_await self->m_surroundings.initializeFreshProfile(std::move(selection));
        };
    }
    // The ports are moved away here, so each one has to be set above this line; what follows can
    // only be set on the hub itself.
    auto hub = prylsavecoordinator::SaveTradeCoordinator::create(
        m_core.services, m_core.session, m_surroundings.batterySaves(), std::move(ports));
    // Each prompt gets a fresh identifier, so two prompts for the same move can still be told
    // apart. The strings are converted to Qt's types on the way.
    hub->chooseEvolutionMove
        = [self](prylsavecoordinator::TradeEvolutionMovePrompt prompt) -> QCoro::Task<std::optional<int>> {
        if (!self)
            throw prylsavecoordinator::TradeRequestError(
                prylsavecoordinator::TradeRequestError::Case::retired);
        co_return co_await self->m_surroundings.requestEvolutionMove(
            QuorEvolutionMovePrompt { QUuid::createUuid(), QString::fromStdString(prompt.moveName),
                toStringList(prompt.currentMoves), prompt.protectedSlots });
    };
    hub->cancelEvolutionChoice = [self] {
        if (self)
            self->m_surroundings.cancelEvolutionMove();
    };
    // Outside a joined Nuzlocke game both hooks stay unset.
    if (joinedNuzlocke()) {
        // The owner is looked up at each commit and held by a shared pointer until its work is
        // finished, so it survives being replaced meanwhile. With no owner there is nothing to
        // wait for.
        hub->beforeNuzlockeSaveCommit = [self]() -> QCoro::Task<> {
            if (const std::shared_ptr<QuorNuzlockeOwner> owner
                = self ? self->m_surroundings.nuzlockeSaveCommitOwner() : nullptr)
                co_await owner->beforeSaveCommit();
        };
        // The owner takes in the receipt first, and only then are the surroundings told and the
        // run's end looked at, so ended() is read after the save has been accepted. The assembly
        // may be destroyed during the wait, which is why self is tested again afterwards. The
        // delayed call holds the owner itself, so it finishes this run even if another owner has
        // taken its place, and Qt drops the call if the assembly is destroyed first.
        hub->afterNuzlockeSaveCommit = [self](pryltrade::ServiceSaveReceipt receipt) -> QCoro::Task<> {
            const std::shared_ptr<QuorNuzlockeOwner> owner
                = self ? self->m_surroundings.nuzlockeSaveCommitOwner() : nullptr;
            if (!owner)
                co_return;
            co_await owner->acceptedSave(std::move(receipt));
            if (self)
                self->m_surroundings.nuzlockeSaveAccepted();
            // The final save of an ended replacement-region run is in: the run is finished in a task of its
            // own, once the hub's request has returned.
            if (self && owner->ended() && owner->replacementRegion())
                QTimer::singleShot(0, self.data(), [self, owner] {
                    if (self)
                        self->m_surroundings.finishReplacementNuzlockeRun(owner);
                });
        };
    }
    // Comes last, so that the surroundings receive a hub whose hooks are already set.
    m_surroundings.saveTradeBuilt(hub);
    return hub;
}

} // namespace quorhost
