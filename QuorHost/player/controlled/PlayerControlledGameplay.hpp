#pragma once

#include "QuorHost/player/PlayerCore.hpp"

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace prylruntime {
class BatterySaveStore;
}
namespace prylsavecoordinator {
class SaveTradeCoordinator;
}

namespace quorhost {

class ManagedFirstSave;
class QuorNuzlockeOwner;

// The game as the online save hub drives it: a trade's controlled gameplay, which holds the running game,
// brings it to the overworld and stores the battery saves it makes there; the continue of an admitted saved
// game and the save after its geography was repaired; and a new character's start with its managed first
// save. A QObject only so that its coroutines can tell whether it still exists.
class PlayerControlledGameplay : public QObject {
public:
    // What the player's screen shows now.
    struct Screen {
        bool loaded = false;
        bool busy = false;
        bool showingLibrary = false;
        bool importerPresented = false;
        bool audioInterruptionPending = false;
        // The cover over the game while it is being joined.
        bool enteringAdventure = false;
    };
    // What the controlled gameplay needs of the rest of the model.
    struct Surroundings {
        std::function<Screen()> screen;
        // A commit of the player's own saves is under way.
        std::function<bool()> saveRunning;
        // The running game's load as the save hub names it.
        std::function<QCoro::Task<prylsavecoordinator::SaveReconciliationSelection>()> selection;
        // The game takes no save admission until the hub admits one again.
        std::function<void()> closeSaveAdmission;
        std::function<std::shared_ptr<prylruntime::BatterySaveStore>()> batteryStore;
        // The owner of the joined character's nuzlocke run; none for another character.
        std::function<std::shared_ptr<QuorNuzlockeOwner>()> nuzlockeOwner;
        // Binds a nuzlocke character's run to the loaded game before a start runs its frames.
        std::function<QCoro::Task<>(std::shared_ptr<prylruntime::EmulatorSession>)> bindNuzlockeRun;
        // The reader of the loaded cartridge's save state; none for a game the save drivers cannot drive.
        std::function<std::optional<prylfeatures::GameAutoSaveSession>()> autosaveSession;
        // Stores the saves the game completed and has the hub admit a battery save; false when the hub held
        // it. Throws what failed.
        std::function<QCoro::Task<bool>()> storePendingSave;
        std::function<void(bool)> setSaving;
        std::function<void(bool)> setEnteringAdventure;
        std::function<void(const QString&)> setSaveStatus;
    };

    PlayerControlledGameplay(const PlayerCore& core, Surroundings surroundings);
    ~PlayerControlledGameplay() override;

    // The online save hub, for the save counter a controlled guest's save must carry and the admission of a
    // new character's first save.
    void setSaveTrade(std::weak_ptr<const prylsavecoordinator::SaveTradeCoordinator> hub);

    // The identity of the guest whose gameplay holds the running game; none while the player has it.
    const std::optional<pryltrade::TradeDeliveryIdentity>& guest() const { return m_guest; }
    void setGuest(std::optional<pryltrade::TradeDeliveryIdentity> identity);
    // A controlled battery commit is in flight.
    bool writing() const { return m_writer != nullptr; }
    // Waits for the controlled battery commit in flight, if any, however it ends.
    QCoro::Task<> writerFinished() const;
    // The saves the game completes now are stored by what drives it: a trade's controlled gameplay, a start
    // the model drives from the game's first frames, or the save after a geography repair.
    bool storesPendingSaves() const;
    // A new character's scripted first save or the save after a geography repair runs: the start that made
    // that save resumes the game after it.
    bool resumesItsOwnSave() const;
    // Takes a battery save of the load a new character's first save is scripted in as that first save.
    // Throws ControlledGameplayError::invalidSaveProof when it is not the game's first save.
    void captureFirstSave(const prylruntime::CompletedBatterySave& battery);
    // A new character's first save belongs to the load it was scripted in: another load forgets it.
    void keepFirstSaveOnlyFor(const QUuid& token);

    // The ports with which the online save hub's controlled trade gameplay holds, drives and saves the
    // game. Those that reach this object fail cleanly once it is gone; those that only forward to the
    // session hold the session, which the model stops as it goes: their requests are then answered with
    // `stopped`.
    prylsavecoordinator::ControlledGameplayPorts makePorts();
    // The hub's port to those: a fresh record on each call; throws `retired` once `gameplay` is gone.
    static std::function<prylsavecoordinator::ControlledGameplayPorts()> portsPort(
        QPointer<PlayerControlledGameplay> gameplay);
    // The hub's port that gives the game back after controlled gameplay: pauses it, then forgets the
    // controlled identity; a failed pause is passed on and the identity stays. Nothing once `gameplay` is
    // gone.
    static std::function<QCoro::Task<>()> releaseHostPort(QPointer<PlayerControlledGameplay> gameplay);
    // Stores a battery save the held game made, proven by `proof` and, when `requiresReservation`, made
    // under the guest's active reservation. One writer: the same save joins the commit in flight, another
    // one is refused with ControlledGameplayError::busy.
    QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> commitBattery(
        prylruntime::CompletedBatterySave completed, prylruntime::CompletedGameSave proof,
        prylruntime::Reservation reservation, bool requiresReservation);

    // The online save hub's game start: continues the admitted saved game from its title screen into the
    // world; true when the continue repaired the save's geography.
    QCoro::Task<bool> continueAdmittedGame(prylsavecoordinator::ReconciledSaveSession session);
    // The online save hub's save of a game whose geography the continue repaired: drives the game's own
    // save menu, proves that the battery save written is the admitted session's next save as `observation`
    // saw the game complete it, and stores and admits it. One at a time: a second call meanwhile throws
    // ControlledGameplayError::busy.
    QCoro::Task<> saveLiquidCrystalRelocation(prylsavecoordinator::ReconciledSaveSession session,
        std::shared_ptr<prylruntime::GameSaveObservation> observation);
    bool geographySaveInProgress() const { return m_geographySaveInProgress; }

    // The online save hub's start of a new character: plays a fresh game's introduction. For the region
    // games the model plays it to the end and stores and admits the game's proven first save.
    QCoro::Task<> initializeFreshProfile(prylsavecoordinator::SaveReconciliationSelection selection);
    QCoro::Task<> initializeManagedProfile(prylsavecoordinator::SaveReconciliationSelection selection);
    // The games whose introduction the model plays by itself.
    static const std::set<std::string, std::less<>>& managedIntroGames();

private:
    // A trade's driver takes the running game and brings it to the overworld.
    QCoro::Task<> prepareGuest(pryltrade::TradeDeliveryIdentity identity);
    QCoro::Task<> continueGuest(pryltrade::TradeDeliveryIdentity identity, std::uint64_t lifecycle,
        std::optional<std::uint32_t> saveCounter);
    // Throws ControlledGameplayError::retired once the guest's life cycle, identity, scene or online status
    // changed, or the operation was cancelled.
    void requireGuest(const pryltrade::TradeDeliveryIdentity& identity, std::uint64_t lifecycle) const;
    // Ends a start the model drove: no reservation left behind, the game paused.
    QCoro::Task<> endStart(
        std::shared_ptr<prylruntime::EmulatorSession> session, prylruntime::Reservation reservation);
    QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> writeBattery(
        prylruntime::CompletedBatterySave completed, prylcore::Uuid commitID);

    const PlayerCore& m_core;
    Surroundings m_surroundings;
    std::weak_ptr<const prylsavecoordinator::SaveTradeCoordinator> m_saveTrade;
    std::optional<pryltrade::TradeDeliveryIdentity> m_guest;
    // The input reservation of a start the model drives from the game's first frames.
    prylruntime::Reservation m_bootstrapReservation;
    // The one controlled battery commit in flight and the save it writes.
    std::shared_ptr<QPromise<prylsavecoordinator::ControlledBatteryCommit>> m_writer;
    std::optional<prylruntime::CompletedBatterySave> m_writerImage;
    // Set while the save after a geography repair drives the game; that save stores what it proves itself.
    bool m_geographySaveInProgress = false;
    // A new character's scripted first save while it runs, and the load whose introduction was reached.
    std::shared_ptr<ManagedFirstSave> m_managedFirstSave;
    std::optional<prylsavecoordinator::SaveReconciliationSelection> m_initializedProfileOwner;
};

} // namespace quorhost
