#pragma once

#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace quorhost {

// The character's journey no longer matches what the lobby saw (another character, region or state).
class FerryScopeChanged : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "The ferry journey changed while it was being settled.";
    }
};

// The terminal (or not) answer of recovering an interrupted departure.
struct FerryRecoveryResponse {
    bool terminal = false;
    std::optional<std::string> state;
};

// One character's ferry journeys as a join settles them: its journal, an arrival to resume and a departure
// to recover. The ferry subsystem provides it; main thread only.
class LobbyFerryJourney {
public:
    virtual ~LobbyFerryJourney() = default;

    // Adopts a journey the service knows of (the character travels) into an empty journal.
    virtual QCoro::Task<> adoptPendingIfNeeded() = 0;
    virtual QCoro::Task<bool> hasUnresolvedJourney() = 0;
    // Whether the journaled request still awaiting its answer is a cancellation.
    virtual QCoro::Task<bool> pendingIsCancel() = 0;
    // Drives the arrival to a terminal state.
    virtual QCoro::Task<> resumeArrival() = 0;
    virtual QCoro::Task<FerryRecoveryResponse> recover(prylservices::ServiceFerryCapabilities capabilities)
        = 0;
    // Retires the recovered departure once the destination character has joined.
    virtual QCoro::Task<> retireAfterAuthoritativeJoin(
        prylservices::ServiceProfileJoin join, FerryRecoveryResponse terminal)
        = 0;
};

// Opens the journey of a character for a server and sign-in; answers whether the server offers travel.
class LobbyFerry {
public:
    virtual ~LobbyFerry() = default;

    virtual bool travelAvailable(const prylservices::ServiceProfile& server) const = 0;
    virtual std::unique_ptr<LobbyFerryJourney> journey(const prylservices::ServiceProfile& server,
        const prylservices::ServiceLoginSession& login, const prylservices::ServiceGameProfile& profile)
        = 0;
};

} // namespace quorhost
