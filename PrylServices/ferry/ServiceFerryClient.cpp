/*
 * Sends ferry requests for the signed-in account and reports each outcome as a response or a
 * ServiceProfileError. Actions that leave the journey alone go through query; those that change it
 * go through performDurably, which gives the journal the request before sending and the response
 * afterwards. Both lead to start, which runs the checks and posts through requests_. That shared
 * object holds the session, the busy state and a revision. performDurably compares session and
 * revision again after each journal call, since either may change while it is suspended.
 */
#include "PrylServices/ferry/ServiceFerryClient.hpp"

#include "Platform/OffThread.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylServices/ferry/ServiceFerryRefusal.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace prylservices::ferry {

using prylferry::FerryAction;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylnetwork::SpeechCancellation;
using Case = ServiceProfileError::Case;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::string_view ferryPath = "/v2/ferry";
// The number of characters performDurably cuts from the end of the endpoint's path; a path of 20
// characters leaves its first 4.
constexpr qsizetype speechPathLength = 16;

ServiceProfileError failure(Case errorCase)
{
    return ServiceProfileError(errorCase);
}

// Splits the actions between the two entry points: query refuses these and performDurably refuses
// the rest. An action not listed here is sent without a journal.
bool changesJourney(FerryAction action)
{
    return action == FerryAction::begin || action == FerryAction::cancel || action == FerryAction::stage
        || action == FerryAction::arrive;
}

// A begin needs the cartridge of its intent's destination, else invalidRequest; the begin check's own
// error passes on. The request sent stays the caller's own.
void checkBegin(const FerryRequest& request, const std::optional<Bytes>& destinationROM)
{
    const prylferry::FerryValue* intent = request.member("intent");
    const std::optional<std::string> operation = request.operation();
    if (!destinationROM || !intent || !operation)
        throw failure(Case::invalidRequest);
    FerryRequest::begin(request.account(), request.profile(), *intent, *operation, *destinationROM);
}

} // namespace

std::size_t ServiceFerryClient::maximumResponseBytesFor(FerryAction action)
{
    return action == FerryAction::quote ? prylferry::FerryCodec::maximumQuoteBytes : maximumResponseBytes;
}

std::shared_ptr<ServiceFerryClient> ServiceFerryClient::create(ServiceProfile server,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock,
    WallClock wallClock)
{
    server.validate();
    // The client has to be owned by a shared_ptr, because performDurably calls shared_from_this.
    return std::shared_ptr<ServiceFerryClient>(new ServiceFerryClient(
        std::move(server), Requests::create(std::move(http), std::move(clock), std::move(wallClock))));
}

ServiceFerryClient::ServiceFerryClient(ServiceProfile server, std::shared_ptr<Requests> requests)
    : server_(std::move(server))
    , requests_(std::move(requests))
{
}

void ServiceFerryClient::setSession(std::optional<ServiceLoginSession> session)
{
    requests_->setSession(std::move(session));
}

void ServiceFerryClient::setActive(bool active)
{
    requests_->setActive(active);
}

void ServiceFerryClient::shutdown()
{
    requests_->shutdown();
}

bool ServiceFerryClient::unchanged(
    std::uint64_t revision, const std::optional<ServiceLoginSession>& session) const
{
    // An empty session counts as changed, so being signed out both before and after does not pass
    // as unchanged.
    return requests_->current(revision) && session && requests_->session() == session;
}

SpeechCancellation ServiceFerryClient::query(FerryRequest request, Completion completion)
{
    if (changesJourney(request.action())) {
        completion(failure(Case::invalidRequest));
        return {};
    }
    return start(std::move(request), std::nullopt, std::move(completion));
}

SpeechCancellation ServiceFerryClient::start(
    FerryRequest request, const std::optional<Bytes>& destinationROM, Completion completion)
{
    // Runs the completion before start returns and hands back an empty cancellation, so callers
    // must cope with a result that arrives inside the call.
    const auto refuse = [&](ServiceProfileError error) {
        completion(std::move(error));
        return SpeechCancellation();
    };
    const std::optional<ServiceLoginSession>& session = requests_->session();
    // The order decides which error is reported: a closed client gives unavailable even when it is
    // also signed out. The session test must come before the account test, which dereferences the
    // session.
    if (!requests_->open())
        return refuse(failure(Case::unavailable));
    if (requests_->busy())
        return refuse(failure(Case::busy));
    if (!session || !requests_->sessionValid(*session))
        return refuse(failure(Case::credentialRejected));
    if (request.account() != session->account)
        return refuse(failure(Case::sessionChanged));
    std::optional<prylnetwork::SpeechEndpoint> endpoint;
    std::optional<QUrl> url;
    Bytes body;
    // Any standard exception in here, the begin check's included, ends as invalidRequest;
    // performDurably lets that check's error through as it is.
    try {
        if (request.action() == FerryAction::begin)
            checkBegin(request, destinationROM);
        endpoint = server_.endpoint();
        url = requests::serviceURL(endpoint->url(), ferryPath);
        body = request.encoded();
    } catch (const std::exception&) {
        return refuse(failure(Case::invalidRequest));
    }
    if (!url)
        return refuse(failure(Case::invalidRequest));
    // The limit, like the body above, is taken before the decode lambda moves the request away.
    // The lambda keeps the request because the reply is decoded against it.
    const std::size_t limit = maximumResponseBytesFor(request.action());
    Requests::Post post { .url = *url,
        .tls = endpoint->tls(),
        .body = std::move(body),
        .headers = {},
        .signedIn = true,
        .maximumBytes = limit,
        .decode
        = [request = std::move(request)](const Bytes& reply) { return FerryResponse(reply, request); },
        .refusal = ferryRefusal };
    return requests_->send(std::move(post), std::move(completion));
}

QCoro::Task<FerryResponse> ServiceFerryClient::performDurably(FerryRequest request,
    std::shared_ptr<prylferry::FerryJournal> journal, std::optional<Bytes> destinationROM)
{
    // Keeps the client alive while the coroutine is suspended. The session below is a copy, unlike
    // the reference in start, so that it can be compared with the live one later.
    const auto self = shared_from_this();
    const std::optional<ServiceLoginSession> session = requests_->session();
    // All of these give unavailable, where start tells them apart.
    if (!changesJourney(request.action()) || !session || request.account() != session->account
        || !requests_->open() || requests_->busy())
        throw failure(Case::unavailable);
    const std::uint64_t revision = requests_->revision();

    const prylnetwork::SpeechEndpoint endpoint = server_.endpoint();
    const QUrl& url = endpoint.url();
    if (!url.isValid() || url.host().isEmpty())
        throw failure(Case::invalidRequest);
    // Keeps the scheme, the host and any explicit port. Together with the shortened path, the
    // account and the profile, it must equal the journal's scope, so that a journal kept for
    // another server or account does not take this request.
    const std::string origin
        = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
              .toString(QUrl::FullyEncoded)
              .toStdString();
    QString path = url.path(QUrl::FullyEncoded);
    path.chop(speechPathLength);
    const prylferry::FerryJournalScope& scope = journal->scope();
    if (origin.empty() || scope.origin != origin || scope.pathPrefix != path.toStdString()
        || scope.account != request.account() || scope.profile != request.profile())
        throw failure(Case::sessionChanged);
    if (request.action() == FerryAction::begin)
        checkBegin(request, destinationROM);

    // Nothing is sent until this call on the journal is over. The lambda owns copies of the
    // pointer and the request, so it does not lean on the coroutine's locals.
    co_await platform::offThread([journal, request] { journal->prepare(request); });
    if (!unchanged(revision, session))
        throw failure(Case::sessionChanged);

    // Turns the callback of start into something to await. QPromise cannot be copied, so the
    // shared pointer is what lets the completion be copied.
    auto promise = std::make_shared<QPromise<ServiceFerryResult>>();
    QFuture<ServiceFerryResult> replied = promise->future();
    promise->start();
    // start tests busy again, since another request may have begun during the journal call. It may
    // call back at once with a refusal; the future was taken beforehand, so the result is then
    // already waiting.
    start(request, destinationROM, [promise](ServiceFerryResult result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    ServiceFerryResult result = co_await replied;
    // On an error the journal hears nothing more from here; accept is called only with a response.
    if (auto* error = std::get_if<ServiceProfileError>(&result))
        throw std::move(*error);
    FerryResponse response = std::get<FerryResponse>(std::move(result));

    co_await platform::offThread([journal, response] { journal->accept(response); });
    // The response has been passed to the journal by now, so sessionChanged here does not mean
    // that the service refused the step.
    if (!unchanged(revision, session))
        throw failure(Case::sessionChanged);
    co_return response;
}

} // namespace prylservices::ferry
