#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/ServiceProfileClient.hpp"

#include <functional>
#include <memory>

namespace quorhost {

// The ferry's access to one server, sign-in and character: a profile client of its own over a new HTTPS
// client, signed in and inactive until the ferry uses it, and the test the ferry asks before each use. Main
// thread only.
class QuorFerryAccountAccess {
public:
    // Throws the profile client's refusal of the server profile or of the sign-in.
    QuorFerryAccountAccess(prylservices::ServiceProfile server, prylservices::ServiceLoginSession login,
        prylservices::ServiceGameProfile profile, std::function<bool()> current,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);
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

    // Whether the access may still be used: not invalidated, and its creator still stands where it made it.
    bool current() const;
    // Ends the access for good: its client is shut down and it is never current again.
    void invalidate();

private:
    prylservices::ServiceProfile m_server;
    prylservices::ServiceLoginSession m_login;
    prylservices::ServiceGameProfile m_profile;
    std::function<bool()> m_current;
    std::shared_ptr<prylservices::ServiceProfileClient> m_profileClient;
    bool m_invalidated = false;
};

} // namespace quorhost
