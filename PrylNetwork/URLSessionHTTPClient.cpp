#include "PrylNetwork/URLSessionHTTPClient.hpp"

#include "PrylNetwork/SPKIPinning.hpp"
#include "PrylNetwork/SpeechEndpoint.hpp"
#include "PrylNetwork/SpeechNetworkError.hpp"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <algorithm>
#include <limits>
#include <string_view>

namespace prylnetwork {

// One request in flight. Everything runs on the main thread, so the flags need no lock.
struct HTTPJob {
    HTTPJobs* registry; // the client's table; cleared when the client is released
    SpeechTLSPolicy tls;
    std::string expectedHost;
    HTTPEventHandler event;
    QPointer<QNetworkReply> reply;
    std::optional<int> status;
    bool cancelled = false;
    bool completed = false;
};

namespace {

using Job = std::shared_ptr<HTTPJob>;

std::vector<std::uint8_t> bytesOf(const QByteArray& array)
{
    return { reinterpret_cast<const std::uint8_t*>(array.constData()),
        reinterpret_cast<const std::uint8_t*>(array.constData()) + array.size() };
}

// Qt turns a complete reply with a status of 400 or above into one of these codes; for us such a
// reply is a finished transfer, and judging its status is the caller's task.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

QNetworkRequest networkRequest(const HTTPRequest& request, const SpeechTLSPolicy& tls)
{
    QNetworkRequest result(request.url);
    for (const auto& [name, value] : request.headers)
        result.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    result.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const auto timeout
        = std::clamp<std::int64_t>(request.timeout.count(), 0, std::numeric_limits<int>::max());
    result.setTransferTimeout(static_cast<int>(timeout));
    if (tls.kind() == SpeechTLSPolicy::Case::pinnedSPKI) {
        // No authority is trusted, so every pinned handshake reports errors and passes only through
        // the pin check below.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({});
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        result.setSslConfiguration(configuration);
    }
    return result;
}

// Qt writes the method and the header fields as given, so a line break in one of them would add header
// fields or whole requests of the sender's choosing (a token read from a reply, for example).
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

// Whether the server met on this reply may see the request.
bool peerAdmitted(const HTTPJob& job, const QNetworkReply& reply)
{
    switch (job.tls.kind()) {
    case SpeechTLSPolicy::Case::systemTrust:
        return true; // Qt's own evaluation has already passed
    case SpeechTLSPolicy::Case::explicitlyAllowedCleartext:
        return false;
    case SpeechTLSPolicy::Case::pinnedSPKI: {
        QByteArray leaf = reply.sslConfiguration().peerCertificate().toDer();
        return SPKIPinning::accepts(
            bytesOf(leaf), job.tls.pins(), job.expectedHost, reply.url().host().toStdString());
    }
    }
    return false;
}

// How many event closures are running: a client released inside one is still inside a signal of a
// reply that its managers own.
int deliveries = 0;

void deliver(const Job& job, const HTTPEvent& event)
{
    if (job->cancelled || job->completed)
        return;
    if (std::holds_alternative<HTTPEvent::Completed>(event.value))
        job->completed = true;
    ++deliveries;
    job->event(event);
    --deliveries;
}

HTTPEvent completion(const HTTPJob& job, QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError || (job.status && *job.status >= 400 && isStatusError(error)))
        return HTTPEvent::completed();
    return HTTPEvent::completed(HTTPFailure::network(static_cast<int>(error)));
}

void deliverHead(const Job& job, QNetworkReply& reply)
{
    QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        deliver(job, HTTPEvent::completed(HTTPFailure::invalidResponse()));
        reply.abort();
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : reply.rawHeaderPairs())
        headers.emplace_back(name.toStdString(), value.toStdString());
    job->status = status.toInt();
    deliver(job, HTTPEvent::response(HTTPHead(*job->status, headers)));
}

void deliverBody(const Job& job, QNetworkReply& reply)
{
    if (job->cancelled || job->completed || !reply.isOpen())
        return;
    QByteArray chunk = reply.readAll();
    if (!chunk.isEmpty())
        deliver(job, HTTPEvent::data(bytesOf(chunk)));
}

} // namespace

URLSessionHTTPClient::URLSessionHTTPClient() = default;

URLSessionHTTPClient::~URLSessionHTTPClient()
{
    for (const auto& job : jobs_) {
        job->registry = nullptr;
        if (!job->cancelled && !job->completed) {
            job->completed = true;
            if (auto* application = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    application,
                    [job] {
                        if (!job->cancelled)
                            job->event(HTTPEvent::completed(
                                HTTPFailure::network(QNetworkReply::OperationCanceledError)));
                    },
                    Qt::QueuedConnection);
        }
        if (job->reply)
            job->reply->abort();
    }
    if (deliveries > 0) {
        for (auto& [key, manager] : pools_)
            manager.release()->deleteLater();
    }
}

QNetworkAccessManager& URLSessionHTTPClient::pool(const PoolKey& key)
{
    auto& manager = pools_[key];
    if (!manager) {
        manager = std::make_unique<QNetworkAccessManager>();
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setAutoDeleteReplies(false);
        // A server that asks for credentials gets none: the request fails instead.
        QObject::connect(manager.get(), &QNetworkAccessManager::authenticationRequired, manager.get(),
            [](QNetworkReply* reply, QAuthenticator*) { reply->abort(); });
    }
    return *manager;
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
    QNetworkAccessManager& manager = pool({ scheme, host, port, tls });

    auto job
        = std::make_shared<HTTPJob>(HTTPJob { &jobs_, tls, host, std::move(event), nullptr, std::nullopt });
    QNetworkReply* reply
        = manager.sendCustomRequest(networkRequest(request, tls), QByteArray::fromStdString(request.method),
            QByteArray(reinterpret_cast<const char*>(request.body.data()),
                static_cast<qsizetype>(request.body.size())));
    job->reply = reply;
    jobs_.insert(job);

    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, reply, [job, reply] { deliverHead(job, *reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [job, reply] { deliverBody(job, *reply); });
    // Only the errors just reported, each tied to the certificate it concerns: Qt keeps an ignore for the
    // connection's later handshakes, and a blanket one would pass any certificate a reconnection meets.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [job, reply](const QList<QSslError>& errors) {
        if (job->tls.kind() == SpeechTLSPolicy::Case::pinnedSPKI && peerAdmitted(*job, *reply))
            reply->ignoreSslErrors(errors);
    });
    // Runs before any byte of the request is sent: the last word on every TLS server.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [job, reply] {
        if (!peerAdmitted(*job, *reply))
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [job, reply] {
        reply->deleteLater();
        if (job->registry)
            job->registry->erase(job);
        deliverBody(job, *reply);
        deliver(job, completion(*job, reply->error()));
    });

    return SpeechCancellation([weak = std::weak_ptr<HTTPJob>(job)] {
        auto job = weak.lock();
        if (!job)
            return;
        job->cancelled = true;
        if (job->registry)
            job->registry->erase(job);
        if (job->reply) {
            job->reply->abort();
            job->reply->deleteLater();
        }
    });
}

} // namespace prylnetwork
