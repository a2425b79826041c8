#pragma once

#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"

#include "PrylFerry/FerryJournal.hpp"
#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// The ferries' reviews and journeys ("tellurim.ferry").
Q_DECLARE_LOGGING_CATEGORY(lobbyFerryLog)

// Logs a ferry step of the lobby that failed: `what` went wrong, and the failure's cause.
void logFerryFailure(const QString& what, std::exception_ptr failure);
// "the journey of USERNAME to DESTINATION" (a region's wire name), as the ferries' log lines name one.
QString ferryJourney(const std::string& username, const std::string& destination);

// The terminal (or not) answer of recovering an interrupted departure.
struct FerryRecoveryResponse {
    bool terminal = false;
    std::optional<std::string> state;
};

// One character's ferry journeys as a join or a confirmed trip settles them: its journal, an arrival to
// resume and a departure to recover. The ferry subsystem provides it; main thread only.
class LobbyFerryJourney {
public:
    virtual ~LobbyFerryJourney() = default;

    // Adopts a journey the service knows of (the character travels) into an empty journal.
    virtual QCoro::Task<> adoptPendingIfNeeded() = 0;
    virtual QCoro::Task<bool> hasUnresolvedJourney() = 0;
    // Whether the journaled request still awaiting its answer is a cancellation.
    virtual QCoro::Task<bool> pendingIsCancel() = 0;
    // Drives the arrival to a terminal state; the state its final reply names.
    virtual QCoro::Task<std::optional<std::string>> resumeArrival() = 0;
    virtual QCoro::Task<FerryRecoveryResponse> recover(prylservices::ServiceFerryCapabilities capabilities)
        = 0;
    // Retires the recovered departure once the destination character has joined.
    virtual QCoro::Task<> retireAfterAuthoritativeJoin(
        prylservices::ServiceProfileJoin join, FerryRecoveryResponse terminal)
        = 0;
};

// Opens the journey of a character over the journal and the ferry access the lobby made for it.
class LobbyFerry {
public:
    virtual ~LobbyFerry() = default;

    virtual std::unique_ptr<LobbyFerryJourney> journey(
        std::shared_ptr<prylferry::FerryJournal> journal, std::shared_ptr<QuorFerryAccountAccess> access)
        = 0;
};

// What the service quoted for a trip, as the player reviews it.
struct ServiceFerryQuoteReview {
    std::string destination;
    bool firstVisit = false;
    std::int64_t fare = 0;
    bool bagTravels = false;
};

// A durable ferry trip awaiting the player's review.
struct QuorFerryReview {
    QUuid id;
    ServiceFerryQuoteReview quote;
};

// A prepared departure whose begin was never sent.
class LobbyFerryDeparture {
public:
    virtual ~LobbyFerryDeparture() = default;
    // Begins the trip towards the destination game's cartridge image.
    virtual QCoro::Task<> begin(std::vector<std::uint8_t> destinationROM) = 0;
    // Drops the departure, releasing the source game the running game holds.
    virtual QCoro::Task<> abandonUnsent() = 0;
    // The held quote as the player reviews it; throws when there is none or it cannot be reviewed.
    virtual ServiceFerryQuoteReview quoteReview() const = 0;
};

} // namespace quorhost
