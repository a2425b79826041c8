#pragma once

#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/ServiceProfileClient.hpp"
#include "PrylServices/ferry/ServiceFerryClient.hpp"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quorhost {

// The ferry's access to one server, sign-in and character: a profile client and a ferry client of its own
// over a new HTTPS client, signed in and inactive until the ferry uses them, and the test the ferry asks
// before each use. Main thread only.
class QuorFerryAccountAccess {
public:
    // Throws the profile client's refusal of the server profile or of the sign-in.
    QuorFerryAccountAccess(prylservices::ServiceProfile server, prylservices::ServiceLoginSession login,
        prylservices::ServiceGameProfile profile, std::function<bool()> current,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock, bool travelOffered);
    ~QuorFerryAccountAccess();

    QuorFerryAccountAccess(const QuorFerryAccountAccess&) = delete;
    QuorFerryAccountAccess& operator=(const QuorFerryAccountAccess&) = delete;

    const prylservices::ServiceProfile& server() const { return m_server; }
    const prylservices::ServiceLoginSession& login() const { return m_login; }
    const prylservices::ServiceGameProfile& profile() const { return m_profile; }
    const std::shared_ptr<prylservices::ServiceProfileClient>& profileClient() const
    {
        return m_profileClient;
    }

    // Whether the access's server offers ferry travel, as its creator judged the server.
    bool travelOffered() const { return m_travelOffered; }
    // Whether the access may still be used: not invalidated, and its creator still stands where it made it.
    bool current() const;
    // Ends the access for good: its clients are shut down and it is never current again.
    void invalidate();

    // Sends a registration (register_identity or register_pc) through the ferry client, not journaled, and
    // returns the reply. Throws ServiceFerrySourceError::ownerChanged for another action, account or
    // character, or once the access is not current; the client's errors pass on.
    QCoro::Task<prylferry::FerryResponse> registerRequest(prylferry::FerryRequest request);

private:
    prylservices::ServiceProfile m_server;
    prylservices::ServiceLoginSession m_login;
    prylservices::ServiceGameProfile m_profile;
    std::function<bool()> m_current;
    bool m_travelOffered = false;
    std::shared_ptr<prylservices::ServiceProfileClient> m_profileClient;
    std::shared_ptr<prylservices::ferry::ServiceFerryClient> m_ferryClient;
    bool m_invalidated = false;
};

} // namespace quorhost
