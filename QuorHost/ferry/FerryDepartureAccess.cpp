/*
 * An account access is wrapped into a set of request functions that stop answering once it no
 * longer holds. The capabilities and registration requests reach the account access through a weak
 * pointer, while the departure requests share one ferry client made for them. The departure
 * requests pass admit before sending, and they and the capabilities request check currency again
 * after the wait, because the access can end in between. Whoever holds the result therefore does
 * not keep the account access alive.
 */
#include "QuorHost/ferry/FerryDepartureAccess.hpp"

#include "PrylSaveCoordinator/AwaitedOutcome.hpp"
#include "PrylServices/ServiceProfileClient.hpp"
#include "PrylServices/ferry/ServiceFerryClient.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <initializer_list>
#include <utility>

namespace quorhost {

namespace {

using prylferry::FerryAction;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylservices::ferry::ServiceFerryClient;
using prylservices::ferry::ServiceFerrySourceError;

// Each refusal in this code ends in this one error, whether the access ended, the request did not
// fit or the reply had another type. Being noreturn, it lets callers use the checked pointer
// straight afterwards.
[[noreturn]] void accessNoLongerHolds()
{
    throw ServiceFerrySourceError(ServiceFerrySourceError::Case::ownerChanged);
}

// The departure's own ferry client, shut down when the last request holding it is gone.
class DepartureClient {
public:
    explicit DepartureClient(std::shared_ptr<ServiceFerryClient> client)
        : m_client(std::move(client))
    {
    }
    ~DepartureClient() { m_client->shutdown(); }
    // A copy would shut the same client down when it went, while the other was still using it.
    DepartureClient(const DepartureClient&) = delete;
    DepartureClient& operator=(const DepartureClient&) = delete;

    ServiceFerryClient& client() const { return *m_client; }

private:
    std::shared_ptr<ServiceFerryClient> m_client;
};

} // namespace

std::shared_ptr<const FerryDepartureAccess> FerryDepartureAccess::over(
    std::shared_ptr<QuorFerryAccountAccess> access, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    auto departures = std::make_shared<DepartureClient>(
        ServiceFerryClient::create(access->server(), std::move(http), clock));
    // The session is set before any request function exists, so no request can go out without the
    // sign-in.
    departures->client().setSession(access->login());

    auto made = std::make_shared<FerryDepartureAccess>();
    made->id = QUuid::createUuid();
    made->account = access->login().account;
    made->profileID = access->profile().id;
    made->origin = access->server().origin;
    made->pathPrefix = access->server().pathPrefix.value_or("");
    made->travelOffered = access->travelOffered();
    // Held weakly so that these functions do not prolong the access; once it is destroyed,
    // current() answers false.
    std::weak_ptr<QuorFerryAccountAccess> weak = access;
    const auto current = [weak] {
        const auto held = weak.lock();
        return held && held->current();
    };
    made->isCurrent = current;
    // Refuses a request of another account or character, or of an action the operation does not carry.
    const auto admit = [current, account = made->account, profile = made->profileID](
                           const FerryRequest& request, std::initializer_list<FerryAction> actions) {
        bool carried = false;
        for (const FerryAction action : actions)
            carried = carried || request.action() == action;
        // Account and profile are compared with the values copied when the access was wrapped. A
        // "begin" passed to queryDeparture, for instance, is refused here before anything is sent.
        if (!carried || !current() || request.account() != account || request.profile() != profile)
            accessNoLongerHolds();
    };
    // Each request copies what it uses before its first wait: the access may be let go while it waits.
    made->capabilities = [weak, current]() -> QCoro::Task<prylservices::ServiceFerryCapabilities> {
        // Captures live in the lambda object, not in the coroutine, so after a wait only locals
        // and parameters can be relied on. The access is locked for the same reason and stays
        // alive until the reply.
        const auto stillCurrent = current;
        const auto held = weak.lock();
        if (!held || !current())
            accessNoLongerHolds();
        const auto profiles = held->profileClient();
        profiles->setActive(true);
        auto reply = co_await prylsavecoordinator::awaitOutcome<prylservices::ServiceProfileReply,
            prylnetwork::ServiceProfileError>([&](auto done) {
            profiles->start(prylservices::ServiceProfileAction::FerryCapabilities {}, done);
        });
        // The pointer refers into reply, so the capabilities are copied out on return. A reply of
        // another kind yields null and is refused.
        const auto* capabilities = reply.as<prylservices::ServiceFerryCapabilities>();
        if (!capabilities || !stillCurrent())
            accessNoLongerHolds();
        co_return *capabilities;
    };
    made->registerSource = [weak](FerryRequest request) -> QCoro::Task<FerryResponse> {
        // Kept in the coroutine's own frame, this keeps the access alive until the registration is
        // answered.
        const auto held = weak.lock();
        if (!held)
            accessNoLongerHolds();
        co_return co_await held->registerRequest(std::move(request));
    };
    made->queryDeparture = [departures, admit, current](FerryRequest request) -> QCoro::Task<FerryResponse> {
        // Shares the client for the length of the request: if the whole access is dropped
        // meanwhile, the shutdown waits until this coroutine ends.
        const auto client = departures;
        const auto stillCurrent = current;
        // admit needs no such copy, since it is used only before the first wait.
        admit(request, { FerryAction::quote, FerryAction::status });
        client->client().setActive(true);
        auto reply
            = co_await prylsavecoordinator::awaitOutcome<FerryResponse, prylnetwork::ServiceProfileError>(
                [&](auto done) { client->client().query(std::move(request), done); });
        // A reply that arrives after the access ended is discarded, even if the query itself
        // succeeded.
        if (!stillCurrent())
            accessNoLongerHolds();
        co_return reply;
    };
    made->performDeparture
        = [departures, admit, current](FerryRequest request, std::shared_ptr<prylferry::FerryJournal> journal,
              prylservices::ferry::ServiceFerryDeparturePorts::Image destination)
        -> QCoro::Task<FerryResponse> {
        const auto client = departures;
        const auto stillCurrent = current;
        // Checked before the request is moved into the client, and before the journal is handed
        // over, so a refused request leaves the journal untouched.
        admit(request, { FerryAction::begin, FerryAction::cancel });
        client->client().setActive(true);
        auto reply = co_await client->client().performDurably(
            std::move(request), std::move(journal), std::move(destination));
        // The journal keeps what the client recorded; only this caller is denied the reply.
        if (!stillCurrent())
            accessNoLongerHolds();
        co_return reply;
    };
    return made;
}

} // namespace quorhost
