#include "PrylServices/ferry/ServiceFerryClient.hpp"

#include "Platform/OffThread.hpp"
#include "PrylServices/ServiceRequestClient.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace prylservices::ferry {

using prylferry::FerryAction;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylnetwork::HTTPEvent;
using prylnetwork::SpeechCancellation;
using Case = ServiceProfileError::Case;
using Bytes = std::vector<std::uint8_t>;

struct ServiceFerryClient::Job {
    FerryRequest request;
    std::optional<ServiceLoginSession> session;
    std::uint64_t revision;
    double deadline;
    Completion completion;
    SpeechCancellation transfer;
    SpeechCancellation timer;
    std::optional<int> status;
    std::optional<std::size_t> length;
    Bytes data;
};

namespace {

constexpr std::string_view ferryPath = "/v2/ferry";
constexpr qsizetype speechPathLength = 16;

ServiceProfileError failure(Case errorCase)
{
    return ServiceProfileError(errorCase);
}

bool changesJourney(FerryAction action)
{
    return action == FerryAction::begin || action == FerryAction::cancel || action == FerryAction::stage
        || action == FerryAction::arrive;
}

bool isFailureCode(const std::string& code)
{
    return !code.empty() && code.size() <= 80 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// A refused request: the service's own code when its body carries a well-formed one, else the status.
ServiceProfileError refusal(int status, const Bytes& body)
{
    const auto document = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_object()) {
        const auto code = document.find("error");
        if (code != document.end() && code->is_string() && isFailureCode(code->get<std::string>()))
            return ServiceProfileError::server(code->get<std::string>());
    }
    return ServiceProfileError::httpStatus(status);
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
    return std::shared_ptr<ServiceFerryClient>(
        new ServiceFerryClient(std::move(server), std::move(http), std::move(clock), std::move(wallClock)));
}

ServiceFerryClient::ServiceFerryClient(ServiceProfile server,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock,
    WallClock wallClock)
    : server_(std::move(server))
    , http_(std::move(http))
    , clock_(std::move(clock))
    , wallClock_(std::move(wallClock))
    , lifecycle_([this] {
        if (auto job = current_)
            finish(job, failure(Case::cancelled));
    })
{
}

void ServiceFerryClient::setSession(std::optional<ServiceLoginSession> session)
{
    if (session)
        session->validate(wallClock_());
    lifecycle_.advance();
    session_ = std::move(session);
}

void ServiceFerryClient::setActive(bool active)
{
    lifecycle_.setActive(active);
}

void ServiceFerryClient::reset()
{
    lifecycle_.advance();
}

void ServiceFerryClient::shutdown()
{
    lifecycle_.shutdown();
}

bool ServiceFerryClient::sessionValid(const ServiceLoginSession& session) const
{
    try {
        session.validate(wallClock_());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ServiceFerryClient::owns(const Job& job) const
{
    return lifecycle_.current(job.revision) && job.session && job.session == session_
        && sessionValid(*job.session);
}

bool ServiceFerryClient::unchanged(
    std::uint64_t revision, const std::optional<ServiceLoginSession>& session) const
{
    return lifecycle_.current(revision) && session && session_ == session;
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
    const auto refuse = [&](ServiceProfileError error) {
        completion(std::move(error));
        return SpeechCancellation();
    };
    if (!lifecycle_.open())
        return refuse(failure(Case::unavailable));
    if (current_)
        return refuse(failure(Case::busy));
    if (!session_ || !sessionValid(*session_))
        return refuse(failure(Case::credentialRejected));
    if (request.account() != session_->account)
        return refuse(failure(Case::sessionChanged));
    std::optional<prylnetwork::SpeechEndpoint> endpoint;
    std::optional<QUrl> url;
    Bytes body;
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

    prylnetwork::HTTPRequest post;
    post.url = *url;
    post.method = "POST";
    post.timeout = std::chrono::seconds(static_cast<int>(timeLimit));
    post.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(body.size()) },
        { "Authorization", "Bearer " + session_->token } };
    post.body = std::move(body);

    auto job = std::make_shared<Job>(Job { std::move(request), session_, lifecycle_.revision(),
        clock_->now() + timeLimit, std::move(completion), {}, {}, std::nullopt, std::nullopt, {} });
    current_ = job;

    const std::weak_ptr<ServiceFerryClient> weakClient = weak_from_this();
    const std::weak_ptr<Job> weakJob = job;
    const auto endWith = [weakClient, weakJob](Case errorCase) {
        return [weakClient, weakJob, errorCase] {
            const auto client = weakClient.lock();
            const auto ended = weakJob.lock();
            if (client && ended)
                client->finish(ended, failure(errorCase));
        };
    };
    SpeechCancellation token(endWith(Case::cancelled));
    SpeechCancellation timer = clock_->schedule(timeLimit, endWith(Case::timedOut));
    if (current_ != job) {
        timer.cancel();
        return token;
    }
    job->timer = timer;
    SpeechCancellation sent
        = http_->start(std::move(post), endpoint->tls(), [weakClient, weakJob](const HTTPEvent& event) {
              const auto client = weakClient.lock();
              const auto target = weakJob.lock();
              if (client && target)
                  client->receive(event, target);
          });
    if (current_ == job)
        job->transfer = sent;
    else
        sent.cancel();
    return token;
}

void ServiceFerryClient::receive(const HTTPEvent& event, const std::shared_ptr<Job>& job)
{
    if (current_ != job)
        return;
    if (!owns(*job))
        return finish(job, failure(Case::sessionChanged));
    if (clock_->now() >= job->deadline)
        return finish(job, failure(Case::timedOut));
    const std::size_t limit = maximumResponseBytesFor(job->request.action());
    if (const auto* response = std::get_if<HTTPEvent::Response>(&event.value)) {
        if (job->status)
            return finish(job, failure(Case::invalidResponse));
        const auto checked = requests::jsonReplyHead(response->head, limit);
        if (const auto* fault = std::get_if<requests::HeadFault>(&checked)) {
            return finish(job,
                failure(*fault == requests::HeadFault::invalidResponse ? Case::invalidResponse
                                                                       : Case::responseTooLarge));
        }
        job->status = response->head.status();
        job->length = std::get<std::optional<std::size_t>>(checked);
        return;
    }
    if (const auto* chunk = std::get_if<HTTPEvent::Data>(&event.value)) {
        if (!job->status)
            return finish(job, failure(Case::invalidResponse));
        if (chunk->bytes.size() > limit - job->data.size())
            return finish(job, failure(Case::responseTooLarge));
        job->data.insert(job->data.end(), chunk->bytes.begin(), chunk->bytes.end());
        if (job->length && job->data.size() > *job->length)
            finish(job, failure(Case::invalidResponse));
        return;
    }
    const auto& completed = std::get<HTTPEvent::Completed>(event.value);
    if (completed.failure) {
        if (completed.failure->kind() == prylnetwork::HTTPFailure::Case::network)
            return finish(job, ServiceProfileError::network(completed.failure->code()));
        return finish(job, failure(Case::invalidResponse));
    }
    if (!job->status || (job->length && *job->length != job->data.size()))
        return finish(job, failure(Case::invalidResponse));
    if (*job->status == 401)
        return finish(job, failure(Case::credentialRejected));
    if (*job->status != 200)
        return finish(job, refusal(*job->status, job->data));
    try {
        finish(job, FerryResponse(job->data, job->request));
    } catch (const std::exception&) {
        finish(job, failure(Case::invalidResponse));
    }
}

void ServiceFerryClient::finish(const std::shared_ptr<Job>& job, ServiceFerryResult result)
{
    if (current_ != job)
        return;
    current_.reset();
    const SpeechCancellation transfer = std::exchange(job->transfer, {});
    const SpeechCancellation timer = std::exchange(job->timer, {});
    job->data.clear();
    transfer.cancel();
    timer.cancel();
    if (std::holds_alternative<FerryResponse>(result) && !owns(*job))
        result = failure(Case::sessionChanged);
    const Completion completion = std::move(job->completion);
    completion(std::move(result));
}

QCoro::Task<FerryResponse> ServiceFerryClient::performDurably(FerryRequest request,
    std::shared_ptr<prylferry::FerryJournal> journal, std::optional<Bytes> destinationROM)
{
    const auto self = shared_from_this();
    if (!changesJourney(request.action()) || !session_ || request.account() != session_->account
        || !lifecycle_.open() || current_)
        throw failure(Case::unavailable);
    const std::uint64_t revision = lifecycle_.revision();
    const std::optional<ServiceLoginSession> session = session_;

    const prylnetwork::SpeechEndpoint endpoint = server_.endpoint();
    const QUrl& url = endpoint.url();
    if (!url.isValid() || url.host().isEmpty())
        throw failure(Case::invalidRequest);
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

    co_await platform::offThread([journal, request] { journal->prepare(request); });
    if (!unchanged(revision, session))
        throw failure(Case::sessionChanged);

    auto promise = std::make_shared<QPromise<ServiceFerryResult>>();
    QFuture<ServiceFerryResult> replied = promise->future();
    promise->start();
    start(request, destinationROM, [promise](ServiceFerryResult result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    ServiceFerryResult result = co_await replied;
    if (auto* error = std::get_if<ServiceProfileError>(&result))
        throw std::move(*error);
    FerryResponse response = std::get<FerryResponse>(std::move(result));

    co_await platform::offThread([journal, response] { journal->accept(response); });
    if (!unchanged(revision, session))
        throw failure(Case::sessionChanged);
    co_return response;
}

} // namespace prylservices::ferry
