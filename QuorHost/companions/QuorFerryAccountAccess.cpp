/*
 * Ties a profile client and a ferry client to one server, sign-in and character, and sends
 * registrations only while that tie holds. Both clients share one HTTP client and scheduler.
 * Validity rests on a one-way flag and the creator's test, which current() combines and
 * registerRequest asks before sending.
 */
#include "QuorHost/companions/QuorFerryAccountAccess.hpp"

#include "PrylSaveCoordinator/AwaitedOutcome.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

namespace quorhost {

// The member order matters: both clients are built from m_server, and m_profileClient copies http
// and clock before m_ferryClient moves them away.
QuorFerryAccountAccess::QuorFerryAccountAccess(prylservices::ServiceProfile server,
    prylservices::ServiceLoginSession login, prylservices::ServiceGameProfile profile,
    std::function<bool()> current, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock, bool travelOffered)
    : m_server(std::move(server))
    , m_login(std::move(login))
    , m_profile(std::move(profile))
    , m_current(std::move(current))
    , m_travelOffered(travelOffered)
    , m_profileClient(prylservices::ServiceProfileClient::create(m_server, http, clock))
    , m_ferryClient(
          prylservices::ferry::ServiceFerryClient::create(m_server, std::move(http), std::move(clock)))
{
    m_profileClient->setSession(m_login);
    m_ferryClient->setSession(m_login);
}

QuorFerryAccountAccess::~QuorFerryAccountAccess()
{
    m_profileClient->shutdown();
    m_ferryClient->shutdown();
}

bool QuorFerryAccountAccess::current() const
{
    // An empty test counts as not current; calling it would throw.
    return !m_invalidated && m_current && m_current();
}

void QuorFerryAccountAccess::invalidate()
{
    // Set first, so current() is already false while the clients shut down.
    m_invalidated = true;
    m_profileClient->shutdown();
    m_ferryClient->shutdown();
}

QCoro::Task<prylferry::FerryResponse> QuorFerryAccountAccess::registerRequest(prylferry::FerryRequest request)
{
    using prylferry::FerryAction;
    const bool registration
        = request.action() == FerryAction::registerIdentity || request.action() == FerryAction::registerPC;
    if (!registration || !current() || request.account() != m_login.account
        || request.profile() != m_profile.id)
        throw prylservices::ferry::ServiceFerrySourceError(
            prylservices::ferry::ServiceFerrySourceError::Case::ownerChanged);
    m_ferryClient->setActive(true);
    // The local copy keeps the client alive while the reply is awaited, even if this access is
    // destroyed meanwhile.
    auto client = m_ferryClient;
    co_return co_await prylsavecoordinator::awaitOutcome<prylferry::FerryResponse,
        prylnetwork::ServiceProfileError>([&](auto done) { client->query(std::move(request), done); });
}

} // namespace quorhost
