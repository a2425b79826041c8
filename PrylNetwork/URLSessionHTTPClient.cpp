#include "PrylNetwork/URLSessionHTTPClient.hpp"

#include "PrylNetwork/CurlMulti.hpp"
#include "PrylNetwork/CurlTLS.hpp"
#include "PrylNetwork/HTTPHeadReader.hpp"
#include "PrylNetwork/SpeechEndpoint.hpp"
#include "PrylNetwork/SpeechNetworkError.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <string_view>

namespace prylnetwork {

namespace {

// Body bytes that may wait for the caller before the transfer pauses.
constexpr std::size_t maximumWaitingBytes = 256 * 1024;

struct EasyRelease {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListRelease {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

struct URLSessionHTTPClient::SessionPool {
    std::unique_ptr<CurlMulti> multi;
    std::shared_ptr<const CertificateAuthorities> authorities;
};

// One request, from its start until its completion is delivered. Everything runs on the main thread.
struct HTTPJob : std::enable_shared_from_this<HTTPJob> {
    HTTPJob(HTTPJobs* registry, HTTPEventHandler event, CurlTLSCheck tls)
        : registry(registry)
        , event(std::move(event))
        , tls(std::move(tls))
    {
    }

    HTTPJobs* registry; // the client's table; cleared when the client is released
    HTTPEventHandler event;
    CurlTLSCheck tls;
    std::vector<std::uint8_t> body;
    CurlMulti* multi = nullptr; // while the transfer runs
    std::unique_ptr<CURL, EasyRelease> easy; // released when the transfer ends, its completion queued then
    std::unique_ptr<curl_slist, HeaderListRelease> headers;
    HTTPHeadReader head;
    bool headComplete = false;
    bool headRefused = false;
    std::deque<HTTPEvent> waiting; // produced by curl, not yet delivered
    std::size_t waitingBytes = 0;
    bool paused = false;
    bool drainPosted = false;
    bool cancelled = false;
    bool completed = false;
    std::unique_ptr<QTimer> idle; // the request's time-out: restarted whenever bytes move
    curl_off_t moved = 0;

    // Takes the transfer out of its multi handle and releases it; no curl callback follows.
    void detach()
    {
        if (multi && easy)
            multi->remove(easy.get());
        multi = nullptr;
        easy.reset();
        headers.reset();
        if (idle) {
            idle->stop();
            idle.release()->deleteLater(); // it may be the timer firing now
        }
    }

    void progressed()
    {
        if (idle)
            idle->start();
    }
};

namespace {

using Job = std::shared_ptr<HTTPJob>;

// The method and the header fields are written as given, so a line break in one of them would add
// header fields or whole requests of the sender's choosing (a token read from a reply, for example).
bool isToken(std::string_view text)
{
    static constexpr std::string_view symbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || symbols.find(byte) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isWellFormed(const HTTPRequest& request)
{
    return isToken(request.method)
        && std::all_of(request.headers.begin(), request.headers.end(),
            [](const auto& field) { return isToken(field.first) && isFieldValue(field.second); });
}

// The request's URL must form a valid direct endpoint for the policy it is sent with.
bool isAdmitted(const HTTPRequest& request, const SpeechTLSPolicy& tls)
{
    if (!isWellFormed(request))
        return false;
    try {
        SpeechEndpoint(request.url, "http-request", tls, SpeechRouteKind::direct);
        return true;
    } catch (const SpeechNetworkError&) {
        return false;
    }
}

bool isIdempotent(std::string_view method)
{
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS"
        || method == "TRACE";
}

bool sameFieldName(std::string_view left, std::string_view right)
{
    auto lower = [](char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte; };
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
        [&](char a, char b) { return lower(a) == lower(b); });
}

// The caller's fields, and an empty entry for each field curl would add on its own, which removes it.
curl_slist* headerList(const HTTPRequest& request)
{
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        // curl reads "Name:" as a removal; "Name;" sends the field with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    for (const char* added : { "Accept", "Content-Type", "Expect" }) {
        bool set = std::any_of(request.headers.begin(), request.headers.end(),
            [&](const auto& field) { return sameFieldName(field.first, added); });
        if (!set)
            list = curl_slist_append(list, (std::string(added) + ":").c_str());
    }
    return list;
}

void deliver(const Job& job, const HTTPEvent& event)
{
    if (job->cancelled || job->completed)
        return;
    if (std::holds_alternative<HTTPEvent::Completed>(event.value)) {
        job->completed = true;
        if (job->registry)
            job->registry->erase(job);
    }
    job->event(event);
}

// Hands the waiting events to the caller, then resumes a transfer that paused for it.
void drain(const Job& job)
{
    job->drainPosted = false;
    while (!job->waiting.empty() && !job->cancelled && !job->completed) {
        HTTPEvent event = std::move(job->waiting.front());
        job->waiting.pop_front();
        if (const auto* data = std::get_if<HTTPEvent::Data>(&event.value))
            job->waitingBytes -= data->bytes.size();
        deliver(job, event);
    }
    if (job->paused && job->easy && job->waitingBytes < maximumWaitingBytes) {
        job->paused = false;
        curl_easy_pause(job->easy.get(), CURLPAUSE_CONT);
    }
}

// Events reach the caller from the event loop, never from inside a curl callback, so the caller may
// cancel or release the client from any event.
void enqueue(HTTPJob& job, HTTPEvent event)
{
    if (const auto* data = std::get_if<HTTPEvent::Data>(&event.value))
        job.waitingBytes += data->bytes.size();
    job.waiting.push_back(std::move(event));
    if (job.drainPosted)
        return;
    job.drainPosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [job = job.shared_from_this()] { drain(job); }, Qt::QueuedConnection);
}

std::size_t onHeaderLine(char* bytes, std::size_t size, std::size_t count, void* argument)
{
    auto& job = *static_cast<HTTPJob*>(argument);
    const std::size_t length = size * count;
    job.progressed();
    switch (job.head.read(std::string_view(bytes, length))) {
    case HTTPHeadReader::Step::refused:
        job.headRefused = true;
        return 0; // ends the transfer
    case HTTPHeadReader::Step::complete:
        if (!job.headComplete) {
            job.headComplete = true;
            enqueue(job, HTTPEvent::response(job.head.head()));
        }
        break;
    case HTTPHeadReader::Step::reading:
        break;
    }
    return length;
}

std::size_t onBody(char* bytes, std::size_t size, std::size_t count, void* argument)
{
    auto& job = *static_cast<HTTPJob*>(argument);
    if (job.waitingBytes >= maximumWaitingBytes) {
        job.paused = true;
        return CURL_WRITEFUNC_PAUSE; // curl keeps the chunk and hands it over again on resumption
    }
    const std::size_t length = size * count;
    auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
    enqueue(job, HTTPEvent::data(std::vector<std::uint8_t>(first, first + length)));
    return length;
}

// libcurl's codes for an answer it could not read as HTTP: no status line, or a head it cannot parse.
bool isUnreadableReply(CURLcode result)
{
    return result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_WEIRD_SERVER_REPLY;
}

void onFinished(CURL* easy, CURLcode result)
{
    char* privateData = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
    auto* job = reinterpret_cast<HTTPJob*>(privateData);
    job->detach();
    if (job->headRefused || isUnreadableReply(result) || (result == CURLE_OK && !job->headComplete))
        enqueue(*job, HTTPEvent::completed(HTTPFailure::invalidResponse()));
    else if (result != CURLE_OK)
        enqueue(*job, HTTPEvent::completed(HTTPFailure::network(result)));
    else
        enqueue(*job, HTTPEvent::completed());
}

void setMethodAndBody(CURL* easy, HTTPJob& job, const std::string& method)
{
    if (method == "GET" && job.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == "HEAD" && job.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    // A null body would make curl read one from a callback.
    static const char nothing[] = "";
    const char* body = job.body.empty() ? nothing : reinterpret_cast<const char*>(job.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
}

// libcurl hands over each direction's expected total before the bytes moved so far.
int onProgress(void* argument, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& job = *static_cast<HTTPJob*>(argument);
    if (downloaded + uploaded != job.moved) {
        job.moved = downloaded + uploaded;
        job.progressed();
    }
    return 0;
}

// curl's own low-speed check counts whole seconds over an averaged rate, so the time-out is ours.
void setTimeout(CURL* easy, HTTPJob& job, std::chrono::milliseconds timeout)
{
    if (timeout <= std::chrono::milliseconds::zero())
        return;
    job.idle = std::make_unique<QTimer>();
    job.idle->setSingleShot(true);
    job.idle->setInterval(timeout);
    QObject::connect(job.idle.get(), &QTimer::timeout, [weak = job.weak_from_this()] {
        auto job = weak.lock();
        if (!job || !job->easy)
            return;
        job->detach();
        enqueue(*job, HTTPEvent::completed(HTTPFailure::network(CURLE_OPERATION_TIMEDOUT)));
    });
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &job);
    job.idle->start();
}

// A configured transfer, or none when this libcurl cannot apply the TLS rules.
bool configure(HTTPJob& job, const HTTPRequest& request)
{
    CURL* easy = job.easy.get();
    const std::string url = request.url.toString(QUrl::FullyEncoded).toStdString();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.url.scheme() == "https" ? "https" : "http");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    job.headers.reset(headerList(request));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job.headers.get());
    setMethodAndBody(easy, job, request.method);
    setTimeout(easy, job, request.timeout);
    if (!isIdempotent(request.method) && !request.readOnly) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    return request.url.scheme() != "https" || applyTLSCheck(easy, job.tls);
}

} // namespace

URLSessionHTTPClient::URLSessionHTTPClient()
{
    static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialized;
}

URLSessionHTTPClient::~URLSessionHTTPClient()
{
    for (const auto& job : jobs_) {
        job->registry = nullptr;
        // A job whose transfer has ended already holds its completion; it is delivered as it is.
        if (job->easy) {
            job->detach();
            enqueue(*job, HTTPEvent::completed(HTTPFailure::network(CURLE_ABORTED_BY_CALLBACK)));
        }
    }
}

URLSessionHTTPClient::SessionPool& URLSessionHTTPClient::pool(const PoolKey& key)
{
    auto& pool = pools_[key];
    if (!pool) {
        pool = std::make_unique<SessionPool>();
        pool->multi = std::make_unique<CurlMulti>(&onFinished);
        if (key.tls.kind() == SpeechTLSPolicy::Case::systemTrust)
            pool->authorities = configuredAuthorities();
    }
    return *pool;
}

SpeechCancellation URLSessionHTTPClient::start(
    HTTPRequest request, SpeechTLSPolicy tls, HTTPEventHandler event)
{
    if (!isAdmitted(request, tls)) {
        event(HTTPEvent::completed(HTTPFailure::invalidResponse()));
        return {};
    }
    const std::string scheme = request.url.scheme().toStdString();
    const std::string host = request.url.host().toLower().toStdString();
    const int port = request.url.port(scheme == "https" ? 443 : 80);
    SessionPool& session = pool({ scheme, host, port, tls });

    auto job = std::make_shared<HTTPJob>(&jobs_, std::move(event),
        CurlTLSCheck { tls, host, request.url.host().toStdString(), session.authorities });
    job->body = std::move(request.body);
    job->easy.reset(curl_easy_init());
    jobs_.insert(job);
    if (!job->easy || !configure(*job, request) || !session.multi->add(job->easy.get())) {
        job->detach();
        enqueue(*job, HTTPEvent::completed(HTTPFailure::network(CURLE_FAILED_INIT)));
    } else {
        job->multi = session.multi.get();
    }

    return SpeechCancellation([weak = std::weak_ptr<HTTPJob>(job)] {
        auto job = weak.lock();
        if (!job)
            return;
        job->cancelled = true;
        job->waiting.clear();
        if (job->registry)
            job->registry->erase(job);
        job->detach();
    });
}

} // namespace prylnetwork
