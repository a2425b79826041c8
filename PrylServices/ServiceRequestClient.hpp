#pragma once

#include "Platform/LowercaseHex.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace prylservices::requests {

// The service URL of `path` under the profile's origin and prefix (the speech path replaced), or none when
// the profile's endpoint is not an https speech endpoint.
std::optional<QUrl> serviceURL(const ServiceProfile& profile, std::string_view path);

// The reason of a refusal header value: 1 to 200 bytes, each printable ASCII; otherwise none.
std::optional<std::string> printableRefusal(std::string_view value);
// `text` without blanks (space, tab, vertical tab, form feed) at either end.
std::string_view withoutBlanks(std::string_view text);

enum class HeadFault { invalidResponse, responseTooLarge };
// The checks of a 200 reply's head: a JSON media type, identity encoding, a decimal length of 1 to
// `maximumBytes`. The length announced, if any, or the fault.
std::variant<std::optional<std::size_t>, HeadFault> jsonReplyHead(
    const prylnetwork::HTTPHead& head, std::size_t maximumBytes);

// One request at a time to one service path, posted with the account's bearer token; the reply is read
// against the request under a deadline and a byte limit. Main thread only; every outcome reaches its
// completion exactly once, there. `Wire` gives the service's parameters: its Interface, Request, Reply and
// Error types, `path`, `timeout`, `maximumBytes`, `encode`, `decode`, `requiresSession` and `refusal`.
template <typename Wire>
class ServiceRequestClient : public Wire::Interface,
                             public std::enable_shared_from_this<ServiceRequestClient<Wire>> {
public:
    using Request = typename Wire::Request;
    using Reply = typename Wire::Reply;
    using Error = typename Wire::Error;
    using Outcome = std::variant<Reply, Error>;
    using Completion = std::function<void(Outcome)>;

    void setActive(bool active) override
    {
        active_ = active;
        if (!active)
            endCurrent();
    }

    void resetConnection() override { endCurrent(); }

    // Final: every later request is answered with unavailable.
    void shutdown()
    {
        active_ = false;
        closed_ = true;
        endCurrent();
    }

protected:
    ServiceRequestClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        : account_(std::move(account))
        , http_(std::move(http))
        , clock_(std::move(clock))
    {
    }

    // A refusal before anything is sent reaches the completion before send() returns, with an inert token.
    // Cancelling the token of the request in flight ends it with cancelled.
    prylnetwork::SpeechCancellation send(
        Request request, std::optional<std::string> sessionID, Completion completion);

private:
    using Case = typename Error::Case;

    struct Job {
        Request request;
        ServiceProfile profile;
        std::uint64_t revision = 0;
        std::uint64_t connectionRevision = 0;
        std::string token;
        double expiresAt = 0;
        Completion completion;
        prylnetwork::SpeechCancellation transfer;
        prylnetwork::SpeechCancellation timeout;
        bool receivedHead = false;
        std::optional<std::size_t> expectedLength;
        std::vector<std::uint8_t> data;
    };

    bool ownsCredential(const Job& job) const
    {
        return account_->state() == ServiceAccountState::connected
            && account_->credentialRevision() == job.revision && account_->profile() == job.profile
            && account_->token(ServiceAccount::credentialID) == job.token;
    }

    bool stale(const Job& job) const
    {
        return closed_ || !active_ || connectionRevision_ != job.connectionRevision || !ownsCredential(job);
    }

    void endCurrent()
    {
        ++connectionRevision_;
        if (current_)
            finish(current_, Error(Case::cancelled));
    }

    std::optional<Error> acceptHead(Job& job, const prylnetwork::HTTPHead& head);
    void receive(const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job);
    void finish(std::shared_ptr<Job> job, Outcome outcome, bool rejectCredential = false);

    std::shared_ptr<ServiceAccount> account_;
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http_;
    std::shared_ptr<prylnetwork::SpeechScheduler> clock_;
    bool active_ = false;
    bool closed_ = false;
    std::uint64_t connectionRevision_ = 0;
    std::shared_ptr<Job> current_;
};

template <typename Wire>
prylnetwork::SpeechCancellation ServiceRequestClient<Wire>::send(
    Request request, std::optional<std::string> sessionID, Completion completion)
{
    if (current_ && stale(*current_))
        finish(current_, Error(Case::accountChanged));
    const auto refuse = [&](Case errorCase) {
        completion(Error(errorCase));
        return prylnetwork::SpeechCancellation();
    };
    const std::optional<ServiceProfile> profile = account_->profile();
    if (closed_ || !active_ || account_->state() != ServiceAccountState::connected || !profile)
        return refuse(Case::unavailable);
    const std::optional<std::string> token = account_->token(ServiceAccount::credentialID);
    if (!token)
        return refuse(Case::unavailable);
    if (current_)
        return refuse(Case::busy);
    const std::optional<QUrl> url = serviceURL(*profile, Wire::path);
    if (!url)
        return refuse(Case::invalidRequest);
    std::vector<std::uint8_t> body;
    try {
        body = Wire::encode(request, profile->playerID);
    } catch (...) {
        return refuse(Case::invalidRequest);
    }
    if (Wire::requiresSession(request) != sessionID.has_value()
        || (sessionID && !platform::isLowercaseHex(*sessionID, 32)))
        return refuse(Case::invalidRequest);

    prylnetwork::HTTPRequest post;
    post.url = *url;
    post.method = "POST";
    post.timeout = std::chrono::seconds(static_cast<int>(Wire::timeout));
    post.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(body.size()) },
        { "Authorization", "Bearer " + *token } };
    if (sessionID)
        post.headers.emplace_back("X-Quor-Save-Session", *sessionID);
    post.body = std::move(body);

    auto job = std::make_shared<Job>(
        Job { std::move(request), *profile, account_->credentialRevision(), connectionRevision_, *token,
            clock_->now() + Wire::timeout, std::move(completion), {}, {}, false, std::nullopt, {} });
    current_ = job;
    const std::weak_ptr<ServiceRequestClient> weakClient = this->weak_from_this();
    const std::weak_ptr<Job> weakJob = job;
    prylnetwork::SpeechCancellation handle([weakClient, weakJob] {
        const auto client = weakClient.lock();
        const auto job = weakJob.lock();
        if (client && job)
            client->finish(job, Error(Case::cancelled));
    });
    prylnetwork::SpeechCancellation watchdog = clock_->schedule(Wire::timeout, [weakClient, weakJob] {
        const auto client = weakClient.lock();
        const auto job = weakJob.lock();
        if (client && job && client->current_ == job)
            client->finish(job, Error(client->stale(*job) ? Case::accountChanged : Case::timedOut));
    });
    if (current_ == job)
        job->timeout = watchdog;
    else
        watchdog.cancel();
    prylnetwork::SpeechCancellation sent
        = http_->start(std::move(post), profile->endpoint().tls(), [weakClient, weakJob](const auto& event) {
              const auto client = weakClient.lock();
              const auto job = weakJob.lock();
              if (client && job)
                  client->receive(event, job);
          });
    if (current_ == job)
        job->transfer = sent;
    else
        sent.cancel();
    return handle;
}

template <typename Wire>
auto ServiceRequestClient<Wire>::acceptHead(Job& job, const prylnetwork::HTTPHead& head)
    -> std::optional<Error>
{
    if (job.receivedHead)
        return Error(Case::invalidResponse);
    job.receivedHead = true;
    switch (head.status()) {
    case 200:
        break;
    case 409:
        if (std::optional<Error> refusal = Wire::refusal(head))
            return refusal;
        return Error::httpStatus(409);
    case 401:
        if (head["X-Tellurim-Auth"] == "rejected")
            return Error(Case::credentialRejected);
        return Error::httpStatus(401);
    default:
        return Error::httpStatus(head.status());
    }
    const auto checked = jsonReplyHead(head, Wire::maximumBytes);
    if (const auto* fault = std::get_if<HeadFault>(&checked))
        return Error(*fault == HeadFault::responseTooLarge ? Case::responseTooLarge : Case::invalidResponse);
    job.expectedLength = std::get<std::optional<std::size_t>>(checked);
    return std::nullopt;
}

template <typename Wire>
void ServiceRequestClient<Wire>::receive(const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job)
{
    if (current_ != job)
        return;
    if (stale(*job))
        return finish(job, Error(Case::accountChanged));
    if (clock_->now() >= job->expiresAt)
        return finish(job, Error(Case::timedOut));
    if (const auto* response = std::get_if<prylnetwork::HTTPEvent::Response>(&event.value)) {
        if (auto error = acceptHead(*job, response->head))
            finish(job, *error, error->errorCase() == Case::credentialRejected);
        return;
    }
    if (const auto* chunk = std::get_if<prylnetwork::HTTPEvent::Data>(&event.value)) {
        if (!job->receivedHead)
            return finish(job, Error(Case::invalidResponse));
        if (Wire::maximumBytes - job->data.size() < chunk->bytes.size())
            return finish(job, Error(Case::responseTooLarge));
        job->data.insert(job->data.end(), chunk->bytes.begin(), chunk->bytes.end());
        if (job->expectedLength && job->data.size() > *job->expectedLength)
            finish(job, Error(Case::invalidResponse));
        return;
    }
    const auto& completed = std::get<prylnetwork::HTTPEvent::Completed>(event.value);
    if (completed.failure) {
        if (completed.failure->kind() == prylnetwork::HTTPFailure::Case::network)
            return finish(job, Error::network(completed.failure->code()));
        return finish(job, Error(Case::invalidResponse));
    }
    if (!job->receivedHead || (job->expectedLength && *job->expectedLength != job->data.size()))
        return finish(job, Error(Case::invalidResponse));
    try {
        finish(job, Wire::decode(job->data, job->request, job->profile.playerID, job->revision));
    } catch (...) {
        finish(job, Error(Case::invalidResponse));
    }
}

template <typename Wire>
void ServiceRequestClient<Wire>::finish(std::shared_ptr<Job> job, Outcome outcome, bool rejectCredential)
{
    if (current_ != job)
        return;
    current_.reset();
    const prylnetwork::SpeechCancellation transfer = std::exchange(job->transfer, {});
    const prylnetwork::SpeechCancellation timeout = std::exchange(job->timeout, {});
    job->data.clear();
    job->data.shrink_to_fit();
    transfer.cancel();
    timeout.cancel();
    const bool owned = ownsCredential(*job);
    if (rejectCredential && owned)
        account_->clearToken(ServiceAccount::credentialID, job->token);
    Completion completion = std::move(job->completion);
    if (std::holds_alternative<Error>(outcome))
        return completion(std::move(outcome));
    if (closed_ || !active_ || connectionRevision_ != job->connectionRevision || !owned)
        return completion(Error(owned ? Case::cancelled : Case::accountChanged));
    if (job->expiresAt <= clock_->now())
        return completion(Error(Case::timedOut));
    completion(std::move(outcome));
}

} // namespace prylservices::requests
