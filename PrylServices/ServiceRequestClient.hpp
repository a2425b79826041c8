#pragma once

#include "Platform/LowercaseHex.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceClientLifecycle.hpp"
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

// The URL of `path` in place of the speech path of `speechURL`, or none when that is not an https speech URL.
std::optional<QUrl> serviceURL(const QUrl& speechURL, std::string_view path);

// The header that names the reason of a 409 refusal.
struct RefusalHeader {
    std::string_view name;
    // Whether blanks (space, tab, vertical tab, form feed) at either end are dropped before the check.
    bool trimmed = false;
};
// The reason `header` gives: 1 to 200 bytes, each printable ASCII; otherwise none.
std::optional<std::string> refusalReason(const prylnetwork::HTTPHead& head, RefusalHeader header);

enum class HeadFault { invalidResponse, malformedLength, responseTooLarge };
// The checks of a reply's head: a JSON media type, identity encoding, a decimal length of 1 to
// `maximumBytes`. The length announced, if any, or the fault.
std::variant<std::optional<std::size_t>, HeadFault> jsonReplyHead(
    const prylnetwork::HTTPHead& head, std::size_t maximumBytes);

// One request at a time to one service path, posted with the account's bearer token; the reply is read
// against the request under a deadline and a byte limit, and delivered only while the request still belongs
// to the same credential, connection and time budget. Main thread only; every outcome reaches its completion
// exactly once, there, unless the client is destroyed first.
//
// `Wire` states the service's settings: its Interface, Request, Reply and Error types, `path`, `timeout`
// (seconds), `maximumBytes` of a reply, `encode(request, player)` and `decode(body, request, player,
// revision)`, whose throws make the request invalidRequest and the reply invalidResponse. Optionally also
// `refusal`, the RefusalHeader whose reason turns a 409 into refused, `requiresSession(request)`,
// whether the request carries the save session's identifier, and `readOnly(request)`, whether it only asks
// (HTTPRequest::readOnly).
template <typename Wire> class ServiceRequestClient : public Wire::Interface {
public:
    using Request = typename Wire::Request;
    using Reply = typename Wire::Reply;
    using Error = typename Wire::Error;
    using Outcome = std::variant<Reply, Error>;
    using Completion = std::function<void(Outcome)>;

    static constexpr double requestTimeout = Wire::timeout;

    ServiceRequestClient(const ServiceRequestClient&) = delete;
    ServiceRequestClient& operator=(const ServiceRequestClient&) = delete;

    // False also ends the request in flight with cancelled.
    void setActive(bool active) override { core_->lifecycle.setActive(active); }
    void resetConnection() override { core_->lifecycle.advance(); }
    // Final: every later request is answered with unavailable.
    void shutdown() { core_->lifecycle.shutdown(); }

protected:
    ServiceRequestClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        : core_(std::make_shared<Core>(std::move(account), std::move(http), std::move(clock)))
    {
    }

    // Whether the request may go on, asked with the signed-in player once the client's own checks have
    // passed and before anything is built; false refuses it as invalidRequest.
    using Admission = std::function<bool(const std::string& player)>;

    // A refusal before anything is sent reaches the completion before send() returns, with an inert token;
    // so does a signed-in player other than `expectedPlayerID`, when one is given, as unavailable. Cancelling
    // the token of the request in flight ends it with cancelled.
    prylnetwork::SpeechCancellation send(Request request, std::optional<std::string> sessionID,
        Completion completion, const std::optional<std::string>& expectedPlayerID = std::nullopt,
        const Admission& admit = {})
    {
        return core_->send(
            std::move(request), std::move(sessionID), std::move(completion), expectedPlayerID, admit);
    }

    // The revision of the current connection; a request made under an older one is stale.
    std::uint64_t connectionRevision() const { return core_->lifecycle.revision(); }
    // Whether the client is open and still on the connection of `revision`.
    bool connectionCurrent(std::uint64_t revision) const { return core_->lifecycle.current(revision); }

private:
    class Core;

    std::shared_ptr<Core> core_;
};

// The client's state, shared with the callbacks of its transfers and watchdog so that they outlive neither.
template <typename Wire> class ServiceRequestClient<Wire>::Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::shared_ptr<ServiceAccount> account, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        : lifecycle([this] {
            if (current_)
                finish(current_, Error(Case::cancelled));
        })
        , account_(std::move(account))
        , http_(std::move(http))
        , clock_(std::move(clock))
    {
    }

    ServiceClientLifecycle lifecycle;

    prylnetwork::SpeechCancellation send(Request request, std::optional<std::string> sessionID,
        Completion completion, const std::optional<std::string>& expectedPlayerID, const Admission& admit);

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

    static bool requiresSession(const Request& request)
    {
        if constexpr (requires { Wire::requiresSession(request); })
            return Wire::requiresSession(request);
        else
            return false;
    }

    static bool readOnly(const Request& request)
    {
        if constexpr (requires { Wire::readOnly(request); })
            return Wire::readOnly(request);
        else
            return false;
    }

    bool ownsCredential(const Job& job) const
    {
        return account_->state() == ServiceAccountState::connected
            && account_->credentialRevision() == job.revision && account_->profile() == job.profile
            && account_->token(ServiceAccount::credentialID) == job.token;
    }

    bool stale(const Job& job) const
    {
        return !lifecycle.current(job.connectionRevision) || !ownsCredential(job);
    }

    std::optional<Error> acceptHead(Job& job, const prylnetwork::HTTPHead& head);
    void receive(const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job);
    void finish(std::shared_ptr<Job> job, Outcome outcome, bool rejectCredential = false);

    std::shared_ptr<ServiceAccount> account_;
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http_;
    std::shared_ptr<prylnetwork::SpeechScheduler> clock_;
    std::shared_ptr<Job> current_;
};

template <typename Wire>
prylnetwork::SpeechCancellation ServiceRequestClient<Wire>::Core::send(Request request,
    std::optional<std::string> sessionID, Completion completion,
    const std::optional<std::string>& expectedPlayerID, const Admission& admit)
{
    if (current_ && stale(*current_))
        finish(current_, Error(Case::accountChanged));
    const auto refuse = [&](Case errorCase) {
        completion(Error(errorCase));
        return prylnetwork::SpeechCancellation();
    };
    const std::optional<ServiceProfile> profile = account_->profile();
    const std::optional<std::string> token = account_->token(ServiceAccount::credentialID);
    if (!lifecycle.open() || account_->state() != ServiceAccountState::connected || !profile || !token
        || (expectedPlayerID && profile->playerID != *expectedPlayerID))
        return refuse(Case::unavailable);
    if (current_)
        return refuse(Case::busy);
    if (admit && !admit(profile->playerID))
        return refuse(Case::invalidRequest);
    std::optional<prylnetwork::SpeechEndpoint> endpoint;
    std::optional<QUrl> url;
    std::vector<std::uint8_t> body;
    try {
        endpoint = profile->endpoint();
        url = serviceURL(endpoint->url(), Wire::path);
        body = Wire::encode(request, profile->playerID);
    } catch (...) {
        return refuse(Case::invalidRequest);
    }
    if (!url || requiresSession(request) != sessionID.has_value()
        || (sessionID && !platform::isLowercaseHex(*sessionID, 32)))
        return refuse(Case::invalidRequest);

    prylnetwork::HTTPRequest post;
    post.url = *url;
    post.method = "POST";
    post.timeout = std::chrono::seconds(static_cast<int>(Wire::timeout));
    post.readOnly = readOnly(request);
    post.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(body.size()) },
        { "Authorization", "Bearer " + *token } };
    if (sessionID)
        post.headers.emplace_back("X-Quor-Save-Session", *sessionID);
    post.body = std::move(body);

    auto job = std::make_shared<Job>(
        Job { std::move(request), *profile, account_->credentialRevision(), lifecycle.revision(), *token,
            clock_->now() + Wire::timeout, std::move(completion), {}, {}, false, std::nullopt, {} });
    current_ = job;
    const std::weak_ptr<Core> weakCore = this->weak_from_this();
    const std::weak_ptr<Job> weakJob = job;
    prylnetwork::SpeechCancellation handle([weakCore, weakJob] {
        const auto core = weakCore.lock();
        const auto job = weakJob.lock();
        if (core && job)
            core->finish(job, Error(Case::cancelled));
    });
    // The scheduler never runs the action inside schedule(); the transfer may complete inside start().
    job->timeout = clock_->schedule(Wire::timeout, [weakCore, weakJob] {
        const auto core = weakCore.lock();
        const auto job = weakJob.lock();
        if (core && job && core->current_ == job)
            core->finish(job, Error(core->stale(*job) ? Case::accountChanged : Case::timedOut));
    });
    prylnetwork::SpeechCancellation sent
        = http_->start(std::move(post), endpoint->tls(), [weakCore, weakJob](const auto& event) {
              const auto core = weakCore.lock();
              const auto job = weakJob.lock();
              if (core && job)
                  core->receive(event, job);
          });
    if (current_ == job)
        job->transfer = sent;
    else
        sent.cancel();
    return handle;
}

template <typename Wire>
auto ServiceRequestClient<Wire>::Core::acceptHead(Job& job, const prylnetwork::HTTPHead& head)
    -> std::optional<Error>
{
    if (job.receivedHead)
        return Error(Case::invalidResponse);
    job.receivedHead = true;
    switch (head.status()) {
    case 200:
        break;
    case 409:
        if constexpr (requires { Wire::refusal; }) {
            if (std::optional<std::string> reason = refusalReason(head, Wire::refusal))
                return Error::refused(std::move(*reason));
        }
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
void ServiceRequestClient<Wire>::Core::receive(
    const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job)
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
void ServiceRequestClient<Wire>::Core::finish(
    std::shared_ptr<Job> job, Outcome outcome, bool rejectCredential)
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
    if (!lifecycle.current(job->connectionRevision) || !owned)
        return completion(Error(owned ? Case::cancelled : Case::accountChanged));
    if (job->expiresAt <= clock_->now())
        return completion(Error(Case::timedOut));
    completion(std::move(outcome));
}

} // namespace prylservices::requests
