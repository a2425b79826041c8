#include "PrylServices/ServiceProfileClient.hpp"
#include "Platform/LowercaseHex.hpp"

#include "PrylServices/ProfileWire.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace prylservices {

using prylnetwork::HTTPEvent;
using prylnetwork::HTTPFailure;
using prylnetwork::HTTPHead;
using prylnetwork::SpeechCancellation;
using Case = ServiceProfileError::Case;

struct ServiceProfileClient::Job {
    ServiceProfileAction action;
    std::optional<ServiceLoginSession> session;
    std::uint64_t revision;
    double deadline;
    Completion completion;
    SpeechCancellation request;
    SpeechCancellation timer;
    std::optional<int> status;
    std::optional<std::int64_t> length;
    std::vector<std::uint8_t> data;
};

namespace {

constexpr std::string_view speechPath = "/v1/audio/speech";

ServiceProfileError failure(Case errorCase)
{
    return ServiceProfileError(errorCase);
}

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

std::string trimmed(std::string_view text)
{
    auto isSpace = [](char character) { return character == ' ' || character == '\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The media type: the first non-empty piece before a ";", trimmed and lower-cased.
std::string mediaType(std::string_view contentType)
{
    while (!contentType.empty() && contentType.front() == ';')
        contentType.remove_prefix(1);
    return lowercase(trimmed(contentType.substr(0, contentType.find(';'))));
}

std::optional<std::int64_t> announcedLength(const std::string& text)
{
    std::int64_t value = 0;
    bool digits
        = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits)
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < 1 || value > static_cast<std::int64_t>(ServiceProfileClient::maximumResponseBytes))
        return std::nullopt;
    return value;
}

bool isCharacterCountWithin(const std::string& text, std::size_t low, std::size_t high)
{
    auto count = unicodetext::characterCount(text);
    return count && *count >= low && *count <= high;
}

bool isRefusalCode(const std::string& code)
{
    return !code.empty() && code.size() <= 64
        && std::all_of(code.begin(), code.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// The error body of a refusal: "error", and "moved" with the character's new home.
ServiceProfileError refusal(int status, const std::vector<std::uint8_t>& body)
{
    std::string code;
    std::optional<ServiceProfileMove> move;
    try {
        using namespace wirejson;
        auto document = parse(body);
        code = required(document, "error", asText);
        move = optional(document, "moved", [](const nlohmann::json& value, std::string_view) {
            return ServiceProfileMove { required(value, "profile", asText),
                required(value, "username", asText), required(value, "region", asText) };
        });
    } catch (const WireDecodeError&) {
        return ServiceProfileError::httpStatus(status);
    }
    if (code == "profile_moved" && move && platform::isLowercaseHex(move->profile, 32)
        && isCharacterCountWithin(move->username, 1, 24) && isCharacterCountWithin(move->region, 1, 32))
        return ServiceProfileError::moved(*move);
    if (isRefusalCode(code))
        return ServiceProfileError::server(code);
    return ServiceProfileError::httpStatus(status);
}

std::optional<QUrl> requestURL(const QUrl& speechURL, const std::string& endpointPath)
{
    auto path = speechURL.path(QUrl::FullyEncoded);
    if (!path.endsWith(QString::fromUtf8(speechPath.data(), speechPath.size())))
        return std::nullopt;
    path.chop(static_cast<qsizetype>(speechPath.size()));
    path += QString::fromStdString(endpointPath);
    QUrl url = speechURL;
    url.setPath(path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        return std::nullopt;
    return url;
}

} // namespace

std::shared_ptr<ServiceProfileClient> ServiceProfileClient::create(ServiceProfile server,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock,
    WallClock wallClock)
{
    server.validate();
    return std::shared_ptr<ServiceProfileClient>(
        new ServiceProfileClient(std::move(server), std::move(http), std::move(clock), std::move(wallClock)));
}

ServiceProfileClient::ServiceProfileClient(ServiceProfile server,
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

void ServiceProfileClient::setActive(bool active)
{
    lifecycle_.setActive(active);
}

void ServiceProfileClient::setSession(std::optional<ServiceLoginSession> session)
{
    if (session)
        session->validate(wallClock_());
    lifecycle_.advance();
    session_ = std::move(session);
}

void ServiceProfileClient::reset()
{
    lifecycle_.advance();
}

void ServiceProfileClient::shutdown()
{
    lifecycle_.shutdown();
}

bool ServiceProfileClient::owns(const Job& job) const
{
    if (!lifecycle_.current(job.revision) || session_ != job.session)
        return false;
    if (!job.action.requiresAccount())
        return true;
    try {
        job.session.value().validate(wallClock_());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

SpeechCancellation ServiceProfileClient::start(ServiceProfileAction action, Completion completion)
{
    auto refuse = [&](Case errorCase) {
        completion(failure(errorCase));
        return SpeechCancellation();
    };
    if (!lifecycle_.open())
        return refuse(Case::unavailable);
    if (current_)
        return refuse(Case::busy);
    bool needsAccount = action.requiresAccount();
    if (needsAccount) {
        try {
            session_.value().validate(wallClock_());
        } catch (const std::exception&) {
            return refuse(Case::credentialRejected);
        }
    }
    std::optional<prylnetwork::SpeechEndpoint> endpoint;
    std::optional<QUrl> url;
    std::vector<std::uint8_t> body;
    try {
        endpoint = server_.endpoint();
        url = requestURL(endpoint->url(), action.endpointPath());
        body = action.encoded();
    } catch (const std::exception&) {
        return refuse(Case::invalidRequest);
    }
    if (!url)
        return refuse(Case::invalidRequest);

    prylnetwork::HTTPRequest request;
    request.url = *url;
    request.method = "POST";
    request.timeout = std::chrono::seconds(30);
    request.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(body.size()) },
        { std::string(ServiceGameRegion::replacementCatalogHeader),
            std::string(ServiceGameRegion::replacementCatalog) } };
    if (needsAccount)
        request.headers.emplace_back("Authorization", "Bearer " + session_->token);
    request.body = std::move(body);

    auto job = std::make_shared<Job>(Job { std::move(action), session_, lifecycle_.revision(),
        clock_->now() + timeLimit, std::move(completion), {}, {}, std::nullopt, std::nullopt, {} });
    current_ = job;

    std::weak_ptr<ServiceProfileClient> weakClient = weak_from_this();
    std::weak_ptr<Job> weakJob = job;
    auto endWith = [weakClient, weakJob](Case errorCase) {
        return [weakClient, weakJob, errorCase] {
            auto client = weakClient.lock();
            auto ended = weakJob.lock();
            if (client && ended)
                client->finish(ended, failure(errorCase));
        };
    };
    SpeechCancellation token(endWith(Case::cancelled));

    auto timer = clock_->schedule(timeLimit, endWith(Case::timedOut));
    if (current_ != job) {
        timer.cancel();
        return token;
    }
    job->timer = timer;

    auto sent
        = http_->start(std::move(request), endpoint->tls(), [weakClient, weakJob](const HTTPEvent& event) {
              auto client = weakClient.lock();
              auto target = weakJob.lock();
              if (client && target)
                  client->handle(target, event);
          });
    if (current_ == job)
        job->request = sent;
    else
        sent.cancel();
    return token;
}

void ServiceProfileClient::finish(const std::shared_ptr<Job>& job, ServiceProfileResult result)
{
    if (current_ != job)
        return;
    current_.reset();
    auto request = std::move(job->request);
    auto timer = std::move(job->timer);
    job->data.clear();
    request.cancel();
    timer.cancel();
    if (std::holds_alternative<ServiceProfileReply>(result) && !owns(*job))
        result = failure(Case::sessionChanged);
    auto completion = std::move(job->completion);
    completion(std::move(result));
}

void ServiceProfileClient::handle(const std::shared_ptr<Job>& job, const HTTPEvent& event)
{
    if (current_ != job)
        return;
    if (!owns(*job))
        return finish(job, failure(Case::sessionChanged));
    if (clock_->now() >= job->deadline)
        return finish(job, failure(Case::timedOut));
    std::optional<ServiceProfileResult> outcome;
    if (const auto* response = std::get_if<HTTPEvent::Response>(&event.value))
        outcome = acceptHead(*job, response->head);
    else if (const auto* chunk = std::get_if<HTTPEvent::Data>(&event.value))
        outcome = acceptChunk(*job, chunk->bytes);
    else
        outcome = complete(*job, std::get<HTTPEvent::Completed>(event.value).failure);
    if (outcome)
        finish(job, std::move(*outcome));
}

std::optional<ServiceProfileResult> ServiceProfileClient::acceptHead(Job& job, const HTTPHead& head)
{
    if (job.status)
        return failure(Case::invalidResponse);
    auto contentType = head["Content-Type"];
    if (!contentType || mediaType(*contentType) != "application/json")
        return failure(Case::invalidResponse);
    auto encoding = head["Content-Encoding"];
    if (encoding && lowercase(*encoding) != "identity")
        return failure(Case::invalidResponse);
    job.status = head.status();
    if (auto length = head["Content-Length"]) {
        job.length = announcedLength(*length);
        if (!job.length)
            return failure(Case::responseTooLarge);
    }
    return std::nullopt;
}

std::optional<ServiceProfileResult> ServiceProfileClient::acceptChunk(
    Job& job, const std::vector<std::uint8_t>& chunk)
{
    if (!job.status)
        return failure(Case::invalidResponse);
    if (chunk.size() > maximumResponseBytes - job.data.size())
        return failure(Case::responseTooLarge);
    job.data.insert(job.data.end(), chunk.begin(), chunk.end());
    if (job.length && static_cast<std::int64_t>(job.data.size()) > *job.length)
        return failure(Case::invalidResponse);
    return std::nullopt;
}

ServiceProfileResult ServiceProfileClient::complete(Job& job, const std::optional<HTTPFailure>& transfer)
{
    if (transfer) {
        if (transfer->kind() == HTTPFailure::Case::network)
            return ServiceProfileError::network(transfer->code());
        return failure(Case::invalidResponse);
    }
    if (!job.status || (job.length && *job.length != static_cast<std::int64_t>(job.data.size())))
        return failure(Case::invalidResponse);
    if (*job.status == 401)
        return failure(Case::credentialRejected);
    if (*job.status != 200)
        return refusal(*job.status, job.data);
    try {
        return ProfileWire::decode(job.data, job.action, job.session, wallClock_());
    } catch (const std::exception&) {
        return failure(Case::invalidResponse);
    }
}

} // namespace prylservices
