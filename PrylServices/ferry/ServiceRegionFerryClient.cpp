/*
 * Sends quote, travel and status requests as JSON POSTs to one path and turns each reply into a
 * record or an error. The public methods build a body and await send, which claims the running
 * flag, starts the transfer and waits on a Job's future. The Job takes the HTTP events in turn,
 * first the head, then body bytes, then completion, and resolves that future. The client and its
 * running coroutines share ownership of the profile, session, transport and flag.
 */
#include "PrylServices/ferry/ServiceRegionFerryClient.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylServices/UnicodeText.hpp"
#include "PrylServices/WireJson.hpp"
#include "PrylServices/ferry/RegionFerryReplyBody.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <algorithm>
#include <cctype>
#include <utility>
#include <variant>

namespace prylservices::ferry {

// Coroutines hold this through their own shared pointer and not through the client, so the flag
// can still be cleared after the client is gone.
struct ServiceRegionFerryClient::Shared {
    ServiceProfile server;
    ServiceLoginSession session;
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http;
    bool running = false;
};

namespace {

using Json = nlohmann::json;
using RegionCase = RegionFerryError::Case;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t operationCharacters = 32;

// One request in flight: it gathers the reply and resolves its future exactly once.
class Job {
public:
    using Outcome = std::variant<Bytes, RegionFerryError>;

    Job() { promise_->start(); }

    QFuture<Outcome> future() { return promise_->future(); }

    // Keeps the transfer's token to stop it at the end; a job that already ended stops it at once.
    void hold(prylnetwork::SpeechCancellation cancellation)
    {
        // The transfer may deliver its last event before start has returned the token. By then
        // finish has emptied the promise, and a token stored now would never be cancelled.
        if (promise_)
            cancellation_ = std::move(cancellation);
        else
            cancellation.cancel();
    }

    void receive(const prylnetwork::HTTPEvent& event)
    {
        if (const auto* response = std::get_if<prylnetwork::HTTPEvent::Response>(&event.value)) {
            const std::optional<std::string> contentType = response->head["Content-Type"];
            // Tested before the status is looked at, so a 401 with an HTML body ends as
            // invalidResponse and not credentialRejected. Parameters and letter case don't matter:
            // "Application/JSON; charset=utf-8" passes.
            if (!contentType || !lowered(*contentType).starts_with("application/json"))
                return finish(RegionFerryError(RegionCase::invalidResponse));
            status_ = response->head.status();
            return;
        }
        if (const auto* chunk = std::get_if<prylnetwork::HTTPEvent::Data>(&event.value)) {
            // The subtraction cannot wrap, because data_ never grows past the limit. With 262,000
            // bytes held there is room for 144 more, and a chunk of 145 ends the request without
            // being stored.
            if (chunk->bytes.size() > ServiceRegionFerryClient::maximumResponseBytes - data_.size())
                return finish(RegionFerryError(RegionCase::invalidResponse));
            data_.insert(data_.end(), chunk->bytes.begin(), chunk->bytes.end());
            return;
        }
        if (std::get<prylnetwork::HTTPEvent::Completed>(event.value).failure)
            return finish(RegionFerryError(RegionCase::network));
        // A transfer can complete without ever delivering a response head, and then there is no
        // status to judge.
        if (!status_)
            return finish(RegionFerryError(RegionCase::invalidResponse));
        if (*status_ == 401)
            return finish(RegionFerryError(RegionCase::credentialRejected));
        if (*status_ == 200)
            return finish(std::move(data_));
        finish(regionferrybody::refusal(*status_, data_));
    }

private:
    static std::string lowered(std::string text)
    {
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char above 127 may become.
        std::transform(text.begin(), text.end(), text.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    // Only the first end counts; it stops a transfer still running.
    void finish(Outcome outcome)
    {
        if (!promise_)
            return;
        // The promise is taken out before cancel runs, so an event raised by the cancellation
        // finds it empty and cannot resolve the future a second time.
        auto promise = std::exchange(promise_, std::nullopt);
        std::exchange(cancellation_, {}).cancel();
        promise->addResult(std::move(outcome));
        promise->finish();
    }

    std::optional<QPromise<Outcome>> promise_ { std::in_place };
    prylnetwork::SpeechCancellation cancellation_;
    std::optional<int> status_;
    Bytes data_;
};

// Clears the running flag when the request ends, however it ends.
struct Running {
    explicit Running(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
};

QCoro::Task<Bytes> send(std::shared_ptr<ServiceRegionFerryClient::Shared> shared, Json body);

} // namespace

ServiceRegionFerryClient::ServiceRegionFerryClient(ServiceProfile server, ServiceLoginSession session,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::chrono::system_clock::time_point now)
{
    // Both checks run before the arguments are moved into the shared state, so a client that
    // exists has passed them.
    server.validate();
    session.validate(now);
    shared_ = std::make_shared<Shared>(Shared { std::move(server), std::move(session), std::move(http) });
}

std::string ServiceRegionFerryClient::operationID()
{
    return platform::freshIdentifier();
}

bool ServiceRegionFerryClient::running() const
{
    return shared_->running;
}

QCoro::Task<RegionFerryQuote> ServiceRegionFerryClient::quote(std::string profile)
{
    // Built outside the co_await: GCC 12 cannot keep a braced list of text across a suspension.
    Json body { { "schema", 1 }, { "action", "quote" }, { "profile", std::move(profile) } };
    const Bytes reply = co_await send(shared_, std::move(body));
    co_return regionferrybody::quote(reply);
}

QCoro::Task<RegionFerryArrival> ServiceRegionFerryClient::travel(std::string profile, std::string destination,
    std::string operation, RegionFerryHead source, std::optional<RegionFerryHead> destinationHead,
    std::optional<std::vector<std::uint8_t>> fresh)
{
    const auto characters = unicodetext::scalars(operation);
    // The length is counted in Unicode scalars, not bytes, and an operation for which scalars
    // gives no result is refused as well.
    if (!characters || characters->size() != operationCharacters
        || (fresh && fresh->size() != freshSaveBytes))
        throw RegionFerryError(RegionCase::invalidRequest);
    // Both optional entries start as null, so the service receives the keys even when no head or
    // fresh save is given.
    Json body { { "schema", 1 }, { "action", "travel" }, { "profile", std::move(profile) },
        { "destination", std::move(destination) }, { "operation", std::move(operation) },
        { "source", source }, { "destination_head", nullptr }, { "fresh", nullptr } };
    if (destinationHead)
        body["destination_head"] = *destinationHead;
    if (fresh)
        body["fresh"] = prylcore::base64Encoded(*fresh);
    const Bytes reply = co_await send(shared_, std::move(body));
    co_return regionferrybody::arrival(reply);
}

QCoro::Task<RegionFerryArrival> ServiceRegionFerryClient::status(std::string profile, std::string operation)
{
    Json body { { "schema", 1 }, { "action", "status" }, { "profile", std::move(profile) },
        { "operation", std::move(operation) } };
    const Bytes reply = co_await send(shared_, std::move(body));
    co_return regionferrybody::arrival(reply);
}

namespace {

QCoro::Task<Bytes> send(std::shared_ptr<ServiceRegionFerryClient::Shared> shared, Json body)
{
    if (shared->running)
        throw RegionFerryError(RegionCase::busy);
    // Set before the first suspension, so a second request started during the wait meets the busy
    // test. Every throw below clears it again.
    const Running running(shared->running);
    const prylnetwork::SpeechEndpoint endpoint = shared->server.endpoint();
    const std::optional<QUrl> url = requests::serviceURL(endpoint.url(), "/v2/region-ferry");
    if (!url)
        throw RegionFerryError(RegionCase::invalidRequest);
    std::string text;
    try {
        // dump throws when a string is not valid UTF-8, so bad text in an argument surfaces as
        // invalidRequest before anything is sent.
        text = body.dump();
    } catch (const nlohmann::json::exception&) {
        throw RegionFerryError(RegionCase::invalidRequest);
    }

    prylnetwork::HTTPRequest post;
    post.url = *url;
    post.method = "POST";
    post.timeout = std::chrono::seconds(60);
    // Content-Length is the byte count of the serialised text, which is copied unchanged into the
    // body. The identity encoding asks for an uncompressed reply, as receive does no decoding.
    post.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(text.size()) },
        { "Authorization", "Bearer " + shared->session.token } };
    post.body.assign(text.begin(), text.end());

    auto job = std::make_shared<Job>();
    // Taken before the transfer starts, because an early finish empties the promise and future()
    // could then no longer be called.
    QFuture<Job::Outcome> future = job->future();
    const std::weak_ptr<Job> weakJob = job;
    // The callback holds only a weak pointer, so the coroutine's own pointer decides how long the
    // job lives, and an event arriving after that is dropped.
    job->hold(
        shared->http->start(std::move(post), endpoint.tls(), [weakJob](const prylnetwork::HTTPEvent& event) {
            if (const auto job = weakJob.lock())
                job->receive(event);
        }));
    Job::Outcome outcome = co_await future;
    if (auto* error = std::get_if<RegionFerryError>(&outcome))
        throw *error;
    co_return std::get<Bytes>(std::move(outcome));
}

} // namespace

} // namespace prylservices::ferry
