/*
 * Fetches speech clips over HTTP from a relay or a direct endpoint and keeps, for each service, a
 * verdict on whether its relay can be used. A request is checked, given a route and registered as
 * a job; HTTP events then fill the job until finishJob() reports the result. Status checks run
 * beside the jobs and write the verdict that later route choices read, and failures on the relay
 * route can set it to unavailable. The maps own jobs and checks, callbacks hold weak references,
 * and a cancelled entry ignores events that still arrive.
 */
#include "PrylSpeech/URLSessionSpeechTransport.hpp"

#include "PrylSpeech/SpeechStatusReply.hpp"
#include "PrylSpeech/SpeechTextPolicy.hpp"
#include "PrylSpeech/TextCharacters.hpp"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <utility>

namespace prylspeech {

using prylnetwork::HTTPEvent;
using prylnetwork::HTTPFailure;
using prylnetwork::HTTPHead;
using prylnetwork::HTTPRequest;
using prylnetwork::SpeechCancellation;
using prylnetwork::SpeechEndpoint;
using prylnetwork::SpeechNetworkDiagnostic;
using prylnetwork::SpeechRouteKind;
using prylnetwork::SpeechServiceConfiguration;

namespace {

// In seconds: the wait after a relay was found available, the wait otherwise, and the retry after
// a check that brought no response.
constexpr double availableCheckInterval = 600;
constexpr double unavailableCheckInterval = 120;
constexpr double failedCheckRetry = 5;
constexpr double probeTimeout = 2;
constexpr auto speechTimeout = std::chrono::seconds(60);
constexpr auto statusTimeout = std::chrono::seconds(5);
// Room set aside at the start to spare regrowth; it is not a limit.
constexpr std::size_t reservedClipBytes = 64'000;

std::optional<int> statusOf(const std::optional<HTTPHead>& head)
{
    return head ? std::optional(head->status()) : std::nullopt;
}

int byteCount(const std::vector<std::uint8_t>& data)
{
    return static_cast<int>(data.size());
}

} // namespace

// One clip fetch. Clearing the active flag is final: later HTTP events and probe results are
// dropped, and cancel() by itself leaves the completion uncalled.
struct URLSessionSpeechTransport::ClipJob {
    std::uint64_t id;
    std::string serviceID;
    SpeechEndpoint endpoint;
    // Kept so that a rejection can be matched with the token this request carried, even when the
    // stored one has changed since.
    std::string sentToken;
    std::function<void(SpeechProgressEvent)> progress;
    std::function<void(SpeechResult)> completion;
    bool active = true;
    std::optional<HTTPHead> head;
    std::vector<std::uint8_t> data;
    std::optional<SpeechCancellation> http;
    std::optional<SpeechCancellation> probe;

    void cancel()
    {
        active = false;
        // Each handle is taken out before it is cancelled, so a second or nested call finds
        // nothing left to stop.
        for (auto* running : { &http, &probe }) {
            if (auto token = std::exchange(*running, std::nullopt))
                token->cancel();
        }
    }
};

// One status check of a relay, kept with the configuration it was started for so that its answer
// can be dropped once routing gives another.
struct URLSessionSpeechTransport::Discovery {
    SpeechServiceConfiguration configuration;
    SpeechEndpoint endpoint;
    std::string sentToken;
    bool active = true;
    std::optional<HTTPHead> head;
    std::vector<std::uint8_t> data;
    std::optional<SpeechCancellation> cancellation;

    void cancel()
    {
        active = false;
        if (auto token = std::exchange(cancellation, std::nullopt))
            token->cancel();
    }
};

// The callbacks depend on weak_from_this(), which can be locked only while a shared_ptr owns the
// object, so instances are made here.
std::shared_ptr<URLSessionSpeechTransport> URLSessionSpeechTransport::create(
    std::shared_ptr<prylnetwork::SpeechServiceRouting> routing,
    std::shared_ptr<prylnetwork::SpeechAuthenticationState> authentication,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechConnectionProbing> probe,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    return std::shared_ptr<URLSessionSpeechTransport>(new URLSessionSpeechTransport(
        std::move(routing), std::move(authentication), std::move(http), std::move(probe), std::move(clock)));
}

URLSessionSpeechTransport::URLSessionSpeechTransport(
    std::shared_ptr<prylnetwork::SpeechServiceRouting> routing,
    std::shared_ptr<prylnetwork::SpeechAuthenticationState> authentication,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechConnectionProbing> probe,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : routing_(std::move(routing))
    , authentication_(std::move(authentication))
    , http_(std::move(http))
    , probe_(std::move(probe))
    , clock_(std::move(clock))
{
}

URLSessionSpeechTransport::~URLSessionSpeechTransport() = default;

std::optional<std::string> URLSessionSpeechTransport::validToken(const std::string& credentialID) const
{
    auto token = authentication_->token(credentialID);
    if (!token)
        return std::nullopt;
    // Trimming only tests for blank text; an accepted token is returned as stored. Control and
    // format characters are refused because the token goes into a header line, which a line break
    // would split.
    const QString text = QString::fromStdString(*token);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    for (const char32_t scalar : text.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return std::nullopt;
    }
    return token;
}

// Each refusal below runs the completion before this method returns and yields an empty
// cancellation, so callers must be ready for a result during the call.
SpeechCancellation URLSessionSpeechTransport::start(SpeechRequest request,
    std::function<void(SpeechProgressEvent)> progress, std::function<void(SpeechResult)> completion)
{
    std::optional<SpeechServiceConfiguration> configuration;
    if (!closed_)
        configuration = routing_->configuration(request.serviceID);
    if (!configuration) {
        record({ "missing_configuration", std::nullopt, std::nullopt, 0 });
        completion(SpeechFailure(SpeechFailure::Case::relayUnavailable));
        return {};
    }
    // Counts the input as it is sent, so pronunciation markup uses up part of the limit.
    const std::size_t characters = textcharacters::count(request.body.input);
    if (characters == 0 || characters > maximumInputCharacters) {
        completion(SpeechFailure::inputTooLong(characters));
        return {};
    }

    lastService_ = request.serviceID;
    // Must come before the lookup, because a changed configuration erases the stored verdict.
    refreshRelayStatus(request.serviceID, false);

    const auto known = availability_.find(request.serviceID);
    std::optional<SpeechEndpoint> endpoint;
    // A relay found available goes first, with the direct endpoint in its place if the
    // configuration has no relay. Otherwise the direct endpoint goes first; a relay without a
    // verdict is tried only when there is no direct one, and a relay known to be unavailable is
    // not used.
    if (known != availability_.end() && known->second)
        endpoint = configuration->relay() ? configuration->relay() : configuration->direct();
    else if (configuration->direct())
        endpoint = configuration->direct();
    else if (known == availability_.end())
        endpoint = configuration->relay();
    const auto token = endpoint ? validToken(endpoint->credentialID()) : std::nullopt;
    if (!token) {
        record({ "missing_route_or_credential", std::nullopt, std::nullopt, 0 });
        completion(SpeechFailure(SpeechFailure::Case::relayUnavailable));
        return {};
    }

    HTTPRequest http;
    http.url = endpoint->url();
    http.method = "POST";
    http.timeout = speechTimeout;
    http.headers = { { "Content-Type", "application/json" }, { "Authorization", "Bearer " + *token } };
    // Encoding comes before registration, so a failure here leaves no job to remove.
    try {
        const std::string body = request.body.encoded();
        http.body.assign(body.begin(), body.end());
    } catch (const nlohmann::json::exception&) {
        // Text that is not valid UTF-8.
        completion(SpeechFailure::transport("Invalid speech request"));
        return {};
    }

    // The values are positional and must follow the order of the fields in ClipJob.
    auto job = std::make_shared<ClipJob>(ClipJob { ++sequence_, request.serviceID, *endpoint, *token,
        std::move(progress), std::move(completion), true, std::nullopt, {}, std::nullopt, std::nullopt });
    job->data.reserve(reservedClipBytes);
    // Registered before the request starts, because receiveSpeechEvent() ignores a job that is not
    // in the map.
    jobs_[job->id] = job;

    const std::weak_ptr<URLSessionSpeechTransport> weakSelf = weak_from_this();
    const std::weak_ptr<ClipJob> weakJob = job;
    job->progress(SpeechProgressEvent { SpeechProgressEvent::CheckingConnection {} });

    // The probe only feeds progress reports; a connection it finds down does not end the job here.
    auto probe
        = probe_->start(endpoint->url(), probeTimeout, [weakSelf, weakJob](bool reached, double seconds) {
              auto self = weakSelf.lock();
              auto job = weakJob.lock();
              if (!self || !job || !job->active)
                  return;
              job->progress(reached ? SpeechProgressEvent { SpeechProgressEvent::Connected { seconds } }
                                    : SpeechProgressEvent { SpeechProgressEvent::ConnectionDown {} });
          });
    // A progress callback may have shut the transport down meanwhile. The new probe was not yet
    // stored in the job, so the job's own cancel() could not reach it.
    if (!job->active) {
        probe.cancel();
        return {};
    }
    job->probe = probe;

    auto running
        = http_->start(std::move(http), endpoint->tls(), [weakSelf, weakJob](const HTTPEvent& event) {
              auto self = weakSelf.lock();
              auto job = weakJob.lock();
              if (self && job)
                  self->receiveSpeechEvent(job, event);
          });
    // The job may also have finished inside the HTTP client's start(), before there was a handle
    // to store.
    if (!job->active) {
        running.cancel();
        return {};
    }
    job->http = running;

    // Cancelling removes the job and leaves its completion uncalled; a call after the job is gone
    // does nothing.
    return SpeechCancellation([weakSelf, weakJob] {
        auto self = weakSelf.lock();
        auto job = weakJob.lock();
        if (!self || !job)
            return;
        if (auto found = self->jobs_.find(job->id); found != self->jobs_.end() && found->second == job)
            self->jobs_.erase(found);
        job->cancel();
    });
}

void URLSessionSpeechTransport::receiveSpeechEvent(
    const std::shared_ptr<ClipJob>& job, const HTTPEvent& event)
{
    const auto found = jobs_.find(job->id);
    if (!job->active || found == jobs_.end() || found->second != job)
        return;
    const bool relay = job->endpoint.kind() == SpeechRouteKind::relay;

    if (const auto* response = std::get_if<HTTPEvent::Response>(&event.value)) {
        job->head = response->head;
        const int status = response->head.status();
        record({ "speech_response", status, std::nullopt, 0 });
        noteRejectedCredential(response->head, job->endpoint, job->sentToken);
        if (relay) {
            // A busy relay keeps its verdict, so the next request may go there again. Any other
            // status but 200 marks it unavailable, which sends later requests to a direct endpoint
            // if there is one.
            if (status == 429) {
                finishJob(job, SpeechFailure(SpeechFailure::Case::relayBusy));
            } else if (status != 200) {
                markUnavailable(job->serviceID);
                finishJob(job, SpeechFailure(SpeechFailure::Case::relayUnavailable));
            }
        } else if (status < 200 || status > 299) {
            // Failures of a direct endpoint leave the relay verdict alone, and any 2xx status lets
            // the body through.
            finishJob(job, SpeechFailure::transport("HTTP " + std::to_string(status)));
        }
        return;
    }

    if (const auto* chunk = std::get_if<HTTPEvent::Data>(&event.value)) {
        // Tested before the append, so the stored clip never grows past the limit.
        if (job->data.size() + chunk->bytes.size() > maximumClipBytes) {
            finishJob(job, SpeechFailure::transport("Speech response exceeded the clip size limit"));
            return;
        }
        job->data.insert(job->data.end(), chunk->bytes.begin(), chunk->bytes.end());
        if (!chunk->bytes.empty())
            job->progress(SpeechProgressEvent { SpeechProgressEvent::Received { job->data.size() } });
        return;
    }

    const auto& failure = std::get<HTTPEvent::Completed>(event.value).failure;
    record({ "speech_completed", statusOf(job->head), failure, byteCount(job->data) });
    if (failure) {
        if (relay) {
            markUnavailable(job->serviceID);
            finishJob(job, SpeechFailure(SpeechFailure::Case::relayUnavailable));
        } else {
            finishJob(job, SpeechFailure(SpeechFailure::Case::noConnection));
        }
        return;
    }
    // A completion with neither a failure nor a response head counts as no connection on both
    // routes.
    if (!job->head) {
        finishJob(job, SpeechFailure(SpeechFailure::Case::noConnection));
        return;
    }
    const std::string contentType = (*job->head)["Content-Type"].value_or("");
    // Judges the complete body, so a text reply sent with status 200 ends here unless its type or
    // first bytes pass as audio.
    if (!SpeechTextPolicy::looksLikeAudio(job->data, contentType)) {
        finishJob(job, SpeechFailure(SpeechFailure::Case::notAudio));
        return;
    }
    job->progress(SpeechProgressEvent { SpeechProgressEvent::Received { job->data.size() } });
    // The progress report may have cancelled the job.
    if (job->active)
        finishJob(job, SpeechClip { std::move(job->data), contentType });
}

// The job is removed and stopped before the completion runs, and the completion is moved out and
// called last, so the callback can start another request or shut down without meeting this job.
void URLSessionSpeechTransport::finishJob(const std::shared_ptr<ClipJob>& job, SpeechResult result)
{
    jobs_.erase(job->id);
    job->cancel();
    auto completion = std::move(job->completion);
    completion(std::move(result));
}

void URLSessionSpeechTransport::relayBecameUnavailable()
{
    // This is the service of the latest request that passed the length check; before the first one
    // nothing happens.
    if (lastService_)
        markUnavailable(*lastService_);
}

double URLSessionSpeechTransport::statusInterval(const std::string& serviceID) const
{
    const auto known = availability_.find(serviceID);
    // A missing verdict counts like an unavailable relay and gives 120 s instead of 600 s.
    return known != availability_.end() && known->second ? availableCheckInterval : unavailableCheckInterval;
}

// Starts a status check when the relay has a status URL, no check is running and the last one is
// old enough; force skips only the age test.
void URLSessionSpeechTransport::refreshRelayStatus(const std::string& serviceID, bool force)
{
    if (closed_)
        return;
    const auto configuration = routing_->configuration(serviceID);
    if (!configuration || !configuration->relay())
        return;
    const SpeechEndpoint relay = *configuration->relay();
    const auto statusURL = relay.statusURL();
    if (!statusURL)
        return;

    const auto stored = configurations_.find(serviceID);
    // A new or changed configuration makes the running check, the verdict and its time
    // meaningless, so all three go before it is stored.
    if (stored == configurations_.end() || stored->second != *configuration) {
        cancelDiscovery(serviceID);
        availability_.erase(serviceID);
        checkedAt_.erase(serviceID);
        configurations_.insert_or_assign(serviceID, *configuration);
    }
    if (discovery_.contains(serviceID))
        return;
    if (!force) {
        const auto checked = checkedAt_.find(serviceID);
        if (checked != checkedAt_.end() && clock_->now() - checked->second < statusInterval(serviceID))
            return;
    }
    // Without a usable token no check time is written, so the next call tries again.
    const auto token = validToken(relay.credentialID());
    if (!token)
        return;

    HTTPRequest http;
    http.url = *statusURL;
    http.method = "GET";
    http.timeout = statusTimeout;
    http.headers = { { "Authorization", "Bearer " + *token } };

    auto discovery = std::make_shared<Discovery>(
        Discovery { *configuration, relay, *token, true, std::nullopt, {}, std::nullopt });
    // Both entries are written before the request starts: receiveStatusEvent() needs the first,
    // and a check that ends at once may move the time, which a later write would undo.
    discovery_[serviceID] = discovery;
    checkedAt_[serviceID] = clock_->now();

    const std::weak_ptr<URLSessionSpeechTransport> weakSelf = weak_from_this();
    const std::weak_ptr<Discovery> weakDiscovery = discovery;
    auto running = http_->start(
        std::move(http), relay.tls(), [weakSelf, weakDiscovery, serviceID](const HTTPEvent& event) {
            auto self = weakSelf.lock();
            auto discovery = weakDiscovery.lock();
            if (self && discovery)
                self->receiveStatusEvent(discovery, serviceID, event);
        });
    if (discovery->active)
        discovery->cancellation = running;
    else
        running.cancel();
}

void URLSessionSpeechTransport::receiveStatusEvent(
    const std::shared_ptr<Discovery>& discovery, const std::string& serviceID, const HTTPEvent& event)
{
    const auto found = discovery_.find(serviceID);
    // Drops events of a replaced check and answers for a configuration that routing no longer
    // gives.
    if (!discovery->active || found == discovery_.end() || found->second != discovery
        || routing_->configuration(serviceID) != discovery->configuration)
        return;

    if (const auto* response = std::get_if<HTTPEvent::Response>(&event.value)) {
        discovery->head = response->head;
        record({ "status_response", response->head.status(), std::nullopt, 0 });
        noteRejectedCredential(response->head, discovery->endpoint, discovery->sentToken);
        return;
    }
    if (const auto* chunk = std::get_if<HTTPEvent::Data>(&event.value)) {
        if (discovery->data.size() + chunk->bytes.size() > maximumStatusBytes) {
            // An oversized reply is judged like an empty body, which does not say available.
            discovery->data.clear();
            finishDiscovery(discovery, serviceID);
            return;
        }
        discovery->data.insert(discovery->data.end(), chunk->bytes.begin(), chunk->bytes.end());
        return;
    }
    const auto& failure = std::get<HTTPEvent::Completed>(event.value).failure;
    record({ "status_completed", statusOf(discovery->head), failure, byteCount(discovery->data) });
    finishDiscovery(discovery, serviceID);
}

void URLSessionSpeechTransport::finishDiscovery(
    const std::shared_ptr<Discovery>& discovery, const std::string& serviceID)
{
    if (!discovery->active)
        return;
    discovery_.erase(serviceID);
    discovery->cancel();
    // With an interval of 120 s the stored time becomes now - 115 s, so the next check is due
    // after 5 s; the earlier verdict stays.
    if (!discovery->head) {
        // Nothing was learnt: ask again shortly.
        checkedAt_[serviceID] = clock_->now() - statusInterval(serviceID) + failedCheckRetry;
        return;
    }
    // A response with any status but 200 counts as unavailable, whatever its body says.
    const bool available = discovery->head->status() == 200 && speechStatusSaysAvailable(discovery->data);
    availability_[serviceID] = available;
    routing_->relayAvailabilityChanged(serviceID, available);
}

void URLSessionSpeechTransport::cancelDiscovery(const std::string& serviceID)
{
    if (auto found = discovery_.find(serviceID); found != discovery_.end()) {
        // Keeps the check alive through its cancel() after the map entry is gone.
        auto discovery = std::move(found->second);
        discovery_.erase(found);
        discovery->cancel();
    }
}

void URLSessionSpeechTransport::markUnavailable(const std::string& serviceID)
{
    // The running check goes first so that its older answer cannot turn the verdict back. The new
    // check time puts off the next unforced check by 120 s.
    cancelDiscovery(serviceID);
    availability_[serviceID] = false;
    checkedAt_[serviceID] = clock_->now();
    routing_->relayAvailabilityChanged(serviceID, false);
}

void URLSessionSpeechTransport::noteRejectedCredential(
    const HTTPHead& head, const SpeechEndpoint& endpoint, const std::string& sentToken)
{
    // A plain 401 is not enough: the relay must also name the token as rejected in its header.
    if (endpoint.kind() != SpeechRouteKind::relay || head.status() != 401
        || head["X-Tellurim-Auth"] != std::optional<std::string>("rejected"))
        return;
    // A token replaced since the request went out stays.
    if (authentication_->token(endpoint.credentialID()) == sentToken)
        authentication_->clearToken(endpoint.credentialID(), sentToken);
}

std::optional<bool> URLSessionSpeechTransport::relayIsAvailable(const std::string& serviceID) const
{
    const auto known = availability_.find(serviceID);
    // No value means that nothing is known yet, which start() treats differently from false.
    return known == availability_.end() ? std::nullopt : std::optional(known->second);
}

// Ends all work without running the completions of cancelled jobs; from then on start() answers
// relayUnavailable. The maps are emptied before the loops, so a callback during cancel() cannot
// change the map being walked.
void URLSessionSpeechTransport::shutdown()
{
    closed_ = true;
    for (auto& [id, job] : std::exchange(jobs_, {}))
        job->cancel();
    for (auto& [serviceID, discovery] : std::exchange(discovery_, {}))
        discovery->cancel();
}

void URLSessionSpeechTransport::record(SpeechNetworkDiagnostic diagnostic)
{
    diagnostics_.push_back(std::move(diagnostic));
    // The oldest entries go first once the limit is passed.
    while (diagnostics_.size() > maximumDiagnostics)
        diagnostics_.pop_front();
}

} // namespace prylspeech
