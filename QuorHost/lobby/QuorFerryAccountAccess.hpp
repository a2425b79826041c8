#pragma once

#include "PrylFerry/FerryJournal.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/ServiceProfileClient.hpp"
#include "PrylServices/ferry/ServiceFerryClient.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// The durable ferry's one door to the service for one sign-in, server and character: a profile client and
// a ferry client of its own, each over its own HTTPS client and clock. It lets each ferry action out only
// through the operation made for it, and "begin", "cancel", "stage" and "arrive" only through the journal.
// Every operation refuses with ServiceFerrySourceError.ownerChanged, before sending and again once the
// reply is in, when the request names another account or character, or the access is retired or its
// creator's world no longer holds. Main thread only.
class QuorFerryAccountAccess {
public:
    using HTTPFactory = std::function<std::shared_ptr<prylnetwork::SpeechHTTPClient>()>;
    using ClockFactory = std::function<std::shared_ptr<prylnetwork::SpeechScheduler>()>;
    using Bytes = std::vector<std::uint8_t>;

    // Throws ServiceProfileError.invalidResponse for a nuzlocke character whose rules the server lacks or
    // whose run has ended; the clients' refusals of the server profile or of the sign-in pass on.
    // `travelOffered` is the creator's judgement of whether the server offers ferry travel at all.
    QuorFerryAccountAccess(prylservices::ServiceProfile server, prylservices::ServiceLoginSession login,
        prylservices::ServiceGameProfile profile, std::function<bool()> current, const HTTPFactory& http,
        const ClockFactory& clock, bool travelOffered);
    ~QuorFerryAccountAccess();

    QuorFerryAccountAccess(const QuorFerryAccountAccess&) = delete;
    QuorFerryAccountAccess& operator=(const QuorFerryAccountAccess&) = delete;

    const QUuid& id() const { return m_id; }
    const std::string& account() const { return m_account; }
    const std::string& profileID() const { return m_profileID; }
    const std::string& origin() const { return m_origin; }
    // The server's path prefix, or "" when it has none.
    const std::string& pathPrefix() const { return m_pathPrefix; }
    bool nuzlocke() const { return m_nuzlocke; }
    bool retired() const { return m_retired; }
    bool travelOffered() const { return m_travelOffered; }

    // Not retired, and the world the access was made for still holds.
    bool isCurrent() const;
    // Retires the access for good: the profile client is switched off and the ferry client shut down,
    // which fails their requests in flight.
    void invalidate();

    // The account's ferry mode and region table.
    QCoro::Task<prylservices::ServiceFerryCapabilities> capabilities();
    // "register_identity" or "register_pc", not journaled.
    QCoro::Task<prylferry::FerryResponse> registerRequest(prylferry::FerryRequest request);
    // "quote" or "status", not journaled.
    QCoro::Task<prylferry::FerryResponse> queryDeparture(prylferry::FerryRequest request);
    // "begin" or "cancel", journaled by the ferry client; a begin carries the destination cartridge.
    QCoro::Task<prylferry::FerryResponse> performDeparture(prylferry::FerryRequest request,
        std::shared_ptr<prylferry::FerryJournal> journal, std::optional<Bytes> destination);
    // "status", "context", "download", "initialization" or "first_candidate", not journaled.
    QCoro::Task<prylferry::FerryResponse> queryArrival(prylferry::FerryRequest request);
    // "stage" or "arrive", journaled by the ferry client.
    QCoro::Task<prylferry::FerryResponse> performArrival(
        prylferry::FerryRequest request, std::shared_ptr<prylferry::FerryJournal> journal);

private:
    using Actions = std::vector<prylferry::FerryAction>;

    // Throws ownerChanged unless the access is current and the request is its own with one of `allowed`.
    void admit(const prylferry::FerryRequest& request, const Actions& allowed) const;
    // Throws ownerChanged once the access is no longer current.
    void requireCurrent() const;
    QCoro::Task<prylferry::FerryResponse> query(prylferry::FerryRequest request, Actions allowed);
    QCoro::Task<prylferry::FerryResponse> perform(prylferry::FerryRequest request, Actions allowed,
        std::shared_ptr<prylferry::FerryJournal> journal, std::optional<Bytes> destination);

    QUuid m_id;
    std::string m_account;
    std::string m_profileID;
    std::string m_origin;
    std::string m_pathPrefix;
    bool m_nuzlocke = false;
    std::shared_ptr<prylservices::ServiceProfileClient> m_profiles;
    std::shared_ptr<prylservices::ferry::ServiceFerryClient> m_ferry;
    std::function<bool()> m_current;
    bool m_retired = false;
    bool m_travelOffered = false;
};

} // namespace quorhost
