#pragma once

#include "QuorHost/companions/QuorFerryAccountAccess.hpp"

#include "PrylFerry/FerryJournal.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <functional>
#include <memory>
#include <string>

namespace quorhost {

// The character's ferry account access as a departure speaks through it: who it is for, whether it still
// holds, and the requests of the departing side. Every request is refused with
// ServiceFerrySourceError::ownerChanged once the access no longer holds, before it is sent and after its
// reply; the journaled ones only for "begin" and "cancel", the plain ones only for "quote" and "status".
// Main thread only.
struct FerryDepartureAccess {
    // Fresh for each access; a departure's source snapshot is tied to it.
    QUuid id;
    std::string account;
    std::string profileID;
    std::string origin;
    // Empty when the server has none.
    std::string pathPrefix;
    // Whether the access's server offers ferry travel.
    bool travelOffered = false;
    std::function<bool()> isCurrent;
    std::function<QCoro::Task<prylservices::ServiceFerryCapabilities>()> capabilities;
    // A registration of the source ("register_identity" or "register_pc"), not journaled.
    std::function<QCoro::Task<prylferry::FerryResponse>(prylferry::FerryRequest)> registerSource;
    std::function<QCoro::Task<prylferry::FerryResponse>(prylferry::FerryRequest)> queryDeparture;
    std::function<QCoro::Task<prylferry::FerryResponse>(prylferry::FerryRequest,
        std::shared_ptr<prylferry::FerryJournal>, prylservices::ferry::ServiceFerryDeparturePorts::Image)>
        performDeparture;

    // Over the account access of the joined character: its identity, currency, capabilities and
    // registrations, and the departure's requests through a ferry client of its own on the same server and
    // sign-in, shut down with the access.
    static std::shared_ptr<const FerryDepartureAccess> over(std::shared_ptr<QuorFerryAccountAccess> access,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);
};

} // namespace quorhost
