/*
 * Guards the ferry's requests for one account and character. The public operations differ only in
 * the actions they permit: each passes its list to query() or perform(), which check the request,
 * switch the ferry client on, await it and check once more that the access still holds before
 * giving out the reply. Capabilities take the same path through the profile client. Retirement is
 * one way, as every operation checks for it before it switches a client on.
 */
#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"

#include "PrylSaveCoordinator/AwaitedOutcome.hpp"
#include "PrylServices/ServiceProfileReply.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <algorithm>

namespace quorhost {

namespace {

using prylferry::FerryAction;
using prylservices::ferry::ServiceFerrySourceError;

[[noreturn]] void ownerChanged()
{
    throw ServiceFerrySourceError(ServiceFerrySourceError::Case::ownerChanged);
}

// A nuzlocke character travels only with rules the server still runs and a run that has not ended.
const prylservices::ServiceGameProfile& travelling(const prylservices::ServiceGameProfile& profile)
{
    // Both conditions concern nuzlocke characters alone; any other passes even if its run counts
    // as ended. The same reference is returned so that the check fits into the constructor's
    // initializer list.
    if (profile.nuzlocke() && (!profile.supportsNuzlockeRules() || profile.runEnded()))
        throw prylservices::ServiceProfileError(prylservices::ServiceProfileError::Case::invalidResponse);
    return profile;
}

} // namespace

// The character is checked while the profile id is initialized, which by the order of the members
// comes before either client is created, so a refused character leaves no client behind.
QuorFerryAccountAccess::QuorFerryAccountAccess(prylservices::ServiceProfile server,
    prylservices::ServiceLoginSession login, prylservices::ServiceGameProfile profile,
    std::function<bool()> current, const HTTPFactory& http, const ClockFactory& clock, bool travelOffered)
    : m_id(QUuid::createUuid())
    , m_account(login.account)
    , m_profileID(travelling(profile).id)
    , m_origin(server.origin)
    , m_pathPrefix(server.pathPrefix.value_or(""))
    , m_nuzlocke(profile.nuzlocke())
    , m_profiles(prylservices::ServiceProfileClient::create(server, http(), clock()))
    , m_travelOffered(travelOffered)
{
    // This client gets a copy of the sign-in, because the ferry client takes the original by move
    // below.
    m_profiles->setSession(login);
    m_ferry = prylservices::ferry::ServiceFerryClient::create(std::move(server), http(), clock());
    m_ferry->setSession(std::move(login));
    m_current = std::move(current);
}

QuorFerryAccountAccess::~QuorFerryAccountAccess()
{
    m_profiles->shutdown();
    // After invalidate() this is the ferry client's second shutdown, while the profile client was
    // until now only inactive.
    m_ferry->shutdown();
}

bool QuorFerryAccountAccess::isCurrent() const
{
    // Retirement is tested first, so the creator's function is no longer called once the access is
    // retired.
    return !m_retired && m_current();
}

void QuorFerryAccountAccess::invalidate()
{
    // Set before the clients are stopped, so an operation that resumes because its request failed
    // already finds the access retired.
    m_retired = true;
    m_profiles->setActive(false);
    m_ferry->shutdown();
}

void QuorFerryAccountAccess::requireCurrent() const
{
    if (!isCurrent())
        ownerChanged();
}

// A wrong account, a wrong character and an action outside the list all give the same error. A
// "cancel" passed to queryDeparture(), for example, ends here before the client is switched on.
void QuorFerryAccountAccess::admit(const prylferry::FerryRequest& request, const Actions& allowed) const
{
    requireCurrent();
    if (request.account() != m_account || request.profile() != m_profileID
        || std::ranges::find(allowed, request.action()) == allowed.end())
        ownerChanged();
}

QCoro::Task<prylservices::ServiceFerryCapabilities> QuorFerryAccountAccess::capabilities()
{
    requireCurrent();
    m_profiles->setActive(true);
    auto client = m_profiles;
    const prylservices::ServiceProfileReply reply = co_await prylsavecoordinator::awaitOutcome<
        prylservices::ServiceProfileReply, prylservices::ServiceProfileError>([&](auto done) {
        client->start(
            prylservices::ServiceProfileAction { prylservices::ServiceProfileAction::FerryCapabilities {} },
            done);
    });
    requireCurrent();
    const auto* capabilities = reply.as<prylservices::ServiceFerryCapabilities>();
    // A reply of another kind is reported like a lost owner, so callers have one refusal to
    // handle.
    if (!capabilities)
        ownerChanged();
    co_return *capabilities;
}

QCoro::Task<prylferry::FerryResponse> QuorFerryAccountAccess::query(
    prylferry::FerryRequest request, Actions allowed)
{
    admit(request, allowed);
    m_ferry->setActive(true);
    auto client = m_ferry;
    prylferry::FerryResponse response = co_await prylsavecoordinator::awaitOutcome<prylferry::FerryResponse,
        prylnetwork::ServiceProfileError>([&](auto done) { client->query(std::move(request), done); });
    requireCurrent();
    co_return response;
}

QCoro::Task<prylferry::FerryResponse> QuorFerryAccountAccess::perform(prylferry::FerryRequest request,
    Actions allowed, std::shared_ptr<prylferry::FerryJournal> journal, std::optional<Bytes> destination)
{
    admit(request, allowed);
    m_ferry->setActive(true);
    auto client = m_ferry;
    // What the client recorded in the journal stays there even when the reply is withheld below.
    prylferry::FerryResponse response
        = co_await client->performDurably(std::move(request), std::move(journal), std::move(destination));
    requireCurrent();
    co_return response;
}

QCoro::Task<prylferry::FerryResponse> QuorFerryAccountAccess::registerRequest(prylferry::FerryRequest request)
{
    // The list permits and does not choose: the action sent is the one the request already
    // carries.
    return query(std::move(request), { FerryAction::registerIdentity, FerryAction::registerPC });
}

QCoro::Task<prylferry::FerryResponse> QuorFerryAccountAccess::queryDeparture(prylferry::FerryRequest request)
{
    return query(std::move(request), { FerryAction::quote, FerryAction::status });
}

QCoro::Task<prylferry::FerryResponse> QuorFerryAccountAccess::performDeparture(
    prylferry::FerryRequest request, std::shared_ptr<prylferry::FerryJournal> journal,
    std::optional<Bytes> destination)
{
    return perform(std::move(request), { FerryAction::begin, FerryAction::cancel }, std::move(journal),
        std::move(destination));
}

QCoro::Task<prylferry::FerryResponse> QuorFerryAccountAccess::queryArrival(prylferry::FerryRequest request)
{
    // "status" is permitted here as well as in queryDeparture(), since both directions ask for it;
    // the other four belong to the arrival alone.
    return query(std::move(request),
        { FerryAction::status, FerryAction::context, FerryAction::download, FerryAction::initialization,
            FerryAction::firstCandidate });
}

QCoro::Task<prylferry::FerryResponse> QuorFerryAccountAccess::performArrival(
    prylferry::FerryRequest request, std::shared_ptr<prylferry::FerryJournal> journal)
{
    // Neither action carries a destination cartridge, so none is passed on.
    return perform(
        std::move(request), { FerryAction::stage, FerryAction::arrive }, std::move(journal), std::nullopt);
}

} // namespace quorhost
