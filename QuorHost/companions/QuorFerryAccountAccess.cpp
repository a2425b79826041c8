#include "QuorHost/companions/QuorFerryAccountAccess.hpp"

namespace quorhost {

QuorFerryAccountAccess::QuorFerryAccountAccess(prylservices::ServiceProfile server,
    prylservices::ServiceLoginSession login, prylservices::ServiceGameProfile profile,
    std::function<bool()> current, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : m_server(std::move(server))
    , m_login(std::move(login))
    , m_profile(std::move(profile))
    , m_current(std::move(current))
    , m_profileClient(prylservices::ServiceProfileClient::create(m_server, std::move(http), std::move(clock)))
{
    m_profileClient->setSession(m_login);
}

QuorFerryAccountAccess::~QuorFerryAccountAccess()
{
    m_profileClient->shutdown();
}

bool QuorFerryAccountAccess::current() const
{
    return !m_invalidated && m_current && m_current();
}

void QuorFerryAccountAccess::invalidate()
{
    m_invalidated = true;
    m_profileClient->shutdown();
}

} // namespace quorhost
