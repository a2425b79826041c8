#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylNetwork/tests/TestHttpsServer.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace prylnetwork;
using networktest::TestCertificate;
using networktest::TestCertificateOptions;
using networktest::TestHttpsServer;

namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::hours;

struct Certificates {
    TestCertificate authority
        = TestCertificate::generate({ .commonName = "Test Authority", .certificateAuthority = true });
    TestCertificate pinned = TestCertificate::generate();
    TestCertificate expired = TestCertificate::generate({ .notBefore = -hours(48), .notAfter = -hours(24) });
    TestCertificate valid = TestCertificate::generate({ .issuer = &authority });
    TestCertificate validButExpired = TestCertificate::generate(
        { .notBefore = -hours(48), .notAfter = -hours(24), .issuer = &authority });
};

// The test authority stands in for the system's trust store, which no test can reach.
const Certificates& certificates()
{
    static const Certificates made = [] {
        Certificates result;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(result.authority.certificate());
        QSslConfiguration::setDefaultConfiguration(configuration);
        return result;
    }();
    return made;
}

SpeechTLSPolicy pinnedTo(const TestCertificate& certificate)
{
    return SpeechTLSPolicy::pinnedSPKI({ certificate.pin() });
}

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Every event of one request, in order.
struct Recording {
    std::vector<HTTPEvent> events;

    HTTPEventHandler handler()
    {
        return [this](const HTTPEvent& event) { events.push_back(event); };
    }
    bool completed() const
    {
        return !events.empty() && std::holds_alternative<HTTPEvent::Completed>(events.back().value);
    }
    std::optional<HTTPFailure> failure() const
    {
        return std::get<HTTPEvent::Completed>(events.back().value).failure;
    }
    std::optional<HTTPHead> head() const
    {
        for (const auto& event : events)
            if (auto* response = std::get_if<HTTPEvent::Response>(&event.value))
                return response->head;
        return std::nullopt;
    }
    std::string body() const
    {
        std::string result;
        for (const auto& event : events)
            if (auto* data = std::get_if<HTTPEvent::Data>(&event.value))
                result += text(data->bytes);
        return result;
    }
    // The shape every request must have: heads before their data, exactly one completion, last.
    void expectWellFormed() const
    {
        int completions = 0;
        bool headSeen = false;
        for (const auto& event : events) {
            if (std::holds_alternative<HTTPEvent::Response>(event.value))
                headSeen = true;
            if (std::holds_alternative<HTTPEvent::Data>(event.value)) {
                EXPECT_TRUE(headSeen) << "data before a head";
            }
            if (std::holds_alternative<HTTPEvent::Completed>(event.value))
                ++completions;
        }
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(completed());
    }
};

void settle(std::chrono::milliseconds time = std::chrono::milliseconds(150))
{
    testsupport::waitUntil([] { return false; }, time);
}

TestHttpsServer::Handler answer(int status, QByteArray body,
    std::vector<std::pair<std::string, std::string>> headers = { { "Content-Type", "text/plain" } })
{
    return [=](const QHttpServerRequest&, QTcpSocket& socket) {
        TestHttpsServer::reply(socket, status, headers, body);
    };
}

class HTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override { certificates(); }
    void TearDown() override
    {
        client.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<TestHttpsServer> serve(
        std::optional<QSslConfiguration> tls, TestHttpsServer::Handler handler = answer(200, "hello"))
    {
        return std::make_unique<TestHttpsServer>(std::move(tls), std::move(handler));
    }

    Recording send(const QUrl& url, const SpeechTLSPolicy& tls, HTTPRequest request = {})
    {
        Recording recording;
        request.url = url;
        client->start(std::move(request), tls, recording.handler());
        EXPECT_TRUE(testsupport::waitUntil([&] { return recording.completed(); }))
            << url.toString().toStdString();
        settle(std::chrono::milliseconds(20));
        recording.expectWellFormed();
        return recording;
    }

    std::unique_ptr<URLSessionHTTPClient> client = std::make_unique<URLSessionHTTPClient>();
};

struct TrustCase {
    const char* name;
    std::function<const TestCertificate&()> served;
    std::function<SpeechTLSPolicy()> policy;
    bool admitted;
};

void PrintTo(const TrustCase& value, std::ostream* out)
{
    *out << value.name;
}

class ServerTrust : public HTTPClientTest, public ::testing::WithParamInterface<TrustCase> { };

TEST_P(ServerTrust, AdmitsExactlyTheTrustedServersAndSendsNothingToOthers)
{
    const auto& param = GetParam();
    auto server = serve(param.served().serverConfiguration());
    HTTPRequest request;
    request.headers = { { "Authorization", "Bearer secret-token" } };
    Recording recording = send(server->url("/ping"), param.policy(), request);
    if (param.admitted) {
        EXPECT_EQ(recording.failure(), std::nullopt);
        EXPECT_EQ(recording.head()->status(), 200);
        EXPECT_EQ(recording.body(), "hello");
        EXPECT_EQ(server->requests().size(), 1u);
    } else {
        ASSERT_TRUE(recording.failure().has_value());
        EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
        EXPECT_EQ(recording.head(), std::nullopt);
        EXPECT_TRUE(server->requests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, ServerTrust,
    ::testing::Values(
        TrustCase { "pinnedSelfSigned", []() -> const TestCertificate& { return certificates().pinned; },
            [] { return pinnedTo(certificates().pinned); }, true },
        TrustCase { "pinnedExpired", []() -> const TestCertificate& { return certificates().expired; },
            [] { return pinnedTo(certificates().expired); }, true },
        TrustCase { "pinnedAmongOthers", []() -> const TestCertificate& { return certificates().pinned; },
            [] {
                return SpeechTLSPolicy::pinnedSPKI({ Bytes(32, 1), certificates().pinned.pin() });
            },
            true },
        TrustCase { "validButUnpinned", []() -> const TestCertificate& { return certificates().valid; },
            [] { return pinnedTo(certificates().pinned); }, false },
        TrustCase { "selfSignedUnpinned", []() -> const TestCertificate& { return certificates().expired; },
            [] { return pinnedTo(certificates().pinned); }, false },
        TrustCase { "systemTrustValid", []() -> const TestCertificate& { return certificates().valid; },
            [] { return SpeechTLSPolicy::systemTrust(); }, true },
        TrustCase { "systemTrustSelfSigned", []() -> const TestCertificate& { return certificates().pinned; },
            [] { return SpeechTLSPolicy::systemTrust(); }, false },
        TrustCase { "systemTrustExpired",
            []() -> const TestCertificate& { return certificates().validButExpired; },
            [] { return SpeechTLSPolicy::systemTrust(); }, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Every new connection of a pool is judged afresh: a key admitted before vouches for nothing later.
struct ReconnectionCase {
    const char* name;
    std::function<const TestCertificate&()> next;
    bool admitted;
};

void PrintTo(const ReconnectionCase& value, std::ostream* out)
{
    *out << value.name;
}

class ServerReconnection : public HTTPClientTest, public ::testing::WithParamInterface<ReconnectionCase> { };

TEST_P(ServerReconnection, EachNewConnectionMustPresentAPinnedKey)
{
    auto server = serve(
        certificates().pinned.serverConfiguration(), answer(200, "hello", { { "Connection", "close" } }));
    auto pins = SpeechTLSPolicy::pinnedSPKI({ certificates().pinned.pin(), certificates().expired.pin() });
    HTTPRequest request;
    request.headers = { { "Authorization", "Bearer secret-token" } };
    EXPECT_EQ(send(server->url("/first"), pins, request).failure(), std::nullopt);
    server->setServerConfiguration(GetParam().next().serverConfiguration());
    Recording second = send(server->url("/second"), pins, request);
    if (GetParam().admitted) {
        EXPECT_EQ(second.failure(), std::nullopt);
        EXPECT_EQ(server->requests().size(), 2u);
    } else {
        ASSERT_TRUE(second.failure().has_value());
        EXPECT_EQ(second.failure()->kind(), HTTPFailure::Case::network);
        ASSERT_EQ(server->requests().size(), 1u);
        EXPECT_EQ(server->requests()[0].path, "/first");
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, ServerReconnection,
    ::testing::Values(ReconnectionCase { "samePinnedKey",
                          []() -> const TestCertificate& { return certificates().pinned; }, true },
        ReconnectionCase {
            "otherPinnedKey", []() -> const TestCertificate& { return certificates().expired; }, true },
        ReconnectionCase {
            "validButUnpinned", []() -> const TestCertificate& { return certificates().valid; }, false },
        ReconnectionCase { "expiredUnpinned",
            []() -> const TestCertificate& { return certificates().validButExpired; }, false }),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::function<QUrl(const TestHttpsServer&)> url;
    std::function<SpeechTLSPolicy()> policy;
};

void PrintTo(const RefusedCase& value, std::ostream* out)
{
    *out << value.name;
}

class RequestAdmission : public HTTPClientTest, public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(RequestAdmission, RefusesBeforeAnythingIsSent)
{
    auto server = serve(certificates().pinned.serverConfiguration());
    Recording recording;
    HTTPRequest request;
    request.url = GetParam().url(*server);
    auto token = client->start(request, GetParam().policy(), recording.handler());
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(recording.events[0], HTTPEvent::completed(HTTPFailure::invalidResponse()));
    token.cancel();
    settle();
    EXPECT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(server->connections(), 0);
}

QUrl withScheme(QUrl url, const char* scheme)
{
    url.setScheme(scheme);
    return url;
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestAdmission,
    ::testing::Values(RefusedCase { "httpWithSystemTrust",
                          [](const auto& server) { return withScheme(server.url(), "http"); },
                          [] { return SpeechTLSPolicy::systemTrust(); } },
        RefusedCase { "httpWithPins", [](const auto& server) { return withScheme(server.url(), "http"); },
            [] { return pinnedTo(certificates().pinned); } },
        RefusedCase { "httpsInClearText", [](const auto& server) { return server.url(); },
            [] { return SpeechTLSPolicy::explicitlyAllowedCleartext(); } },
        RefusedCase { "userInformation",
            [](const auto& server) {
                QUrl url = server.url();
                url.setUserName("trainer");
                return url;
            },
            [] { return pinnedTo(certificates().pinned); } },
        RefusedCase { "fragment",
            [](const auto& server) {
                QUrl url = server.url();
                url.setFragment("part");
                return url;
            },
            [] { return pinnedTo(certificates().pinned); } },
        RefusedCase { "portZero",
            [](const auto& server) {
                QUrl url = server.url();
                url.setPort(0);
                return url;
            },
            [] { return pinnedTo(certificates().pinned); } },
        RefusedCase {
            "noURL", [](const auto&) { return QUrl(); }, [] { return SpeechTLSPolicy::systemTrust(); } },
        RefusedCase { "shortPin", [](const auto& server) { return server.url(); },
            [] { return SpeechTLSPolicy::pinnedSPKI({ Bytes(31, 1) }); } }),
    [](const auto& info) { return std::string(info.param.name); });

struct MalformedRequest {
    const char* name;
    std::string method;
    std::pair<std::string, std::string> header;
};

void PrintTo(const MalformedRequest& value, std::ostream* out)
{
    *out << value.name;
}

class RequestFraming : public HTTPClientTest, public ::testing::WithParamInterface<MalformedRequest> { };

TEST_P(RequestFraming, LineBreaksAndBadTokensAreRefusedBeforeAnythingIsSent)
{
    auto server = serve(std::nullopt);
    HTTPRequest request;
    request.url = server->url("/");
    request.method = GetParam().method;
    request.headers = { { "Accept", "application/json" }, GetParam().header };
    Recording recording;
    client->start(request, SpeechTLSPolicy::explicitlyAllowedCleartext(), recording.handler());
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(recording.events[0], HTTPEvent::completed(HTTPFailure::invalidResponse()));
    settle();
    EXPECT_EQ(server->connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestFraming,
    ::testing::Values(
        MalformedRequest { "valueWithLineBreak", "POST", { "Authorization", "Bearer a\r\nX-Injected: 1" } },
        MalformedRequest { "valueWithNewline", "POST", { "Authorization", "Bearer a\nX-Injected: 1" } },
        MalformedRequest { "valueWithNul", "POST", { "Authorization", std::string("Bearer a\0b", 10) } },
        MalformedRequest { "nameWithColon", "POST", { "X-A: b", "c" } },
        MalformedRequest { "nameWithSpace", "POST", { "X A", "c" } },
        MalformedRequest { "emptyName", "POST", { "", "c" } },
        MalformedRequest {
            "methodWithRequestLine", "GET / HTTP/1.1\r\nX: 1\r\n\r\nGET", { "X-Fine", "yes" } },
        MalformedRequest { "emptyMethod", "", { "X-Fine", "yes" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPClientTest, ClearTextOnlyWhenExplicitlyAllowed)
{
    auto server = serve(std::nullopt);
    Recording recording = send(server->url("/plain"), SpeechTLSPolicy::explicitlyAllowedCleartext());
    EXPECT_EQ(recording.failure(), std::nullopt);
    EXPECT_EQ(recording.body(), "hello");
}

TEST_F(HTTPClientTest, RedirectIsDeliveredNotFollowed)
{
    auto server = serve(certificates().pinned.serverConfiguration(),
        [](const QHttpServerRequest& request, QTcpSocket& socket) {
            if (request.url().path() == "/start")
                TestHttpsServer::reply(socket, 302, { { "Location", "/target" } }, "moved");
            else
                TestHttpsServer::reply(socket, 200, {}, "target");
        });
    Recording recording = send(server->url("/start"), pinnedTo(certificates().pinned));
    EXPECT_EQ(recording.failure(), std::nullopt);
    EXPECT_EQ(recording.head()->status(), 302);
    EXPECT_EQ((*recording.head())["location"], "/target");
    EXPECT_EQ(recording.body(), "moved");
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].path, "/start");
}

class ErrorStatus : public HTTPClientTest, public ::testing::WithParamInterface<int> { };

TEST_P(ErrorStatus, IsAFinishedTransferForTheCallerToJudge)
{
    auto server = serve(certificates().pinned.serverConfiguration(),
        answer(GetParam(), R"({"error":"nope"})", { { "Content-Type", "application/json" } }));
    Recording recording = send(server->url("/account"), pinnedTo(certificates().pinned));
    EXPECT_EQ(recording.failure(), std::nullopt);
    EXPECT_EQ(recording.head()->status(), GetParam());
    EXPECT_EQ((*recording.head())["Content-Type"], "application/json");
    EXPECT_EQ(recording.body(), R"({"error":"nope"})");
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ErrorStatus, ::testing::Values(201, 400, 401, 403, 404, 409, 418, 429, 500, 503, 599));

TEST_F(HTTPClientTest, CredentialChallengeFailsTheRequest)
{
    auto server = serve(certificates().pinned.serverConfiguration(),
        answer(401, "who are you", { { "WWW-Authenticate", "Basic realm=\"service\"" } }));
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
}

TEST_F(HTTPClientTest, ServerAskingForAClientCertificateGetsNoneAndTheRequestFails)
{
    QSslConfiguration configuration = certificates().pinned.serverConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    auto server = serve(configuration);
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(HTTPClientTest, SendsTheRequestUnchangedWithoutCookies)
{
    auto server = serve(certificates().pinned.serverConfiguration(),
        answer(
            200, "{}", { { "Content-Type", "application/json" }, { "Set-Cookie", "session=abc; Path=/" } }));
    HTTPRequest request;
    request.method = "POST";
    request.headers = { { "Content-Type", "application/json" }, { "Accept-Encoding", "identity" },
        { "Content-Length", "17" }, { "X-Quor-Regions", "replacement-v1" },
        { "Authorization", "Bearer abc" } };
    std::string body = R"({"action":"list"})";
    request.body.assign(body.begin(), body.end());
    send(server->url("/v3/account"), pinnedTo(certificates().pinned), request);
    send(server->url("/v3/account"), pinnedTo(certificates().pinned), request);

    ASSERT_EQ(server->requests().size(), 2u);
    for (const auto& received : server->requests()) {
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.path, "/v3/account");
        EXPECT_EQ(received.body, body);
        for (const auto& [name, value] : request.headers)
            EXPECT_EQ(received.header(name), value) << name;
        EXPECT_EQ(received.header("Cookie"), std::nullopt);
    }
}

TEST_F(HTTPClientTest, LargeBodyArrivesInOrderedChunks)
{
    QByteArray body(3 * 1024 * 1024, 'x');
    for (qsizetype index = 0; index < body.size(); index += 4096)
        body[index] = static_cast<char>('a' + (index / 4096) % 26);
    auto server = serve(certificates().pinned.serverConfiguration(), answer(200, body));
    Recording recording = send(server->url("/huge"), pinnedTo(certificates().pinned));
    EXPECT_EQ(recording.failure(), std::nullopt);
    EXPECT_EQ(recording.body(), body.toStdString());
    EXPECT_GT(recording.events.size(), 3u);
}

struct MalformedReply {
    const char* name;
    QByteArray bytes;
    bool headExpected;
};

void PrintTo(const MalformedReply& value, std::ostream* out)
{
    *out << value.name;
}

class BrokenReply : public HTTPClientTest, public ::testing::WithParamInterface<MalformedReply> { };

TEST_P(BrokenReply, EndsInOneNetworkFailure)
{
    QByteArray bytes = GetParam().bytes;
    auto server = serve(
        certificates().pinned.serverConfiguration(), [bytes](const QHttpServerRequest&, QTcpSocket& socket) {
            socket.write(bytes);
            socket.disconnectFromHost();
        });
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
    EXPECT_EQ(recording.head().has_value(), GetParam().headExpected);
}

INSTANTIATE_TEST_SUITE_P(Replies, BrokenReply,
    ::testing::Values(MalformedReply { "notHTTP", "garbage that is not a status line\r\n\r\n", false },
        MalformedReply { "nothing", "", false },
        MalformedReply { "shortBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true },
        MalformedReply { "cutChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", true }),
    [](const auto& info) { return std::string(info.param.name); });

// A server that sends a head and a first piece of the body, then nothing more.
TestHttpsServer::Handler stallAfterHead(std::vector<QPointer<QTcpSocket>>* sockets)
{
    return [sockets](const QHttpServerRequest&, QTcpSocket& socket) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst");
        sockets->push_back(&socket);
    };
}

TEST_F(HTTPClientTest, CancelAfterTheHeadStopsEveryLaterEvent)
{
    std::vector<QPointer<QTcpSocket>> sockets;
    auto server = serve(certificates().pinned.serverConfiguration(), stallAfterHead(&sockets));
    Recording recording;
    SpeechCancellation token;
    HTTPRequest request;
    request.url = server->url("/stall");
    token = client->start(request, pinnedTo(certificates().pinned), [&](const HTTPEvent& event) {
        recording.events.push_back(event);
        token.cancel();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sockets.empty(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recording.events.empty(); }));
    for (auto& socket : sockets)
        if (socket)
            socket->write(QByteArray(995, 'y'));
    settle();
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<HTTPEvent::Response>(recording.events[0].value));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return std::all_of(sockets.begin(), sockets.end(),
            [](const auto& socket) { return !socket || socket->state() != QAbstractSocket::ConnectedState; });
    })) << "the cancelled request's connection stays open";
}

TEST_F(HTTPClientTest, WatchdogOnTheSchedulerCancelsAStalledRequest)
{
    std::vector<QPointer<QTcpSocket>> sockets;
    auto server = serve(certificates().pinned.serverConfiguration(), stallAfterHead(&sockets));
    SystemSpeechScheduler scheduler;
    Recording recording;
    HTTPRequest request;
    request.url = server->url("/stall");
    auto token = client->start(request, pinnedTo(certificates().pinned), recording.handler());
    // Armed once the request is known to stall, so a slow handshake cannot outlast the watchdog.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recording.body() == "first"; }));
    bool fired = false;
    scheduler.schedule(0.2, [&] {
        fired = true;
        token.cancel();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired; }));
    settle();
    EXPECT_FALSE(recording.completed());
    EXPECT_EQ(recording.body(), "first");
}

TEST_F(HTTPClientTest, RequestTimeOutEndsInANetworkFailure)
{
    std::vector<QPointer<QTcpSocket>> sockets;
    auto server = serve(certificates().pinned.serverConfiguration(), stallAfterHead(&sockets));
    HTTPRequest request;
    request.timeout = std::chrono::milliseconds(200);
    Recording recording = send(server->url("/stall"), pinnedTo(certificates().pinned), request);
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
}

TEST_F(HTTPClientTest, CancellingOneRequestLeavesItsNeighbourAlone)
{
    std::vector<QPointer<QTcpSocket>> sockets;
    auto server = serve(certificates().pinned.serverConfiguration(),
        [&](const QHttpServerRequest& request, QTcpSocket& socket) {
            if (request.url().path() == "/slow")
                stallAfterHead (&sockets)(request, socket);
            else
                TestHttpsServer::reply(socket, 200, {}, "fast");
        });
    Recording slow;
    Recording fast;
    HTTPRequest request;
    request.url = server->url("/slow");
    auto slowToken = client->start(request, pinnedTo(certificates().pinned), slow.handler());
    request.url = server->url("/fast");
    client->start(request, pinnedTo(certificates().pinned), fast.handler());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !slow.events.empty(); }));
    slowToken.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fast.completed(); }));
    fast.expectWellFormed();
    EXPECT_EQ(fast.body(), "fast");
    EXPECT_FALSE(slow.completed());
}

TEST_F(HTTPClientTest, OnePoolPerSchemeHostPortAndPolicy)
{
    auto server = serve(certificates().pinned.serverConfiguration());
    auto pins = pinnedTo(certificates().pinned);
    auto otherPins = SpeechTLSPolicy::pinnedSPKI({ certificates().pinned.pin(), Bytes(32, 3) });
    send(server->url("/", "localhost"), pins);
    send(server->url("/", "LocalHost"), pins);
    EXPECT_EQ(server->connections(), 1) << "hosts differing in case share one pool";
    send(server->url("/", "localhost"), otherPins);
    EXPECT_EQ(server->connections(), 2) << "another policy gets its own pool";
}

TEST_F(HTTPClientTest, ReleasingTheClientEndsRequestsInFlight)
{
    std::vector<QPointer<QTcpSocket>> sockets;
    auto server = serve(certificates().pinned.serverConfiguration(), stallAfterHead(&sockets));
    Recording kept;
    Recording cancelled;
    HTTPRequest request;
    request.url = server->url("/stall");
    client->start(request, pinnedTo(certificates().pinned), kept.handler());
    auto token = client->start(request, pinnedTo(certificates().pinned), cancelled.handler());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !kept.events.empty() && !cancelled.events.empty(); }));
    client.reset();
    token.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return kept.completed(); }));
    kept.expectWellFormed();
    EXPECT_EQ(kept.failure(), HTTPFailure::network(QNetworkReply::OperationCanceledError));
    settle();
    EXPECT_FALSE(cancelled.completed());
}

TEST_F(HTTPClientTest, ReleasingTheClientFromItsOwnEventIsSafe)
{
    auto server = serve(certificates().pinned.serverConfiguration());
    Recording recording;
    HTTPRequest request;
    request.url = server->url("/");
    client->start(request, pinnedTo(certificates().pinned), [&](const HTTPEvent& event) {
        recording.events.push_back(event);
        client.reset();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return recording.completed(); }));
    settle();
    recording.expectWellFormed();
    EXPECT_EQ(recording.failure(), HTTPFailure::network(QNetworkReply::OperationCanceledError));
    ASSERT_TRUE(recording.head().has_value());
}

TEST_F(HTTPClientTest, BearerTokenNeverReachesTheLog)
{
    static std::vector<std::string>* messages = nullptr;
    std::vector<std::string> captured;
    messages = &captured;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        messages->push_back(message.toStdString());
    });
    const std::string secret = "s3cr3t-bearer-value";
    HTTPRequest request;
    request.headers = { { "Authorization", "Bearer " + secret } };
    auto trusted = serve(certificates().pinned.serverConfiguration(), answer(401, "no"));
    auto untrusted = serve(certificates().valid.serverConfiguration());
    send(trusted->url("/"), pinnedTo(certificates().pinned), request);
    send(untrusted->url("/"), pinnedTo(certificates().pinned), request);
    send(untrusted->url("/"), SpeechTLSPolicy::explicitlyAllowedCleartext(), request);
    qInstallMessageHandler(previous);
    messages = nullptr;
    for (const auto& message : captured)
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
}

} // namespace
