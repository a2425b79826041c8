#include "PrylServices/ServiceLedgerTradeClient.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <limits>

namespace prylservices::trade {
namespace {

using pryltrade::ServiceLedgerTradeError;
using ErrorCase = ServiceLedgerTradeError::Case;

constexpr std::string_view speechPath = "/v1/audio/speech";
constexpr std::size_t maximumBytes
    = static_cast<std::size_t>(pryltrade::ServiceLedgerTradeCodec::maximumBytes);

ServiceLedgerTradeError failure(ErrorCase errorCase)
{
    return ServiceLedgerTradeError(errorCase);
}

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The ledger URL under the profile's origin and prefix, or none.
std::optional<QUrl> ledgerURL(const ServiceProfile& profile)
{
    try {
        QUrl url = profile.endpoint().url();
        const std::string path = url.path().toStdString();
        if (!path.ends_with(speechPath))
            return std::nullopt;
        url.setPath(QString::fromStdString(
            path.substr(0, path.size() - speechPath.size()) + ServiceLedgerTradeClient::path));
        if (!url.isValid() || url.scheme() != "https")
            return std::nullopt;
        return url;
    } catch (...) {
        return std::nullopt;
    }
}

bool isDecimal(const std::string& text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

struct ServiceLedgerTradeClient::Job {
    pryltrade::ServiceLedgerTradeAction action;
    ServiceProfile profile;
    std::uint64_t revision = 0;
    std::uint64_t connectionRevision = 0;
    std::string token;
    double expiresAt = 0;
    Completion completion;
    prylnetwork::SpeechCancellation request;
    prylnetwork::SpeechCancellation timeout;
    bool receivedHead = false;
    std::optional<std::size_t> expectedLength;
    std::vector<std::uint8_t> data;
};

std::optional<std::string> ledgerRefusal(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    std::string reason = trimmed(*value);
    if (reason.empty() || reason.size() > 200)
        return std::nullopt;
    if (!std::all_of(reason.begin(), reason.end(), [](char c) { return c >= 0x20 && c <= 0x7e; }))
        return std::nullopt;
    return reason;
}

std::shared_ptr<ServiceLedgerTradeClient> ServiceLedgerTradeClient::create(
    std::shared_ptr<ServiceAccount> account, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    return std::shared_ptr<ServiceLedgerTradeClient>(
        new ServiceLedgerTradeClient(std::move(account), std::move(http), std::move(clock)));
}

ServiceLedgerTradeClient::ServiceLedgerTradeClient(std::shared_ptr<ServiceAccount> account,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : account_(std::move(account))
    , http_(std::move(http))
    , clock_(std::move(clock))
{
}

void ServiceLedgerTradeClient::setActive(bool active)
{
    active_ = active;
    if (!active)
        endCurrent();
}

void ServiceLedgerTradeClient::resetConnection()
{
    endCurrent();
}

void ServiceLedgerTradeClient::shutdown()
{
    active_ = false;
    closed_ = true;
    endCurrent();
}

void ServiceLedgerTradeClient::endCurrent()
{
    ++connectionRevision_;
    if (current_)
        finish(current_, failure(ErrorCase::cancelled));
}

bool ServiceLedgerTradeClient::ownsCredential(const Job& job) const
{
    return account_->state() == ServiceAccountState::connected
        && account_->credentialRevision() == job.revision && account_->profile() == job.profile
        && account_->token(ServiceAccount::credentialID) == job.token;
}

bool ServiceLedgerTradeClient::stale(const Job& job) const
{
    return closed_ || !active_ || connectionRevision_ != job.connectionRevision || !ownsCredential(job);
}

prylnetwork::SpeechCancellation ServiceLedgerTradeClient::start(
    pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID, Completion completion)
{
    if (current_ && stale(*current_))
        finish(current_, failure(ErrorCase::accountChanged));
    const auto refuse = [&](ErrorCase errorCase) {
        completion(failure(errorCase));
        return prylnetwork::SpeechCancellation();
    };
    const std::optional<ServiceProfile> profile = account_->profile();
    if (closed_ || !active_ || account_->state() != ServiceAccountState::connected || !profile)
        return refuse(ErrorCase::unavailable);
    const std::optional<std::string> token = account_->token(ServiceAccount::credentialID);
    if (!token)
        return refuse(ErrorCase::unavailable);
    if (current_)
        return refuse(ErrorCase::busy);
    const std::optional<QUrl> url = ledgerURL(*profile);
    if (!url)
        return refuse(ErrorCase::invalidRequest);
    std::vector<std::uint8_t> body;
    try {
        body = pryltrade::ServiceLedgerTradeCodec::encode(action, profile->playerID);
    } catch (...) {
        return refuse(ErrorCase::invalidRequest);
    }
    if (action.requiresSession() != sessionID.has_value()
        || (sessionID && !platform::isLowercaseHex(*sessionID, 32)))
        return refuse(ErrorCase::invalidRequest);

    prylnetwork::HTTPRequest request;
    request.url = *url;
    request.method = "POST";
    request.timeout = std::chrono::seconds(static_cast<int>(requestTimeout));
    request.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(body.size()) },
        { "Authorization", "Bearer " + *token } };
    if (sessionID)
        request.headers.emplace_back(sessionHeader, *sessionID);
    request.body = std::move(body);

    auto job = std::make_shared<Job>(
        Job { std::move(action), *profile, account_->credentialRevision(), connectionRevision_, *token,
            clock_->now() + requestTimeout, std::move(completion), {}, {}, false, std::nullopt, {} });
    current_ = job;
    const std::weak_ptr<ServiceLedgerTradeClient> weakClient = weak_from_this();
    const std::weak_ptr<Job> weakJob = job;
    prylnetwork::SpeechCancellation handle([weakClient, weakJob] {
        const auto client = weakClient.lock();
        const auto job = weakJob.lock();
        if (client && job)
            client->finish(job, failure(ErrorCase::cancelled));
    });
    prylnetwork::SpeechCancellation watchdog = clock_->schedule(requestTimeout, [weakClient, weakJob] {
        const auto client = weakClient.lock();
        const auto job = weakJob.lock();
        if (client && job && client->current_ == job)
            client->finish(
                job, failure(client->stale(*job) ? ErrorCase::accountChanged : ErrorCase::timedOut));
    });
    if (current_ == job)
        job->timeout = watchdog;
    else
        watchdog.cancel();
    prylnetwork::SpeechCancellation sent = http_->start(
        std::move(request), profile->endpoint().tls(), [weakClient, weakJob](const auto& event) {
            const auto client = weakClient.lock();
            const auto job = weakJob.lock();
            if (client && job)
                client->receive(event, job);
        });
    if (current_ == job)
        job->request = sent;
    else
        sent.cancel();
    return handle;
}

std::optional<ServiceLedgerTradeError> ServiceLedgerTradeClient::acceptHead(
    Job& job, const prylnetwork::HTTPHead& head)
{
    if (job.receivedHead)
        return failure(ErrorCase::invalidResponse);
    job.receivedHead = true;
    switch (head.status()) {
    case 200:
        break;
    case 409:
        if (auto reason = ledgerRefusal(head[refusalHeader]))
            return ServiceLedgerTradeError::refused(std::move(*reason));
        return ServiceLedgerTradeError::httpStatus(409);
    case 401:
        if (head["X-Tellurim-Auth"] == "rejected")
            return failure(ErrorCase::credentialRejected);
        return ServiceLedgerTradeError::httpStatus(401);
    default:
        return ServiceLedgerTradeError::httpStatus(head.status());
    }
    const std::optional<std::string> type = head["Content-Type"];
    if (!type)
        return failure(ErrorCase::invalidResponse);
    const std::string mediaType = type->substr(0, type->find(';'));
    if (lowered(trimmed(mediaType)) != "application/json")
        return failure(ErrorCase::invalidResponse);
    if (const auto encoding = head["Content-Encoding"]; encoding && lowered(*encoding) != "identity")
        return failure(ErrorCase::invalidResponse);
    if (const auto length = head["Content-Length"]) {
        if (!isDecimal(*length) || length->size() > 19)
            return failure(ErrorCase::invalidResponse);
        const unsigned long long value = std::stoull(*length);
        if (value < 1 || value > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
            return failure(ErrorCase::invalidResponse);
        if (value > maximumBytes)
            return failure(ErrorCase::responseTooLarge);
        job.expectedLength = static_cast<std::size_t>(value);
    }
    return std::nullopt;
}

void ServiceLedgerTradeClient::receive(const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job)
{
    if (current_ != job)
        return;
    if (stale(*job))
        return finish(job, failure(ErrorCase::accountChanged));
    if (clock_->now() >= job->expiresAt)
        return finish(job, failure(ErrorCase::timedOut));
    if (const auto* response = std::get_if<prylnetwork::HTTPEvent::Response>(&event.value)) {
        if (auto error = acceptHead(*job, response->head))
            finish(job, *error, error->errorCase() == ErrorCase::credentialRejected);
        return;
    }
    if (const auto* chunk = std::get_if<prylnetwork::HTTPEvent::Data>(&event.value)) {
        if (!job->receivedHead)
            return finish(job, failure(ErrorCase::invalidResponse));
        if (maximumBytes - job->data.size() < chunk->bytes.size())
            return finish(job, failure(ErrorCase::responseTooLarge));
        job->data.insert(job->data.end(), chunk->bytes.begin(), chunk->bytes.end());
        if (job->expectedLength && job->data.size() > *job->expectedLength)
            finish(job, failure(ErrorCase::invalidResponse));
        return;
    }
    const auto& completed = std::get<prylnetwork::HTTPEvent::Completed>(event.value);
    if (completed.failure) {
        if (completed.failure->kind() == prylnetwork::HTTPFailure::Case::network)
            return finish(job, ServiceLedgerTradeError::network(completed.failure->code()));
        return finish(job, failure(ErrorCase::invalidResponse));
    }
    if (!job->receivedHead || (job->expectedLength && *job->expectedLength != job->data.size()))
        return finish(job, failure(ErrorCase::invalidResponse));
    try {
        finish(job,
            pryltrade::ServiceLedgerTradeCodec::decode(
                job->data, job->action, job->profile.playerID, job->revision));
    } catch (...) {
        finish(job, failure(ErrorCase::invalidResponse));
    }
}

void ServiceLedgerTradeClient::finish(
    std::shared_ptr<Job> job, ServiceLedgerTradeOutcome outcome, bool rejectCredential)
{
    if (current_ != job)
        return;
    current_.reset();
    const prylnetwork::SpeechCancellation request = std::exchange(job->request, {});
    const prylnetwork::SpeechCancellation timeout = std::exchange(job->timeout, {});
    job->data.clear();
    job->data.shrink_to_fit();
    request.cancel();
    timeout.cancel();
    const bool owned = ownsCredential(*job);
    if (rejectCredential && owned)
        account_->clearToken(ServiceAccount::credentialID, job->token);
    Completion completion = std::move(job->completion);
    if (std::holds_alternative<ServiceLedgerTradeError>(outcome))
        return completion(std::move(outcome));
    if (closed_ || !active_ || connectionRevision_ != job->connectionRevision || !owned)
        return completion(failure(owned ? ErrorCase::cancelled : ErrorCase::accountChanged));
    if (job->expiresAt <= clock_->now())
        return completion(failure(ErrorCase::timedOut));
    completion(std::move(outcome));
}

} // namespace prylservices::trade
