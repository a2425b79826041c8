/*
 * Sends one authorized POST and turns its event stream into a single completion call. start
 * refuses or builds a Job, stores it in current_, arms a watchdog and hands the request to the
 * HTTP client; receive then feeds the head, the chunks and the end of the transfer through
 * acceptHead, acceptChunk and complete. Every ending of a started job goes through finish, which
 * acts only while that job is still current_, so late events, timers and cancellations do nothing.
 * The account and connection are compared again at each event, because both can change while the
 * request is under way.
 */
#include "PrylServices/ServiceClientRoad.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace prylservices {

using prylnetwork::HTTPEvent;
using prylnetwork::HTTPFailure;
using prylnetwork::HTTPHead;
using prylnetwork::SpeechCancellation;
using Case = ServiceSaveError::Case;

// The request in flight, with a copy of the profile, credential revision, token and connection
// revision it was sent under. Later checks compare these copies with the present state.
struct ServiceClientRoad::Job {
    ServiceProfile profile;
    std::uint64_t revision;
    std::uint64_t connectionRevision;
    std::string token;
    double expiresAt;
    Decoder decode;
    Completion completion;
    SpeechCancellation request;
    SpeechCancellation timeout;
    bool receivedHead = false;
    // Empty when the reply states no Content-Length; the body is then bound by the reply limit
    // alone.
    std::optional<std::size_t> expectedLength;
    std::vector<std::uint8_t> data;
};

namespace {

constexpr std::string_view speechPath = "/v1/audio/speech";

std::string lowercase(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

// The first non-empty piece before a ";", trimmed and lower-cased.
std::string mediaType(std::string_view contentType)
{
    // Leading semicolons go first, or the cut below would leave an empty piece. "Application/JSON;
    // charset=utf-8" gives "application/json".
    while (!contentType.empty() && contentType.front() == ';')
        contentType.remove_prefix(1);
    contentType = contentType.substr(0, contentType.find(';'));
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!contentType.empty() && isSpace(contentType.front()))
        contentType.remove_prefix(1);
    while (!contentType.empty() && isSpace(contentType.back()))
        contentType.remove_suffix(1);
    return lowercase(std::string(contentType));
}

// The request URL: the profile's speech endpoint with the speech path replaced by the client's path.
std::optional<QUrl> requestURL(const QUrl& speechURL, const std::string& path)
{
    QUrl url(speechURL.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    QString components = url.path(QUrl::FullyEncoded);
    // A path of /api/v1/audio/speech with the client path /v2/save becomes /api/v2/save, so a
    // prefix before the speech path survives. An endpoint with another ending gives no URL.
    if (!url.isValid() || !components.endsWith(QString::fromUtf8(speechPath.data(), speechPath.size())))
        return std::nullopt;
    components.chop(static_cast<qsizetype>(speechPath.size()));
    url.setPath(components + QString::fromStdString(path), QUrl::StrictMode);
    // The bearer token travels in a header, so anything but https is refused.
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        return std::nullopt;
    return url;
}

ServiceSaveError failure(Case errorCase)
{
    return ServiceSaveError(errorCase);
}

} // namespace

std::shared_ptr<ServiceClientRoad> ServiceClientRoad::create(Route route,
    std::shared_ptr<ServiceAccount> account, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    return std::shared_ptr<ServiceClientRoad>(
        new ServiceClientRoad(std::move(route), std::move(account), std::move(http), std::move(clock)));
}

ServiceClientRoad::ServiceClientRoad(Route route, std::shared_ptr<ServiceAccount> account,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : route_(std::move(route))
    , account_(std::move(account))
    , http_(std::move(http))
    , clock_(std::move(clock))
{
}

// The revision moves before the job ends, so a request started from inside the completion already
// belongs to the new connection. The local copy keeps the job alive and non-null while finish
// resets current_.
void ServiceClientRoad::advance()
{
    ++connectionRevision_;
    if (auto job = current_)
        finish(job, failure(Case::cancelled));
}

void ServiceClientRoad::setActive(bool active)
{
    // Set before advance, so a completion that calls start again is refused as unavailable.
    active_ = active;
    if (!active)
        advance();
}

void ServiceClientRoad::resetConnection()
{
    advance();
}

void ServiceClientRoad::shutdown()
{
    active_ = false;
    closed_ = true;
    advance();
}

// True only while the account is connected with the same credential revision, profile and token
// the job was sent with; a change in one of them disowns the job.
bool ServiceClientRoad::ownsCredential(const Job& job) const
{
    return account_->state() == ServiceAccount::State::connected
        && account_->credentialRevision() == job.revision && account_->profile() == job.profile
        && account_->token(ServiceAccount::credentialID) == job.token;
}

bool ServiceClientRoad::usable(const Job& job) const
{
    return !closed_ && active_ && connectionRevision_ == job.connectionRevision && ownsCredential(job);
}

SpeechCancellation ServiceClientRoad::start(
    Encoder encode, Decoder decode, Completion completion, const std::optional<std::string>& expectedPlayerID)
{
    // A job whose account has changed must not make the new request busy. Its completion runs here
    // and may itself start a request, so current_ is tested for busy only afterwards.
    if (auto stale = current_; stale && !usable(*stale))
        finish(stale, failure(Case::accountChanged));
    auto refuse = [&](Case errorCase) {
        completion(failure(errorCase));
        return SpeechCancellation();
    };
    const auto profile = account_->profile();
    const auto token = account_->token(ServiceAccount::credentialID);
    if (closed_ || !active_ || account_->state() != ServiceAccount::State::connected || !profile
        || (expectedPlayerID && profile->playerID != *expectedPlayerID) || !token)
        return refuse(Case::unavailable);
    if (current_)
        return refuse(Case::busy);

    std::optional<prylnetwork::SpeechEndpoint> endpoint;
    std::optional<QUrl> url;
    std::vector<std::uint8_t> body;
    // The endpoint, the URL and the encoder all run before a job exists, so a throw here leaves
    // nothing to undo.
    try {
        endpoint = profile->endpoint();
        url = requestURL(endpoint->url(), route_.path);
        body = encode(*profile);
    } catch (...) {
        return refuse(Case::invalidRequest);
    }
    if (!url)
        return refuse(Case::invalidRequest);

    prylnetwork::HTTPRequest request;
    request.url = *url;
    request.method = "POST";
    request.timeout = std::chrono::seconds(static_cast<int>(requestTimeout));
    request.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(body.size()) },
        { "Authorization", "Bearer " + *token } };
    request.body = std::move(body);

    // With the clock at 100 the job expires at 115, and an event at exactly 115 is already too
    // late.
    auto job = std::make_shared<Job>(Job { *profile, account_->credentialRevision(), connectionRevision_,
        *token, clock_->now() + requestTimeout, std::move(decode), std::move(completion), {}, {}, false,
        std::nullopt, {} });
    // Set before the timer and the transfer start, since receive and finish ignore a job that is
    // not current_.
    current_ = job;

    // The callbacks hold weak references, so a pending timer or a kept cancellation token does not
    // keep the road or a finished job alive.
    std::weak_ptr<ServiceClientRoad> weakRoad = weak_from_this();
    std::weak_ptr<Job> weakJob = job;
    SpeechCancellation cancellation([weakRoad, weakJob] {
        auto road = weakRoad.lock();
        auto cancelled = weakJob.lock();
        if (road && cancelled)
            road->finish(cancelled, failure(Case::cancelled));
    });
    auto watchdog = clock_->schedule(requestTimeout, [weakRoad, weakJob] {
        auto road = weakRoad.lock();
        auto expired = weakJob.lock();
        if (road && expired && road->current_ == expired)
            road->finish(expired, failure(road->usable(*expired) ? Case::timedOut : Case::accountChanged));
    });
    // If the job ended while the watchdog was being scheduled, finish had no timer to cancel yet,
    // so it is cancelled here and nothing is sent.
    if (current_ != job) {
        watchdog.cancel();
        return cancellation;
    }
    job->timeout = watchdog;
    auto sent
        = http_->start(std::move(request), endpoint->tls(), [weakRoad, weakJob](const HTTPEvent& event) {
              auto road = weakRoad.lock();
              auto target = weakJob.lock();
              if (road && target)
                  road->receive(event, target);
          });
    // The transfer may report an event before start returns and so end the job. finish then saw an
    // empty request handle, and the real one has to be cancelled here.
    if (current_ == job)
        job->request = sent;
    else
        sent.cancel();
    return cancellation;
}

void ServiceClientRoad::receive(const HTTPEvent& event, const std::shared_ptr<Job>& job)
{
    if (current_ != job)
        return;
    if (!usable(*job))
        return finish(job, failure(Case::accountChanged));
    // Checked at each event as well, so a reply does not slip through when the watchdog runs late.
    if (clock_->now() >= job->expiresAt)
        return finish(job, failure(Case::timedOut));
    if (const auto* response = std::get_if<HTTPEvent::Response>(&event.value)) {
        const HTTPHead& head = response->head;
        // Only a first head with status 401 and this header value counts as a rejected credential
        // and lets finish clear the token. A plain 401 goes on to acceptHead and ends as an HTTP
        // status error with the token kept.
        if (!job->receivedHead && head.status() == 401 && head["X-Tellurim-Auth"] == "rejected") {
            job->receivedHead = true;
            return finish(job, failure(Case::credentialRejected), true);
        }
        if (auto refusal = acceptHead(*job, head))
            finish(job, *refusal);
    } else if (const auto* chunk = std::get_if<HTTPEvent::Data>(&event.value)) {
        if (auto refusal = acceptChunk(*job, chunk->bytes))
            finish(job, *refusal);
    } else {
        finish(job, complete(*job, std::get<HTTPEvent::Completed>(event.value).failure));
    }
}

std::optional<ServiceSaveError> ServiceClientRoad::acceptHead(Job& job, const HTTPHead& head)
{
    // A second head within one transfer is a broken reply.
    if (job.receivedHead)
        return failure(Case::invalidResponse);
    job.receivedHead = true;
    if (head.status() != 200)
        return ServiceSaveError::httpStatus(head.status());
    const auto contentType = head["Content-Type"];
    if (!contentType || mediaType(*contentType) != "application/json")
        return failure(Case::invalidResponse);
    // The request asked for identity encoding, and the size checks count the bytes as they arrive,
    // so an encoded body is refused.
    if (const auto encoding = head["Content-Encoding"]; encoding && lowercase(*encoding) != "identity")
        return failure(Case::invalidResponse);
    if (const auto length = head["Content-Length"]) {
        const bool digits = !length->empty()
            && std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; });
        std::size_t value = 0;
        const char* end = length->data() + length->size();
        // On overflow from_chars leaves value at 0, so the test for less than 1 turns away a
        // number too large for size_t as well as a stated length of 0.
        if (!digits || std::from_chars(length->data(), end, value).ptr != end || value < 1)
            return failure(Case::invalidResponse);
        if (value > route_.replyLimit)
            return failure(Case::responseTooLarge);
        job.expectedLength = value;
    }
    return std::nullopt;
}

std::optional<ServiceSaveError> ServiceClientRoad::acceptChunk(
    Job& job, const std::vector<std::uint8_t>& chunk)
{
    if (!job.receivedHead)
        return failure(Case::invalidResponse);
    // The stored data never exceeds the limit, so the subtraction cannot wrap. With a limit of 10
    // and 8 bytes held, a chunk of 3 is refused before it is copied.
    if (chunk.size() > route_.replyLimit - job.data.size())
        return failure(Case::responseTooLarge);
    job.data.insert(job.data.end(), chunk.begin(), chunk.end());
    if (job.expectedLength && job.data.size() > *job.expectedLength)
        return failure(Case::invalidResponse);
    return std::nullopt;
}

// Judges the end of the transfer: a network failure keeps its code, and other transfer failures
// become invalidResponse. The decoder runs only after a head was seen and, where a length was
// stated, exactly that many bytes came.
ServiceClientRoad::Result ServiceClientRoad::complete(Job& job, const std::optional<HTTPFailure>& transfer)
{
    if (transfer) {
        if (transfer->kind() == HTTPFailure::Case::network)
            return ServiceSaveError::network(transfer->code());
        return failure(Case::invalidResponse);
    }
    if (!job.receivedHead || (job.expectedLength && *job.expectedLength != job.data.size()))
        return failure(Case::invalidResponse);
    try {
        return job.decode(job.data, job.profile, job.revision);
    } catch (...) {
        return failure(Case::invalidResponse);
    }
}

void ServiceClientRoad::finish(const std::shared_ptr<Job>& job, Result result, bool rejectCredential)
{
    if (current_ != job)
        return;
    // Cleared first, so that callbacks set off by the cancellations below find no current job, and
    // the completion can start the next request without being told busy.
    current_.reset();
    auto request = std::move(job->request);
    auto timeout = std::move(job->timeout);
    job->data.clear();
    request.cancel();
    timeout.cancel();
    // A rejection clears the token only while the account still holds the one that was sent; a
    // newer sign-in keeps its own.
    const bool owned = ownsCredential(*job);
    if (rejectCredential && owned)
        account_->clearToken(ServiceAccount::credentialID, job->token);
    // A success is checked once more, since decoding ran after the checks in receive and may have
    // taken time or changed state. Failures pass unchanged. A lost credential is reported ahead of
    // a cancelled connection, and that ahead of a timeout.
    if (std::holds_alternative<std::any>(result)) {
        if (closed_ || !active_ || connectionRevision_ != job->connectionRevision || !owned)
            result = failure(owned ? Case::cancelled : Case::accountChanged);
        else if (job->expiresAt <= clock_->now())
            result = failure(Case::timedOut);
    }
    // Called last, when the job is fully detached, because it may call back into this object.
    auto completion = std::move(job->completion);
    completion(std::move(result));
}

} // namespace prylservices
