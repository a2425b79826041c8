#pragma once

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechEndpoint.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceClientLifecycle.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceRequestClient.hpp"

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

namespace prylservices {

// One POST at a time for a client signed in with a login session (the profile and ferry clients). A request
// belongs to the session and connection revision it was sent under: a reply that arrives after either
// changed, or after the session expired, ends as sessionChanged. The reply is read under a 30-second deadline
// and a byte limit. Main thread only; a request's completion runs exactly once, unless this object is
// destroyed first.
template <typename Reply>
class LoginSessionRequests : public std::enable_shared_from_this<LoginSessionRequests<Reply>> {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Result = std::variant<Reply, prylnetwork::ServiceProfileError>;
    using Completion = std::function<void(Result)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr double timeLimit = 30;

    // What one request sends and how its answer is read.
    struct Post {
        QUrl url;
        prylnetwork::SpeechTLSPolicy tls;
        Bytes body;
        // Headers beyond the JSON ones and the bearer credential.
        std::vector<std::pair<std::string, std::string>> headers;
        // Whether the request carries the session's credential and dies with it.
        bool signedIn = true;
        std::size_t maximumBytes = 0;
        // The reply of a 200 answer; a throw makes it invalidResponse.
        std::function<Reply(const Bytes& body)> decode;
        // The error of an answer other than 200 and 401.
        std::function<prylnetwork::ServiceProfileError(int status, const Bytes& body)> refusal;
        // HTTPRequest::readOnly.
        bool readOnly = false;
    };

    static std::shared_ptr<LoginSessionRequests> create(std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock, WallClock wallClock)
    {
        return std::shared_ptr<LoginSessionRequests>(
            new LoginSessionRequests(std::move(http), std::move(clock), std::move(wallClock)));
    }

    LoginSessionRequests(const LoginSessionRequests&) = delete;
    LoginSessionRequests& operator=(const LoginSessionRequests&) = delete;

    // Inactive ends the request in flight with cancelled and refuses new ones.
    void setActive(bool active) { lifecycle_.setActive(active); }
    // Validates a given session first (its error is thrown and nothing changes); then ends the request in
    // flight with cancelled and installs the session, or its absence.
    void setSession(std::optional<ServiceLoginSession> session)
    {
        if (session)
            session->validate(wallClock_());
        lifecycle_.advance();
        session_ = std::move(session);
    }
    void reset() { lifecycle_.advance(); }
    // Final: the requests stay closed.
    void shutdown() { lifecycle_.shutdown(); }

    bool open() const { return lifecycle_.open(); }
    bool busy() const { return current_ != nullptr; }
    std::uint64_t revision() const { return lifecycle_.revision(); }
    bool current(std::uint64_t revision) const { return lifecycle_.current(revision); }
    const std::optional<ServiceLoginSession>& session() const { return session_; }
    const WallClock& wallClock() const { return wallClock_; }

    bool sessionValid(const ServiceLoginSession& session) const
    {
        try {
            session.validate(wallClock_());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Sends `post` under the current session; the caller has checked that the requests are open and idle and,
    // for a signed-in post, that the session is valid. Cancelling the token ends the request with cancelled.
    prylnetwork::SpeechCancellation send(Post post, Completion completion);

private:
    using Case = prylnetwork::ServiceProfileError::Case;

    struct Job {
        Post post;
        std::optional<ServiceLoginSession> session;
        std::uint64_t revision = 0;
        double deadline = 0;
        Completion completion;
        prylnetwork::SpeechCancellation transfer;
        prylnetwork::SpeechCancellation timer;
        std::optional<int> status;
        std::optional<std::size_t> length;
        Bytes data;
    };

    LoginSessionRequests(std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock, WallClock wallClock)
        : http_(std::move(http))
        , clock_(std::move(clock))
        , wallClock_(std::move(wallClock))
        , lifecycle_([this] {
            if (auto job = current_)
                finish(job, failure(Case::cancelled));
        })
    {
    }

    static prylnetwork::ServiceProfileError failure(Case errorCase)
    {
        return prylnetwork::ServiceProfileError(errorCase);
    }

    bool owns(const Job& job) const
    {
        if (!lifecycle_.current(job.revision) || session_ != job.session)
            return false;
        return !job.post.signedIn || (job.session && sessionValid(*job.session));
    }

    void receive(const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job);
    void finish(const std::shared_ptr<Job>& job, Result result);

    std::shared_ptr<prylnetwork::SpeechHTTPClient> http_;
    std::shared_ptr<prylnetwork::SpeechScheduler> clock_;
    WallClock wallClock_;
    std::optional<ServiceLoginSession> session_;
    std::shared_ptr<Job> current_;
    ServiceClientLifecycle lifecycle_;
};

template <typename Reply>
prylnetwork::SpeechCancellation LoginSessionRequests<Reply>::send(Post post, Completion completion)
{
    prylnetwork::HTTPRequest request;
    request.url = post.url;
    request.method = "POST";
    request.timeout = std::chrono::seconds(static_cast<int>(timeLimit));
    request.readOnly = post.readOnly;
    request.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(post.body.size()) } };
    request.headers.insert(request.headers.end(), post.headers.begin(), post.headers.end());
    if (post.signedIn)
        request.headers.emplace_back("Authorization", "Bearer " + session_->token);
    request.body = std::exchange(post.body, {});
    const prylnetwork::SpeechTLSPolicy tls = post.tls;

    auto job = std::make_shared<Job>(Job { std::move(post), session_, lifecycle_.revision(),
        clock_->now() + timeLimit, std::move(completion), {}, {}, std::nullopt, std::nullopt, {} });
    current_ = job;

    const std::weak_ptr<LoginSessionRequests> weakRequests = this->weak_from_this();
    const std::weak_ptr<Job> weakJob = job;
    const auto endWith = [weakRequests, weakJob](Case errorCase) {
        return [weakRequests, weakJob, errorCase] {
            const auto requests = weakRequests.lock();
            const auto ended = weakJob.lock();
            if (requests && ended)
                requests->finish(ended, failure(errorCase));
        };
    };
    prylnetwork::SpeechCancellation token(endWith(Case::cancelled));
    prylnetwork::SpeechCancellation timer = clock_->schedule(timeLimit, endWith(Case::timedOut));
    if (current_ != job) {
        timer.cancel();
        return token;
    }
    job->timer = timer;
    // The transfer may end inside start().
    prylnetwork::SpeechCancellation sent
        = http_->start(std::move(request), tls, [weakRequests, weakJob](const prylnetwork::HTTPEvent& event) {
              const auto requests = weakRequests.lock();
              const auto target = weakJob.lock();
              if (requests && target)
                  requests->receive(event, target);
          });
    if (current_ == job)
        job->transfer = sent;
    else
        sent.cancel();
    return token;
}

template <typename Reply>
void LoginSessionRequests<Reply>::receive(
    const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job)
{
    if (current_ != job)
        return;
    if (!owns(*job))
        return finish(job, failure(Case::sessionChanged));
    if (clock_->now() >= job->deadline)
        return finish(job, failure(Case::timedOut));
    const std::size_t limit = job->post.maximumBytes;
    if (const auto* response = std::get_if<prylnetwork::HTTPEvent::Response>(&event.value)) {
        if (job->status)
            return finish(job, failure(Case::invalidResponse));
        const auto checked = requests::jsonReplyHead(response->head, limit);
        if (const auto* fault = std::get_if<requests::HeadFault>(&checked))
            return finish(job,
                failure(*fault == requests::HeadFault::invalidResponse ? Case::invalidResponse
                                                                       : Case::responseTooLarge));
        job->status = response->head.status();
        job->length = std::get<std::optional<std::size_t>>(checked);
        return;
    }
    if (const auto* chunk = std::get_if<prylnetwork::HTTPEvent::Data>(&event.value)) {
        if (!job->status)
            return finish(job, failure(Case::invalidResponse));
        if (chunk->bytes.size() > limit - job->data.size())
            return finish(job, failure(Case::responseTooLarge));
        job->data.insert(job->data.end(), chunk->bytes.begin(), chunk->bytes.end());
        if (job->length && job->data.size() > *job->length)
            finish(job, failure(Case::invalidResponse));
        return;
    }
    const auto& completed = std::get<prylnetwork::HTTPEvent::Completed>(event.value);
    if (completed.failure) {
        if (completed.failure->kind() == prylnetwork::HTTPFailure::Case::network)
            return finish(job, prylnetwork::ServiceProfileError::network(completed.failure->code()));
        return finish(job, failure(Case::invalidResponse));
    }
    if (!job->status || (job->length && *job->length != job->data.size()))
        return finish(job, failure(Case::invalidResponse));
    if (*job->status == 401)
        return finish(job, failure(Case::credentialRejected));
    if (*job->status != 200)
        return finish(job, job->post.refusal(*job->status, job->data));
    std::optional<Reply> reply;
    try {
        reply.emplace(job->post.decode(job->data));
    } catch (const std::exception&) {
        return finish(job, failure(Case::invalidResponse));
    }
    finish(job, std::move(*reply));
}

template <typename Reply>
void LoginSessionRequests<Reply>::finish(const std::shared_ptr<Job>& job, Result result)
{
    if (current_ != job)
        return;
    current_.reset();
    const prylnetwork::SpeechCancellation transfer = std::exchange(job->transfer, {});
    const prylnetwork::SpeechCancellation timer = std::exchange(job->timer, {});
    job->data.clear();
    transfer.cancel();
    timer.cancel();
    if (std::holds_alternative<Reply>(result) && !owns(*job))
        result = failure(Case::sessionChanged);
    const Completion completion = std::move(job->completion);
    completion(std::move(result));
}

} // namespace prylservices
