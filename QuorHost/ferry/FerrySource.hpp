#pragma once

#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/ferry/FerryTicketFlow.hpp"
#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"

#include "PrylFerry/FerryJournal.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorCartridgeIdentity.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace prylruntime {
class EmulatorSession;
}

namespace quorhost {

// The source game as a departure holds it: the emulator session's operations it uses.
struct FerrySourceGame {
    std::function<QCoro::Task<prylruntime::EmulatorCartridgeIdentity>()> identity;
    std::function<QCoro::Task<>()> releaseKeys;
    std::function<QCoro::Task<>()> pause;
    std::function<QCoro::Task<>()> unload;
    // A completed game save or a battery save waits in the session.
    std::function<bool()> savePending;

    static FerrySourceGame of(std::shared_ptr<prylruntime::EmulatorSession> session);
};

// What the ferry source reads and does of the player model; every function is asked afresh after each wait.
struct FerrySourceHost {
    FerrySourceGame game;
    // The signed-in service account: its credential revision and its service profile, none without one.
    std::function<std::uint64_t()> credentialRevision;
    std::function<std::optional<prylservices::ServiceProfile>()> serviceProfile;
    std::function<std::optional<FerryTicketCharacter>()> character;
    std::function<std::optional<FerryTicketCartridge>()> cartridge;
    std::function<std::uint64_t()> lifecycle;
    std::function<std::uint64_t()> presenceRevision;
    std::function<std::shared_ptr<QuorFerryAccountAccess>()> ferryAccount;
    // Nothing else holds the game: not busy or saving, no library work, game menu, chat panel or meeting, no
    // trade preparation or controlled gameplay.
    std::function<bool()> idle;
    // An automatic save or a save task runs.
    std::function<bool()> saveRunning;
    std::function<bool()> sceneActive;
    // Loaded, with no audio interruption pending and the importer not shown.
    std::function<bool()> onScreen;
    std::function<void(bool)> setBusy;
    // Keys emptied, the input generation advanced and its task dropped.
    std::function<void()> dropInput;
    std::function<void()> stopMeetings;
    // The game saves itself through its own menu and the save is persisted (the save before leaving).
    std::function<QCoro::Task<bool>()> saveBeforeLeaving;
    // The save hub's head of the admitted online save for this selection; throws saveNotSynchronized.
    std::function<pryltrade::ServiceSaveReceipt(const prylsavecoordinator::SaveReconciliationSelection&)>
        sourceReceipt;
    std::function<std::shared_ptr<prylferry::FerryJournal>(const QuorFerryAccountAccess&)> journal;
    // The character's nuzlocke run; none when it owns none.
    std::function<std::shared_ptr<QuorNuzlockeOwner>()> nuzlockeOwner;
    std::function<void()> dropNuzlockeOwner;
    // Closes the save admission, retires the save hub and stops meetings, audio, read-aloud, presence and the
    // overlay: the source game is left for good.
    std::function<void()> leaveSourceGame;
    // After the unload: the cartridge's presentation cleared, playback no longer wanted, the save session
    // and scene inactive for the services, the display link dropped.
    std::function<void()> forgetSourceGame;
    std::function<QCoro::Task<>()> closeGameMenu;
    std::function<QCoro::Task<>()> reconcilePlayback;
};

// The source of a durable ferry departure: before the service moves the character, the running game saves
// itself, the save is proven to be the service's head, it is registered as the journey's source and the game
// is held paused while the lobby reviews the quote; an unsent journey gives it back, a begun one tears it
// down. Main thread only.
class FerrySource {
public:
    using Departure = prylservices::ferry::ServiceFerryDeparture;

    // `tickets` is the ticket flow of the same game, which outlives the source.
    FerrySource(FerrySourceHost host, FerryTicketFlow* tickets);
    ~FerrySource();

    FerrySource(const FerrySource&) = delete;
    FerrySource& operator=(const FerrySource&) = delete;

    bool preparing() const { return m_preparing; }
    bool held() const { return m_held; }
    const std::shared_ptr<Departure>& departure() const { return m_departure; }
    const std::optional<prylruntime::CompletedGameSave>& nativeProof() const { return m_nativeProof; }

    // The ordinary save path persisted a completed game save while a source is being prepared.
    void recordNativeProof(prylruntime::CompletedGameSave proof);

    // From the harbour's open ticket menu: the menu is closed and the departure to a retail region prepared
    // and quoted with its source held. Throws FerryError::scopeChanged unless the menu is still open over
    // this game and offers the destination.
    QCoro::Task<std::shared_ptr<Departure>> prepareFerryQA(prylferry::FerryRegion destination);
    // Saves, proves and registers the running game as a source; held afterwards with `keepSourceHeld`.
    QCoro::Task<prylservices::ferry::ServiceFerryPreparedSource> prepareFerrySource(bool keepSourceHeld);
    // Prepares and holds the source and quotes a departure from it; a failed quote gives the source back.
    // Throws ServiceProfileError "ferry_recovery_required", with nothing touched, while the character's
    // journal holds a journey not yet resolved.
    QCoro::Task<std::shared_ptr<Departure>> prepareFerryDeparture(prylferry::FerryRegion destination);
    // Tears down the held source game once its journey was begun; throws FerryError::conflict when none is
    // held or a save still waits.
    QCoro::Task<> discardHeldFerrySource();

private:
    QCoro::Task<prylservices::ferry::ServiceFerrySourceSnapshot> snapshot(
        std::shared_ptr<QuorFerryAccountAccess> access);
    // The snapshot as both ports read it: only while this source lives.
    std::function<QCoro::Task<prylservices::ferry::ServiceFerrySourceSnapshot>()> snapshotPort(
        std::shared_ptr<QuorFerryAccountAccess> access);
    prylservices::ferry::ServiceFerrySourcePorts sourcePorts(std::shared_ptr<QuorFerryAccountAccess> access);
    prylservices::ferry::ServiceFerryDeparturePorts departurePorts(
        std::shared_ptr<QuorFerryAccountAccess> access);
    QCoro::Task<prylservices::ferry::ServiceFerrySourceSave> saveAndSynchronize(
        prylservices::ferry::ServiceFerrySourceOwner owner, std::shared_ptr<QuorFerryAccountAccess> access);
    QCoro::Task<> releaseUnsent();
    bool currentAccess(const std::shared_ptr<QuorFerryAccountAccess>& access) const;

    FerrySourceHost m_host;
    FerryTicketFlow* m_tickets;
    // Expires with the source; a port whose source is gone fails with ownerChanged.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    bool m_preparing = false;
    bool m_held = false;
    std::shared_ptr<Departure> m_departure;
    std::optional<prylruntime::CompletedGameSave> m_nativeProof;
};

} // namespace quorhost
