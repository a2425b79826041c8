#pragma once

#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/world/FerryTicketInteractionController.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylRuntime/session/SessionOperation.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylServices/ServiceGameProfile.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylruntime {
class EmulatorSession;
}

namespace quorhost {

// The joined character as the ferry scope reads it.
struct FerryTicketCharacter {
    prylservices::ServiceGameProfile profile;
    std::string loginAccount;
    std::string authorityAccount;
};

// The loaded cartridge: its load's token, image and ROM SHA-1.
struct FerryTicketCartridge {
    QUuid token;
    prylcore::CartridgeImage rom;
    std::string romID;
};

// The running game as an A press at a ticket holds it: the emulator session's reservation operations.
struct FerryTicketGame {
    std::function<QCoro::Task<prylruntime::Reservation>(std::uint64_t generation, std::string romID)> reserve;
    std::function<QCoro::Task<prylruntime::ReservedEmulatorSnapshot>(prylruntime::Reservation)> capture;
    std::function<QCoro::Task<>(prylruntime::Reservation)> release;
    std::function<QCoro::Task<>()> pause;

    static FerryTicketGame of(std::shared_ptr<prylruntime::EmulatorSession> session);
};

// What the ticket flow reads of the player model; every function is asked afresh after each wait.
struct FerryTicketHost {
    // The service account as the scope reads it: the save policy is online, the stored credential's
    // revision, the player id of its service profile (none without one), presence connected.
    std::function<bool()> online;
    std::function<std::uint64_t()> credentialRevision;
    std::function<std::optional<std::string>()> servicePlayerID;
    std::function<bool()> presenceConnected;
    FerryTicketGame game;
    std::function<std::optional<FerryTicketCharacter>()> character;
    std::function<std::optional<FerryTicketCartridge>()> cartridge;
    std::function<std::optional<prylsavecoordinator::ReconciledSaveSession>()> tradeAdmission;
    std::function<std::shared_ptr<QuorFerryAccountAccess>()> ferryAccount;
    // The lobby's answer whether it can take a region ferry now; empty before the lobby sets it.
    std::function<bool()> regionFerryClerk;
    std::function<std::uint64_t()> lifecycle;
    std::function<bool()> acceptsInput;
    std::function<bool()> chatExpanded;
    std::function<bool()> sceneActive;
    // Takes the game out of the player's hands while the menu is open: paused, keys emptied, meeting
    // detection, audio, read-aloud and the overlay stopped, own presence held.
    std::function<void()> holdGame;
    std::function<QCoro::Task<>()> reconcilePlayback;
    // Runs whenever the open request or the picking flag changes.
    std::function<void()> changed;

    // The functions above over the service hub of the player model.
    void readServices(std::shared_ptr<prylservices::QuorServices> services);
};

// The player's side of the ferry tickets: watches the running game for a ticket under the ferry scope of
// the joined character, its admitted save session and its cartridge load, takes an A press at a stable
// ticket away from the game and opens the destination menu while the game is held, and closes the menu or
// hands a region-ferry destination on. Main thread only.
class FerryTicketFlow {
public:
    // The press waits at most this many naps of 2 ms for observation to reach the held frame.
    static constexpr int catchUpNaps = 50;

    explicit FerryTicketFlow(FerryTicketHost host);
    ~FerryTicketFlow();

    // A cartridge opened: the ticket controller for its image when the ferry account's server offers ferry
    // travel or the game takes the region ferry; otherwise none.
    QCoro::Task<> prepare(FerryTicketCartridge cartridge);
    // Every native frame observation event, before the ordinary autosave.
    void observe(const prylruntime::NativeFrameObservationEvent& event);
    // True: the press is taken and the menu is open. Throws the refusal of the reservation (nothing held) or,
    // after giving the game back, what failed while the press was checked.
    QCoro::Task<bool> interceptA();
    // Closes the menu; true when the pick is a region-ferry destination of the open request, under the
    // current scope and with the game still held, so the lobby may start that ferry.
    QCoro::Task<bool> takeRegionFerry(std::string destination);
    QCoro::Task<> close();
    void retire();
    void pickDestination();

    std::optional<prylfeatures::FerryDockScope> currentScope() const;
    const std::optional<prylfeatures::FerryDestinationRequest>& request() const { return m_request; }
    bool pickingDestination() const { return m_pickingDestination; }
    // The open menu still belongs to the running game: same scope, game still held.
    bool holdsOpenMenu() const;
    bool detectorReady() const { return m_detector.has_value(); }
    const std::optional<prylfeatures::FerryDockObservation>& ready() const { return m_ready; }
    std::uint64_t observedSequence() const { return m_observedSequence; }

private:
    std::optional<prylfeatures::FerryDockScope> regionFerryScope() const;
    // Conditions shared by both ferries once the character, the admitted session and the cartridge are known.
    std::optional<prylfeatures::FerryDockScope> admittedScope(const FerryTicketCharacter& character,
        const prylsavecoordinator::ReconciledSaveSession& admitted,
        const FerryTicketCartridge& cartridge) const;
    QCoro::Task<> reprepare(FerryTicketCartridge cartridge, prylfeatures::FerryDockScope scope);
    QCoro::Task<bool> consume(
        prylfeatures::FerryDockScope scope, prylruntime::Reservation reservation, std::uint64_t lifecycle);
    // Gives the game back after a failed press, or leaves it paused when it no longer belongs here.
    QCoro::Task<> giveBack(const prylruntime::Reservation& reservation, std::uint64_t lifecycle,
        const prylfeatures::FerryDockScope& scope);
    void resetDetector();
    QCoro::Task<> pauseAndRetire();

    FerryTicketHost m_host;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::optional<prylfeatures::FerryTicketInteractionController> m_detector;
    std::optional<prylfeatures::FerryDockScope> m_boundScope;
    std::uint64_t m_observedSequence = 0;
    std::optional<prylfeatures::FerryDockObservation> m_ready;
    prylruntime::Reservation m_reservation;
    std::optional<prylfeatures::FerryDestinationRequest> m_request;
    bool m_pickingDestination = false;
};

} // namespace quorhost
