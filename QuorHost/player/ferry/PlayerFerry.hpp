#pragma once

#include "QuorHost/ferry/FerrySource.hpp"
#include "QuorHost/player/PlayerCore.hpp"

#include "PrylFerry/FerryRegion.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorhost {

// The ferries as the player model holds them: the lobby's gate of the region ferry and its routes for a
// picked destination, the ferry's access to the character's account, the presence and admission a ferry
// source is owned under, and the harbour's ticket menu and the durable departure over the game's ferry
// companion. A QObject so that a step resuming, or a port the companion asks, after it is gone can tell.
class PlayerFerry : public QObject {
public:
    // What the ferry needs of the rest of the model.
    struct Surroundings {
        // The ticket menu's open request or its picking flag changed.
        std::function<void()> ticketChanged;
    };

    PlayerFerry(const PlayerCore& core, Surroundings surroundings);
    ~PlayerFerry();

    // The lobby's gate of the region ferry: a harbour offers it only while one is set and answers true.
    void setRegionFerryClerk(std::function<bool()> clerk) { m_regionFerryClerk = std::move(clerk); }
    bool regionFerryOffered() const { return m_regionFerryClerk && m_regionFerryClerk(); }
    // The ferry's access to the joined character's account; the access held before is invalidated.
    void configureAccount(std::shared_ptr<QuorFerryAccountAccess> access);
    const std::shared_ptr<QuorFerryAccountAccess>& account() const { return m_account; }

    // The presence a ferry source is owned under: its revision advances whenever its status or context
    // changes.
    void observePresence(const prylservices::ServicePresenceSnapshot& snapshot);
    prylservices::PresenceStatus presenceStatus() const { return m_presenceStatus; }
    const std::optional<prylservices::ServicePresenceContext>& presenceContext() const
    {
        return m_presenceContext;
    }
    std::uint64_t presenceRevision() const { return m_presenceRevision; }
    // The admission of the loaded game closed. Playback reconciliation does not count: a ferry source's
    // owner spans the game's own save, which reconciles playback on its way.
    void admissionClosed() { ++m_admissionLifecycle; }

    // The durable ferry's departure from the running game. From the open ticket menu, towards a retail
    // region: the game saves itself, the save is proven to be the service's head and registered, the game is
    // held paused and the departure quoted for the lobby's review. A held source stays until the departure
    // is abandoned unsent, which gives the game back, or is discarded after a begun journey.
    QCoro::Task<std::shared_ptr<prylservices::ferry::ServiceFerryDeparture>> prepareQA(
        prylferry::FerryRegion destination);
    QCoro::Task<prylservices::ferry::ServiceFerryPreparedSource> prepareSource(bool keepSourceHeld);
    QCoro::Task<> discardHeldSource();
    bool holdsSource() const;
    bool sourcePreparing() const;

    // The ferry ticket menu an A press at a ticket opened (none while closed); while it shows, the game
    // stands still under an input reservation. Its transport choice lists the destinations; its exit closes
    // it. A picked region-ferry destination closes it and answers whether the lobby may start that ferry.
    std::optional<prylfeatures::FerryDestinationRequest> ticketRequest() const;
    bool pickingDestination() const;
    void chooseTransport();
    QCoro::Task<> closeTicket();
    QCoro::Task<bool> takeRegionFerry(std::string destination);
    // A destination row picked in the ticket menu, by its wire name: a region-ferry pick closes the menu and,
    // when taken, goes to the lobby's region ferry; a retail region goes to the lobby's durable ferry flow,
    // which prepares the departure while the menu is still open.
    QCoro::Task<> chooseDestination(std::string wire);
    // Tells the player, over the game, why a pick at the ticket goes nowhere.
    void refuse(const std::string& text) const;
    // Set by the lobby: where its region ferry and its durable ferry flow take a pick, and who tells the
    // player why a pick goes nowhere. Empty until set: the pick goes nowhere.
    void setRoutes(std::function<void(std::string wire)> regionFerry,
        std::function<void(prylferry::FerryRegion)> durableFerry,
        std::function<void(std::string text)> refused);

    // The ferry's side of the ports the game's ferry companion reads: the character, the cartridge, the
    // account and what else the ferry answers itself. The rest of the model fills in the others.
    FerryTicketHost ticketHost() const;
    FerrySourceHost sourceHost() const;

private:
    std::function<std::optional<FerryTicketCharacter>()> characterPort() const;
    std::function<std::optional<FerryTicketCartridge>()> cartridgePort() const;
    std::function<std::shared_ptr<QuorFerryAccountAccess>()> accountPort() const;
    std::function<bool()> sceneActivePort() const;

    const PlayerCore& m_core;
    Surroundings m_surroundings;
    std::function<bool()> m_regionFerryClerk;
    std::function<void(std::string wire)> m_regionFerryRoute;
    std::function<void(prylferry::FerryRegion)> m_durableFerryRoute;
    std::function<void(std::string text)> m_refused;
    std::shared_ptr<QuorFerryAccountAccess> m_account;
    prylservices::PresenceStatus m_presenceStatus = prylservices::PresenceStatus::stopped;
    std::optional<prylservices::ServicePresenceContext> m_presenceContext;
    std::uint64_t m_presenceRevision = 0;
    std::uint64_t m_admissionLifecycle = 0;
};

} // namespace quorhost
