/*
 * Runs the HTTP client against real servers on the loopback interface and checks the events each
 * request produces. A typical test starts a server with a handler that writes raw bytes, sends a
 * request whose events go into a Recording, and turns the event loop until the completion arrives.
 * It then compares those events with what the server recorded. The servers share the test's
 * thread, so they answer only while the loop turns. Certificates are made once per process, and
 * the larger tables run as parameterised tests.
 */
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylNetwork/tests/TestHttpsServer.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <curl/curl.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
// Makes heldMemory ask the sanitizer's allocator. The check for __has_feature sits in an #if of
// its own, because a preprocessor without it could not parse the call in a combined condition.
#define HTTP_CLIENT_TESTS_UNDER_ASAN 1
#endif
#endif

#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

using namespace prylnetwork;
using networktest::TestCertificate;
using networktest::TestCertificateOptions;
using networktest::TestHttpsServer;

namespace prylnetwork {

// A failed expectation names the failure instead of dumping its bytes.
void PrintTo(const HTTPFailure& value, std::ostream* out)
{
    // The code is printed for network failures alone, as it is what tells them apart.
    if (value.kind() == HTTPFailure::Case::network)
        *out << "network(" << value.code() << ")";
    else
        *out << "invalidResponse";
}

} // namespace prylnetwork

namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::hours;

// Members are initialised in the order of declaration, so the authority must stay ahead of the
// certificates it signs. The issuer pointer is used during generate, which copies the issuer's
// bytes, so this struct can be copied or moved afterwards without leaving a dangling pointer.
struct Certificates {
    TestCertificate authority
        = TestCertificate::generate({ .commonName = "Test Authority", .certificateAuthority = true });
    TestCertificate pinned = TestCertificate::generate();
    // Valid from 48 to 24 hours ago and signed by itself, so neither its dates nor its issuer
    // speak for it.
    TestCertificate expired = TestCertificate::generate({ .notBefore = -hours(48), .notAfter = -hours(24) });
    TestCertificate valid = TestCertificate::generate({ .issuer = &authority });
    // Differs from the certificate above in its dates alone, so a refusal under system trust can
    // be put down to expiry.
    TestCertificate validButExpired = TestCertificate::generate(
        { .notBefore = -hours(48), .notAfter = -hours(24), .issuer = &authority });
};

// The test authority stands in for the system's trust store, which no test can reach.
const Certificates& certificates()
{
    // A local static runs this once, on first use. It changes Qt's default TLS configuration for
    // the whole process, so the authority stays installed for every later test; SetUp calls it
    // before a test sends anything.
    static const Certificates made = [] {
        Certificates result;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(result.authority.certificate());
        QSslConfiguration::setDefaultConfiguration(configuration);
        return result;
    }();
    return made;
}

// The pin is a digest of the public key, so the policy admits a key, whatever the rest of its
// certificate says.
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

    // The returned handler points at this object, so the Recording must stay where it is until the
    // request has ended or been cancelled.
    HTTPEventHandler handler()
    {
        return [this](const HTTPEvent& event) { events.push_back(event); };
    }
    // Looks at the last event alone; expectWellFormed checks that there was just one completion.
    bool completed() const
    {
        return !events.empty() && std::holds_alternative<HTTPEvent::Completed>(events.back().value);
    }
    // Call this after completed() has returned true: it reads the last event without checking that
    // there is one, and std::get throws when that event is no completion. An empty result means
    // success.
    std::optional<HTTPFailure> failure() const
    {
        return std::get<HTTPEvent::Completed>(events.back().value).failure;
    }
    // Returns the first head, or nothing when the request ended before one arrived.
    std::optional<HTTPHead> head() const
    {
        for (const auto& event : events)
            if (auto* response = std::get_if<HTTPEvent::Response>(&event.value))
                return response->head;
        return std::nullopt;
    }
    // Joins the chunks in the order of their arrival, so a lost or swapped chunk changes the
    // result.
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
        // The count alone would accept events after the completion, so the last event is checked
        // too.
        EXPECT_TRUE(completed());
    }
};

// The condition never holds, so the event loop turns for the whole time. Tests use this to give an
// unwanted event, request or connection the chance to show up before they assert that there was
// none.
void settle(std::chrono::milliseconds time = std::chrono::milliseconds(150))
{
    testsupport::waitUntil([] { return false; }, time);
}

TestHttpsServer::Handler answer(int status, QByteArray body,
    std::vector<std::pair<std::string, std::string>> headers = { { "Content-Type", "text/plain" } })
{
    // Captures by copy, because the server calls this handler long after the arguments of answer
    // are gone.
    return [=](const QHttpServerRequest&, QTcpSocket& socket) {
        TestHttpsServer::reply(socket, status, headers, body);
    };
}

class HTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override { certificates(); }
    void TearDown() override
    {
        // The client goes first. Objects released with deleteLater would otherwise wait for a
        // later turn of the event loop, so their deletion is forced here and nothing is carried
        // over into the next test.
        client.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<TestHttpsServer> serve(
        std::optional<QSslConfiguration> tls, TestHttpsServer::Handler handler = answer(200, "hello"))
    {
        // The caller owns the server. As a local of the test body it is destroyed before TearDown
        // releases the client.
        return std::make_unique<TestHttpsServer>(std::move(tls), std::move(handler));
    }

    // Runs one request to its end. The handler points at the local Recording, so this waits for
    // the completion before returning. It then turns the loop for another 20 ms, so that a second
    // completion or late data fails expectWellFormed.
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

    // Held by pointer so that a test can release the client in the middle of a request.
    std::unique_ptr<URLSessionHTTPClient> client = std::make_unique<URLSessionHTTPClient>();
};

// One row of the trust table: the certificate the server presents, the policy the request carries,
// and whether the two go together.
struct TrustCase {
    const char* name;
    // A function and not a value: GoogleTest builds the table while registering tests, and the
    // certificates are to be made when a case runs.
    std::function<const TestCertificate&()> served;
    std::function<SpeechTLSPolicy()> policy;
    bool admitted;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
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
    // Gives a refused server something to catch: if the client sent the request before judging the
    // key, this token would go with it.
    request.headers = { { "Authorization", "Bearer secret-token" } };
    Recording recording = send(server->url("/ping"), param.policy(), request);
    if (param.admitted) {
        EXPECT_EQ(recording.failure(), std::nullopt);
        EXPECT_EQ(recording.head()->status(), 200);
        EXPECT_EQ(recording.body(), "hello");
        EXPECT_EQ(server->requests().size(), 1u);
    } else {
        // Stops the test here when there is no failure, since the next line reads its content.
        ASSERT_TRUE(recording.failure().has_value());
        EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
        EXPECT_EQ(recording.head(), std::nullopt);
        // The handshake may have begun, but no request may have reached the server.
        EXPECT_TRUE(server->requests().empty());
    }
}

// A pin replaces the usual checks in both directions: an expired, self-signed certificate passes
// when its key is pinned, and one signed by the installed authority fails when its key is not.
// Under system trust the issuer and the dates decide instead.
INSTANTIATE_TEST_SUITE_P(Certificates, ServerTrust,
    ::testing::Values(
        TrustCase { "pinnedSelfSigned", []() -> const TestCertificate& { return certificates().pinned; },
            [] { return pinnedTo(certificates().pinned); }, true },
        TrustCase { "pinnedExpired", []() -> const TestCertificate& { return certificates().expired; },
            [] { return pinnedTo(certificates().expired); }, true },
        TrustCase { "pinnedAmongOthers", []() -> const TestCertificate& { return certificates().pinned; },
            [] {
                // The first pin has the 32 bytes of a SHA-256 digest but belongs to none of the
                // test keys, so the search must go on to the second.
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
    // The certificate the server changes to between the two requests.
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
    // "Connection: close" makes the second request open a connection of its own. On a kept one
    // there would be no new handshake, and the changed certificate would go unseen.
    auto server = serve(
        certificates().pinned.serverConfiguration(), answer(200, "hello", { { "Connection", "close" } }));
    // Two keys are pinned, so the server may change from one to the other and still be admitted.
    auto pins = SpeechTLSPolicy::pinnedSPKI({ certificates().pinned.pin(), certificates().expired.pin() });
    HTTPRequest request;
    request.headers = { { "Authorization", "Bearer secret-token" } };
    EXPECT_EQ(send(server->url("/first"), pins, request).failure(), std::nullopt);
    // Affects connections accepted from now on; the first request has already ended.
    server->setServerConfiguration(GetParam().next().serverConfiguration());
    Recording second = send(server->url("/second"), pins, request);
    if (GetParam().admitted) {
        EXPECT_EQ(second.failure(), std::nullopt);
        EXPECT_EQ(server->requests().size(), 2u);
    } else {
        ASSERT_TRUE(second.failure().has_value());
        EXPECT_EQ(second.failure()->kind(), HTTPFailure::Case::network);
        // Just the first request is on record, so the second was stopped before its token went
        // out.
        ASSERT_EQ(server->requests().size(), 1u);
        EXPECT_EQ(server->requests()[0].path, "/first");
    }
}

// The first two rows present a key from the pinned pair, the last two a key outside it. Being
// signed by the authority does not help "validButUnpinned", although the same pool was admitted a
// moment earlier.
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
    // Takes the running server, because its port is known only once it listens.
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
    // The refusal is delivered inside start itself, so the handler has run before the token is
    // returned.
    auto token = client->start(request, GetParam().policy(), recording.handler());
    // Checked before the event loop turns, which shows that the refusal did not wait for it.
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(recording.events[0], HTTPEvent::completed(HTTPFailure::invalidResponse()));
    // Cancelling a request that has already completed must neither add an event nor fail.
    token.cancel();
    settle();
    EXPECT_EQ(recording.events.size(), 1u);
    // Counts connections that carried a request, so none of these URLs led to one.
    EXPECT_EQ(server->connections(), 0);
}

// Takes the URL by value, so the change stays in the copy.
QUrl withScheme(QUrl url, const char* scheme)
{
    url.setScheme(scheme);
    return url;
}

// Scheme and policy must agree both ways: http is refused under system trust and under pins, and
// https is refused under the clear-text policy. A pin of 31 bytes is one short of a SHA-256
// digest, so it could match nothing and is refused at the start instead of in the handshake.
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
                // Port 0 asks for any free port when listening and cannot be connected to.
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
    // Clear text, so a failed handshake cannot be mistaken for a refusal of the request.
    auto server = serve(std::nullopt);
    HTTPRequest request;
    request.url = server->url("/");
    request.method = GetParam().method;
    // A well-formed field comes before the one under test, so the check must look beyond the
    // first.
    request.headers = { { "Accept", "application/json" }, GetParam().header };
    Recording recording;
    client->start(request, SpeechTLSPolicy::explicitlyAllowedCleartext(), recording.handler());
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(recording.events[0], HTTPEvent::completed(HTTPFailure::invalidResponse()));
    settle();
    EXPECT_EQ(server->connections(), 0);
}

// A line break inside a value would end the field and start another one of the sender's choosing,
// and one inside the method could even put a whole request ahead of the real one. The value with a
// NUL is given its length, 8 + 1 + 1 = 10 characters, because a plain literal would end at the NUL
// and lose the part that makes it malformed.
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

// The counterpart of the "httpsInClearText" refusal: with this policy an http URL goes through.
TEST_F(HTTPClientTest, ClearTextOnlyWhenExplicitlyAllowed)
{
    auto server = serve(std::nullopt);
    Recording recording = send(server->url("/plain"), SpeechTLSPolicy::explicitlyAllowedCleartext());
    EXPECT_EQ(recording.failure(), std::nullopt);
    EXPECT_EQ(recording.body(), "hello");
}

TEST_F(HTTPClientTest, RedirectIsDeliveredNotFollowed)
{
    // The target would answer 200 with another body, so a client that followed the redirect would
    // show a different status, a different body and a second request.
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
    // Asked for in lower case although the server sent "Location", so the lookup must ignore case.
    EXPECT_EQ((*recording.head())["location"], "/target");
    EXPECT_EQ(recording.body(), "moved");
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].path, "/start");
}

class ErrorStatus : public HTTPClientTest, public ::testing::WithParamInterface<int> { };

// A transfer that ran to its end has no failure, whatever its status. Callers must therefore look
// at the status as well as the failure, and they get the body of an error reply to explain it.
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

// The caller judges a rejected credential: the client answers no challenge and sends nothing more.
TEST_F(HTTPClientTest, CredentialChallengeReachesTheCallerAsItsStatus)
{
    auto server = serve(certificates().pinned.serverConfiguration(),
        answer(401, "who are you", { { "WWW-Authenticate", "Basic realm=\"service\"" } }));
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    EXPECT_EQ(recording.failure(), std::nullopt);
    EXPECT_EQ(recording.head()->status(), 401);
    EXPECT_EQ((*recording.head())["WWW-Authenticate"], "Basic realm=\"service\"");
    EXPECT_EQ(recording.body(), "who are you");
    // A client that answered the challenge would have sent a second request.
    EXPECT_EQ(server->requests().size(), 1u);
}

// Whether the server demands a certificate or only asks for one, it never sees the request (nor the
// bearer token in it): the handshake is refused before any request byte is sent.
class ClientCertificateRequest : public HTTPClientTest,
                                 public ::testing::WithParamInterface<QSslSocket::PeerVerifyMode> { };

TEST_P(ClientCertificateRequest, ServerGetsNoCertificateAndNoRequest)
{
    QSslConfiguration configuration = certificates().pinned.serverConfiguration();
    // Replaces the VerifyNone that serverConfiguration sets. VerifyPeer demands a certificate,
    // while QueryPeer asks for one and would go on without it.
    configuration.setPeerVerifyMode(GetParam());
    auto server = serve(configuration);
    HTTPRequest request;
    request.headers = { { "Authorization", "Bearer secret-token" } };
    // The server's key is pinned, so the request for a client certificate is what ends the
    // handshake.
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned), request);
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
    EXPECT_EQ(recording.head(), std::nullopt);
    // Gives a request that was already on its way time to arrive before the record is checked.
    settle();
    EXPECT_TRUE(server->requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ClientCertificateRequest,
    ::testing::Values(QSslSocket::VerifyPeer, QSslSocket::QueryPeer),
    [](const auto& info) { return info.param == QSslSocket::VerifyPeer ? "demanded" : "askedFor"; });

TEST_F(HTTPClientTest, SendsTheRequestUnchangedWithoutCookies)
{
    // Each reply sets a cookie. The request is sent twice, because a client that kept cookies
    // would return this one with the second.
    auto server = serve(certificates().pinned.serverConfiguration(),
        answer(
            200, "{}", { { "Content-Type", "application/json" }, { "Set-Cookie", "session=abc; Path=/" } }));
    HTTPRequest request;
    request.method = "POST";
    request.headers = { { "Content-Type", "application/json" }, { "Accept-Encoding", "identity" },
        { "Content-Length", "17" }, { "X-Quor-Regions", "replacement-v1" },
        { "Authorization", "Bearer abc" } };
    // 17 bytes, as the Content-Length above says: two braces, 8 for the quoted name, a colon and 6
    // for the quoted value.
    std::string body = R"({"action":"list"})";
    request.body.assign(body.begin(), body.end());
    send(server->url("/v3/account"), pinnedTo(certificates().pinned), request);
    send(server->url("/v3/account"), pinnedTo(certificates().pinned), request);

    ASSERT_EQ(server->requests().size(), 2u);
    for (const auto& received : server->requests()) {
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.path, "/v3/account");
        EXPECT_EQ(received.body, body);
        // The caller's own fields must arrive with their values untouched, those that describe the
        // framing included.
        for (const auto& [name, value] : request.headers)
            EXPECT_EQ(received.header(name), value) << name;
        EXPECT_EQ(received.header("Cookie"), std::nullopt);
    }
}

TEST_F(HTTPClientTest, LargeBodyArrivesInOrderedChunks)
{
    QByteArray body(3 * 1024 * 1024, 'x');
    // Marks the start of each 4096-byte block with the next letter, 768 marks in 3 MB. A body of
    // equal bytes would compare equal even with its chunks swapped. The letters repeat after 26
    // blocks, or 104 KB.
    for (qsizetype index = 0; index < body.size(); index += 4096)
        body[index] = static_cast<char>('a' + (index / 4096) % 26);
    auto server = serve(certificates().pinned.serverConfiguration(), answer(200, body));
    Recording recording = send(server->url("/huge"), pinnedTo(certificates().pinned));
    EXPECT_EQ(recording.failure(), std::nullopt);
    EXPECT_EQ(recording.body(), body.toStdString());
    // More than three events means a head, a completion and at least two chunks between them, so
    // the body was not gathered up first.
    EXPECT_GT(recording.events.size(), 3u);
}

// Raw reply bytes written at once, then the connection is closed.
TestHttpsServer::Handler rawReply(QByteArray bytes)
{
    return [bytes](const QHttpServerRequest&, QTcpSocket& socket) {
        socket.write(bytes);
        // Qt closes the socket after the pending bytes are written, so the reply is not cut short
        // by this call.
        socket.disconnectFromHost();
    };
}

struct MalformedReply {
    const char* name;
    QByteArray bytes;
    // Whether a whole head arrives before the reply breaks off, in which case the caller gets it
    // ahead of the failure.
    bool headExpected;
};

void PrintTo(const MalformedReply& value, std::ostream* out)
{
    *out << value.name;
}

class BrokenReply : public HTTPClientTest, public ::testing::WithParamInterface<MalformedReply> { };

// A connection that ends too early is a network failure; bytes that are not HTTP are the other
// kind, checked by NotHTTPReply.
TEST_P(BrokenReply, EndsInOneNetworkFailure)
{
    auto server = serve(certificates().pinned.serverConfiguration(), rawReply(GetParam().bytes));
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
    EXPECT_EQ(recording.head().has_value(), GetParam().headExpected);
}

// "shortBody" announces 10 bytes and sends 3, and "cutChunk" opens a chunk of 9 and sends 3. Both
// heads are complete and are delivered, so a caller must not take a head as a sign of success.
INSTANTIATE_TEST_SUITE_P(Replies, BrokenReply,
    ::testing::Values(MalformedReply { "nothing", "", false },
        MalformedReply { "shortBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true },
        MalformedReply { "cutChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", true }),
    [](const auto& info) { return std::string(info.param.name); });

class NotHTTPReply : public HTTPClientTest, public ::testing::WithParamInterface<MalformedReply> { };

// Something did answer here, so the failure must say that the reply made no sense and not that the
// network failed.
TEST_P(NotHTTPReply, EndsInOneInvalidResponse)
{
    auto server = serve(certificates().pinned.serverConfiguration(), rawReply(GetParam().bytes));
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    EXPECT_EQ(recording.failure(), HTTPFailure::invalidResponse());
    EXPECT_EQ(recording.head().has_value(), GetParam().headExpected);
}

// No row yields a head, even where the status line reads well and a later field is wrong, as in
// "lengthNotANumber". The binary reply contains a NUL, so its length is passed explicitly: 7 bytes
// and two line breaks of 2 make 11.
INSTANTIATE_TEST_SUITE_P(Replies, NotHTTPReply,
    ::testing::Values(MalformedReply { "garbage", "garbage that is not a status line\r\n\r\n", false },
        MalformedReply { "anotherProtocol", "SSH-2.0-OpenSSH_9.2p1\r\n", false },
        MalformedReply { "binary", QByteArray("\x16\x03\x01\x00\x02\x02\x28\r\n\r\n", 11), false },
        MalformedReply { "unknownVersion", "HTTP/4.0 200 OK\r\nContent-Length: 2\r\n\r\n{}", false },
        MalformedReply { "statusNotANumber", "HTTP/1.1 2xx OK\r\nContent-Length: 2\r\n\r\n{}", false },
        MalformedReply { "lengthNotANumber", "HTTP/1.1 200 OK\r\nContent-Length: two\r\n\r\n{}", false }),
    [](const auto& info) { return std::string(info.param.name); });

// A server that sends a head and a first piece of the body, then nothing more.
TestHttpsServer::Handler stallAfterHead(std::vector<QPointer<QTcpSocket>>* sockets)
{
    // The sockets are noted as QPointers, which become null when the server deletes them. The
    // vector must outlive the handler that fills it, so tests declare it before the server.
    return [sockets](const QHttpServerRequest&, QTcpSocket& socket) {
        // Announces 1000 bytes and sends 5, which leaves the request waiting for 995 more.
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
    // The handler uses the token by reference, and start assigns it only on return. This works
    // because the head arrives on a later turn of the loop, when the token is already set.
    token = client->start(request, pinnedTo(certificates().pinned), [&](const HTTPEvent& event) {
        recording.events.push_back(event);
        token.cancel();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sockets.empty(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recording.events.empty(); }));
    // The 995 bytes that complete the announced 1000. Without the cancel they would bring data and
    // a successful completion, so the single event below proves that the cancel held.
    for (auto& socket : sockets)
        if (socket)
            socket->write(QByteArray(995, 'y'));
    settle();
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<HTTPEvent::Response>(recording.events[0].value));
    // Silence is not enough: the transfer itself must be given up. A socket the server has already
    // deleted counts as closed.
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
    // The returned token is dropped, which leaves the timer armed.
    scheduler.schedule(0.2, [&] {
        fired = true;
        token.cancel();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired; }));
    settle();
    // A cancelled request gets no completion at all, so whoever cancels must not wait for one.
    EXPECT_FALSE(recording.completed());
    // What was delivered before the cancel stays as it was.
    EXPECT_EQ(recording.body(), "first");
}

TEST_F(HTTPClientTest, RequestTimeOutEndsInANetworkFailure)
{
    std::vector<QPointer<QTcpSocket>> sockets;
    auto server = serve(certificates().pinned.serverConfiguration(), stallAfterHead(&sockets));
    HTTPRequest request;
    // The server stops after its first piece, so 200 ms without progress end the request.
    request.timeout = std::chrono::milliseconds(200);
    // Unlike a cancel, a time-out is reported: send returns only once a completion has come.
    Recording recording = send(server->url("/stall"), pinnedTo(certificates().pinned), request);
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
}

// The time-out of the transfers below, which keep moving a piece every 100 ms for twice as long.
constexpr std::chrono::milliseconds idleTimeOut(1500);
// 30 pieces at 100 ms take 3000 ms, twice the 1500 ms time-out, while the gap between two pieces
// is a fifteenth of it.
constexpr std::chrono::milliseconds pieceInterval(100);
constexpr int movingPieces = 30;

// Writes `head`, then one `piece` every pieceInterval, `count` times; the connection then stays open.
void dribble(QTcpSocket& socket, const QByteArray& head, const QByteArray& piece, int count)
{
    socket.write(head);
    // A child of the socket, so it stops and is deleted with it when the peer goes away.
    auto* timer = new QTimer(&socket);
    // The lambda owns its countdown and a copy of the piece, since dribble returns long before the
    // last tick. It is mutable because the countdown changes.
    QObject::connect(timer, &QTimer::timeout, &socket, [&socket, timer, piece, left = count]() mutable {
        socket.write(piece);
        if (--left == 0)
            timer->stop();
    });
    timer->start(pieceInterval);
}

struct TrickleCase {
    const char* name;
    int sent; // pieces
    int declared; // pieces the head announces
    // Empty when the transfer is expected to succeed.
    std::optional<HTTPFailure> failure;
};

void PrintTo(const TrickleCase& value, std::ostream* out)
{
    *out << value.name;
}

class TricklingBody : public HTTPClientTest, public ::testing::WithParamInterface<TrickleCase> { };

// A limit on the whole transfer would fail the first row and a client without any limit would hang
// on the second, so together they pin the time-out to idle time.
TEST_P(TricklingBody, TimesOutOnlyWhenNoBytesMove)
{
    const QByteArray piece(100, 't');
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: "
        + QByteArray::number(GetParam().declared * piece.size()) + "\r\n\r\n";
    // The handler uses the head and the piece by reference; both are declared before the server
    // and so outlive it.
    auto server = serve(
        certificates().pinned.serverConfiguration(), [&](const QHttpServerRequest&, QTcpSocket& socket) {
            dribble(socket, head, piece, GetParam().sent);
        });
    HTTPRequest request;
    request.timeout = idleTimeOut;
    Recording recording = send(server->url("/trickle"), pinnedTo(certificates().pinned), request);
    EXPECT_EQ(recording.failure(), GetParam().failure);
    // Holds for the stalled transfer too: its 5 pieces of 100 bytes are delivered before the
    // failure.
    EXPECT_EQ(recording.body().size(), GetParam().sent * piece.size());
}

// The first row sends all 3000 announced bytes over about 3 s. The second sends 500 of the 3000 in
// half a second, then falls silent and must end with curl's time-out code.
INSTANTIATE_TEST_SUITE_P(Transfers, TricklingBody,
    ::testing::Values(TrickleCase { "keepsMoving", movingPieces, movingPieces, std::nullopt },
        TrickleCase { "stallsAfterMoving", 5, movingPieces, HTTPFailure::network(CURLE_OPERATION_TIMEDOUT) }),
    [](const auto& info) { return std::string(info.param.name); });

// Takes in what the peer sends a piece at a time, one every pieceInterval (a TestHttpsServer reads as
// fast as bytes come), and answers once `bodySize` bytes have followed the request head. The kernel
// holds little more than that piece for the socket, so the peer can send only at this pace.
void readSlowly(QTcpSocket& socket, qint64 piece, qint64 bodySize)
{
    // With a limited read buffer Qt stops taking bytes from the kernel once it is full. TCP then
    // holds the sender back, which is what sets the pace of the upload.
    socket.setReadBufferSize(piece);
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    auto* timer = new QTimer(&socket);
    // The state lives in the lambda: bytes are added to the head until its blank line is found,
    // and from then on they are only counted.
    QObject::connect(timer, &QTimer::timeout, &socket,
        [&socket, timer, piece, bodySize, head = QByteArray(), body = std::optional<qint64>()]() mutable {
            const QByteArray bytes = socket.read(piece);
            if (body) {
                *body += bytes.size();
            } else {
                head += bytes;
                // The blank line takes 4 bytes, and what follows it in the same read is already
                // body. With the line at offset 120 of 1000 bytes, 1000 - 124 = 876 are counted.
                if (const qsizetype end = head.indexOf("\r\n\r\n"); end >= 0)
                    body = head.size() - (end + 4);
            }
            if (body && *body >= bodySize) {
                // Stopped before the reply, or the next tick would answer a second time.
                timer->stop();
                TestHttpsServer::reply(socket, 200, {}, QByteArray::number(*body));
            }
        });
    timer->start(pieceInterval);
}

TEST_F(HTTPClientTest, AnUploadThatKeepsMovingOutlastsTheTimeOut)
{
    // The sender's socket buffer takes a few megabytes on loopback, which the client counts as moved
    // at once; with pieces this large, what it holds at the end drains in two or three pieces' time.
    constexpr qint64 piece = 2 * 1024 * 1024;
    // A bare TCP server, because this test needs control over how fast the bytes are read.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection,
        [&] { readSlowly(*server.nextPendingConnection(), piece, movingPieces * piece); });
    HTTPRequest request;
    request.method = "PUT";
    // 30 pieces of 2 MB make 60 MB. At one piece every 100 ms the server needs about 3 s for them,
    // twice the time-out.
    request.body.assign(movingPieces * piece, 'u');
    request.timeout = idleTimeOut;
    Recording recording = send(QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(server.serverPort())),
        SpeechTLSPolicy::explicitlyAllowedCleartext(), std::move(request));
    EXPECT_EQ(recording.failure(), std::nullopt);
    // The server answers with the number of bytes it counted, so the body shows that the whole
    // upload arrived.
    EXPECT_EQ(recording.body(), std::to_string(movingPieces * piece));
}

TEST_F(HTTPClientTest, CancellingOneRequestLeavesItsNeighbourAlone)
{
    std::vector<QPointer<QTcpSocket>> sockets;
    // One server plays both parts, chosen by path, so the two requests share host, port and
    // policy.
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
    // Waits until the slow request has delivered something, so the cancel hits a transfer in
    // progress.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !slow.events.empty(); }));
    slowToken.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fast.completed(); }));
    fast.expectWellFormed();
    EXPECT_EQ(fast.body(), "fast");
    // The neighbour ended, yet the cancelled request reported nothing further.
    EXPECT_FALSE(slow.completed());
}

TEST_F(HTTPClientTest, OnePoolPerSchemeHostPortAndPolicy)
{
    auto server = serve(certificates().pinned.serverConfiguration());
    auto pins = pinnedTo(certificates().pinned);
    // This policy admits the server as well, because one of its pins matches. Only the difference
    // between the policies can then explain a second connection.
    auto otherPins = SpeechTLSPolicy::pinnedSPKI({ certificates().pinned.pin(), Bytes(32, 3) });
    // Each send runs to its end before the next begins, so a connection is idle and can be used
    // again.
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
    // The token is dropped at once, which must not cancel the request: it has to run on until the
    // client is released.
    client->start(request, pinnedTo(certificates().pinned), kept.handler());
    auto token = client->start(request, pinnedTo(certificates().pinned), cancelled.handler());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !kept.events.empty() && !cancelled.events.empty(); }));
    client.reset();
    // Comes after the release but before the loop turns again. The token must still work without
    // its client, and must silence the completion that the release would bring.
    token.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return kept.completed(); }));
    kept.expectWellFormed();
    // The release ends the remaining request with curl's code for an aborted transfer, so a caller
    // that did not cancel still learns that it is over.
    EXPECT_EQ(kept.failure(), HTTPFailure::network(CURLE_ABORTED_BY_CALLBACK));
    settle();
    EXPECT_FALSE(cancelled.completed());
}

struct ReleaseCase {
    const char* name;
    QByteArray reply; // written at once; the server keeps the connection open
    std::string body;
    std::optional<HTTPFailure> failure;
};

void PrintTo(const ReleaseCase& value, std::ostream* out)
{
    *out << value.name;
}

class ReleaseFromOwnEvent : public HTTPClientTest, public ::testing::WithParamInterface<ReleaseCase> { };

// The client is released while its first event is delivered. A reply that arrived whole was read in
// one go, so its body and success are already queued then and reach the caller as they are; a request
// still waiting for its body gets what had come, then ends.
TEST_P(ReleaseFromOwnEvent, EndsOnlyARequestStillInFlight)
{
    auto server = serve(certificates().pinned.serverConfiguration(),
        [](const QHttpServerRequest&, QTcpSocket& socket) { socket.write(GetParam().reply); });
    Recording recording;
    HTTPRequest request;
    request.url = server->url("/");
    client->start(request, pinnedTo(certificates().pinned), [&](const HTTPEvent& event) {
        recording.events.push_back(event);
        // Destroys the client from inside its own callback, so delivery of later events cannot
        // depend on the client object. The handler runs again for those events, and resetting an
        // empty pointer does nothing.
        client.reset();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return recording.completed(); }));
    settle();
    recording.expectWellFormed();
    EXPECT_EQ(recording.failure(), GetParam().failure);
    ASSERT_TRUE(recording.head().has_value());
    EXPECT_EQ(recording.body(), GetParam().body);
}

// The first reply holds all 5 announced bytes and ends in success. The second holds 5 of 1000, so
// its body is "first" and the release supplies the failure.
INSTANTIATE_TEST_SUITE_P(Replies, ReleaseFromOwnEvent,
    ::testing::Values(ReleaseCase { "replyComplete", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
                          "hello", std::nullopt },
        ReleaseCase { "bodyAwaited", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst", "first",
            HTTPFailure::network(CURLE_ABORTED_BY_CALLBACK) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPClientTest, BearerTokenNeverReachesTheLog)
{
    // Qt takes a plain function as its message handler, so the lambda cannot capture anything and
    // reaches the local vector through this static pointer.
    static std::vector<std::string>* messages = nullptr;
    std::vector<std::string> captured;
    messages = &captured;
    // Installed after the pointer is set, because a message may come at any time from here on.
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        messages->push_back(message.toStdString());
    });
    const std::string secret = "s3cr3t-bearer-value";
    HTTPRequest request;
    request.headers = { { "Authorization", "Bearer " + secret } };
    auto trusted = serve(certificates().pinned.serverConfiguration(), answer(401, "no"));
    auto untrusted = serve(certificates().valid.serverConfiguration());
    // The three requests take different ways to an end: an answer of 401, a server whose key is
    // not pinned, and a refusal before anything is sent, since the URL is https and the policy
    // clear text.
    send(trusted->url("/"), pinnedTo(certificates().pinned), request);
    send(untrusted->url("/"), pinnedTo(certificates().pinned), request);
    send(untrusted->url("/"), SpeechTLSPolicy::explicitlyAllowedCleartext(), request);
    // The old handler returns before the pointer is cleared, so no message can meet a null
    // pointer.
    qInstallMessageHandler(previous);
    messages = nullptr;
    for (const auto& message : captured)
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
}

// A server that drops the connection once it has a POST: the POST went out once, on a connection of
// its own, and the caller learns of the failure; the client never sends it again.
TEST_F(HTTPClientTest, APostIsNeverSentTwice)
{
    auto server = serve(certificates().pinned.serverConfiguration(),
        [](const QHttpServerRequest& request, QTcpSocket& socket) {
            // Aborting without an answer leaves the client unable to tell whether the POST took
            // effect, which is why repeating it could do the work twice.
            if (request.method() == QHttpServerRequest::Method::Post)
                socket.abort();
            else
                TestHttpsServer::reply(socket, 200, {}, "kept alive");
        });
    // Leaves an idle connection behind. HTTP stacks may resend a request by themselves when a
    // reused connection drops, so the POST must not go out on this one.
    EXPECT_EQ(send(server->url("/warm"), pinnedTo(certificates().pinned)).failure(), std::nullopt);
    HTTPRequest post;
    post.method = "POST";
    post.headers = { { "Content-Type", "application/json" } };
    std::string body = R"({"action":"deleteProfile"})";
    post.body.assign(body.begin(), body.end());
    Recording recording = send(server->url("/v3/account"), pinnedTo(certificates().pinned), post);
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), HTTPFailure::Case::network);
    settle();
    // The first GET and a single POST; a resend would make it three.
    ASSERT_EQ(server->requests().size(), 2u);
    EXPECT_EQ(server->requests()[1].method, "POST");
    EXPECT_EQ(server->requests()[1].body, body);
    EXPECT_EQ(server->connections(), 2) << "the POST did not go out on a fresh connection";
}

struct ReuseCase {
    const char* name;
    std::string method;
    // The caller's word that repeating the request does no harm, which a POST does not say by its
    // method.
    bool readOnly;
    int connections; // of three requests in a row
};

void PrintTo(const ReuseCase& value, std::ostream* out)
{
    *out << value.name;
}

class ConnectionReuse : public HTTPClientTest, public ::testing::WithParamInterface<ReuseCase> { };

// A poll is sent every second for as long as a player stays joined; each fresh connection costs a TLS
// handshake.
TEST_P(ConnectionReuse, OnlyRequestsSafeToRepeatShareAConnection)
{
    auto server = serve(certificates().pinned.serverConfiguration());
    HTTPRequest request;
    request.method = GetParam().method;
    request.readOnly = GetParam().readOnly;
    request.headers = { { "Content-Type", "application/json" } };
    request.body = { '{', '}' };
    // The requests run one after another, so each finds the connection of the last one idle, if it
    // was kept.
    for (int sent = 0; sent < 3; ++sent)
        EXPECT_EQ(send(server->url("/v3/battle"), pinnedTo(certificates().pinned), request).failure(),
            std::nullopt);
    EXPECT_EQ(server->connections(), GetParam().connections);
}

// A count of 1 means that all three shared a connection, and 3 that each had its own. A PUT shares
// one without being marked, as HTTP defines it to be repeatable, while a POST needs the mark.
INSTANTIATE_TEST_SUITE_P(Requests, ConnectionReuse,
    ::testing::Values(ReuseCase { "readOnlyPost", "POST", true, 1 },
        ReuseCase { "actingPost", "POST", false, 3 }, ReuseCase { "put", "PUT", false, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

struct SentHeadersCase {
    const char* name;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The complete set, so a field that the HTTP stack adds by itself fails the comparison just as
    // a missing one does.
    std::set<std::string> expected; // lower-case names the server receives
};

void PrintTo(const SentHeadersCase& value, std::ostream* out)
{
    *out << value.name;
}

class SentHeaders : public HTTPClientTest, public ::testing::WithParamInterface<SentHeadersCase> { };

TEST_P(SentHeaders, OnlyTheCallersFieldsAndHTTPFraming)
{
    auto server = serve(certificates().pinned.serverConfiguration());
    HTTPRequest request;
    request.method = GetParam().method;
    request.headers = GetParam().headers;
    request.body.assign(GetParam().body.begin(), GetParam().body.end());
    send(server->url("/"), pinnedTo(certificates().pinned), request);
    ASSERT_EQ(server->requests().size(), 1u);
    std::set<std::string> received;
    // Names are lowered before they are compared, since HTTP ignores their case.
    for (const auto& [name, value] : server->requests()[0].headers)
        received.insert(QByteArray::fromStdString(name).toLower().toStdString());
    EXPECT_EQ(received, GetParam().expected);
    for (const auto& [name, value] : GetParam().headers)
        EXPECT_EQ(server->requests()[0].header(name), value) << name;
}

// Even a bare GET carries nothing but its host, so no user agent or default Accept may slip in. A
// POST without a content type must not be given one. The 2 MB body is large enough for curl to
// announce it with an Expect field by default, which must not appear either. Where the caller
// gives no length for a body, Content-Length is the one field added.
INSTANTIATE_TEST_SUITE_P(Requests, SentHeaders,
    ::testing::Values(SentHeadersCase { "bareGet", "GET", {}, "", { "host" } },
        SentHeadersCase { "getWithOneField", "GET", { { "X-Quor-Regions", "replacement-v1" } }, "",
            { "host", "x-quor-regions" } },
        SentHeadersCase { "postWithoutContentType", "POST", { { "Authorization", "Bearer abc" } }, "{}",
            { "host", "authorization", "content-length" } },
        SentHeadersCase { "postAsTheProfileClientSendsIt", "POST",
            { { "Content-Type", "application/json" }, { "Accept", "application/json" },
                { "Accept-Encoding", "identity" }, { "Content-Length", "2" } },
            "{}", { "host", "content-type", "accept", "accept-encoding", "content-length" } },
        SentHeadersCase { "largePost", "POST", { { "Content-Type", "application/octet-stream" } },
            std::string(2 * 1024 * 1024, 'b'), { "host", "content-type", "content-length" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPClientTest, InterimHeadsAreSkippedAndTheFinalOneIsDelivered)
{
    // Two interim heads and the final one arrive in a single write, so the client has to separate
    // them itself.
    auto server = serve(certificates().pinned.serverConfiguration(),
        rawReply("HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
                 "HTTP/1.1 100 Continue\r\n\r\n"
                 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"));
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    EXPECT_EQ(recording.failure(), std::nullopt);
    int heads = 0;
    for (const auto& event : recording.events)
        heads += std::holds_alternative<HTTPEvent::Response>(event.value) ? 1 : 0;
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(recording.head()->status(), 200);
    // The field came with the 103 head and must not be carried over into the final one.
    EXPECT_EQ((*recording.head())["Link"], std::nullopt);
    EXPECT_EQ((*recording.head())["Content-Type"], "text/plain");
    EXPECT_EQ(recording.body(), "hello");
}

TEST_F(HTTPClientTest, TheLaterOfDuplicateFieldsWins)
{
    // The second X-Order differs from the first in case, so the two must be recognised as one
    // field before the later value can replace the earlier.
    auto server = serve(certificates().pinned.serverConfiguration(),
        rawReply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Order: first\r\n"
                 "Content-Type: application/json\r\nx-order: second\r\nContent-Length: 2\r\n\r\n{}"));
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    EXPECT_EQ(recording.failure(), std::nullopt);
    EXPECT_EQ((*recording.head())["Content-Type"], "application/json");
    EXPECT_EQ((*recording.head())["X-Order"], "second");
}

struct LengthCase {
    const char* name;
    QByteArray lengthFields;
    bool admitted;
};

void PrintTo(const LengthCase& value, std::ostream* out)
{
    *out << value.name;
}

class RepeatedContentLength : public HTTPClientTest, public ::testing::WithParamInterface<LengthCase> { };

// The body is as long as the last value says, so a reader that kept the later value would succeed.
TEST_P(RepeatedContentLength, DifferentValuesAreRefused)
{
    // Each row's fields end in a line break of their own, so the one added here forms the blank
    // line that closes the head.
    auto server = serve(certificates().pinned.serverConfiguration(),
        rawReply("HTTP/1.1 200 OK\r\n" + GetParam().lengthFields + "\r\n{}"));
    Recording recording = send(server->url("/"), pinnedTo(certificates().pinned));
    if (GetParam().admitted) {
        EXPECT_EQ(recording.failure(), std::nullopt);
        EXPECT_EQ(recording.body(), "{}");
    } else {
        EXPECT_EQ(recording.failure(), HTTPFailure::invalidResponse());
        // The contradiction is found before the head is delivered, so the caller never acts on a
        // reply whose length is in doubt.
        EXPECT_EQ(recording.head(), std::nullopt);
        EXPECT_EQ(recording.body(), "");
    }
}

// Repeats that agree leave no doubt about the length and pass, whether they come as two fields or
// as a list in one. With 5 and 2 a reader could end the body at either, so the reply is refused.
INSTANTIATE_TEST_SUITE_P(Replies, RepeatedContentLength,
    ::testing::Values(
        LengthCase { "twoDifferentFields", "Content-Length: 5\r\ncontent-length: 2\r\n", false },
        LengthCase { "differentValuesInOneField", "Content-Length: 5, 2\r\n", false },
        LengthCase { "twoIdenticalFields", "Content-Length: 2\r\nContent-Length: 2\r\n", true },
        LengthCase { "identicalValuesInOneField", "Content-Length: 2, 2\r\n", true }),
    [](const auto& info) { return std::string(info.param.name); });

// Memory the process holds. Under AddressSanitizer: its live heap, because freed blocks wait in a
// quarantine of up to 256 MB that would hide whether the body is kept; otherwise its resident pages.
std::int64_t heldMemory()
{
#ifdef HTTP_CLIENT_TESTS_UNDER_ASAN
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    // The kernel gives these figures in pages, total size first and resident second, so the second
    // is multiplied by the page size.
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
#endif
}

// Bytes the socket still holds, encrypted ones included (a TLS socket encrypts as it is written to).
qint64 unsent(QTcpSocket& socket)
{
    // Null for a clear-text socket, which has no encrypted bytes to add.
    auto* tls = qobject_cast<QSslSocket*>(&socket);
    return socket.bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

// Writes `head`, then `piece` over and over (`count` times, or until the peer goes), never holding more
// than a few pieces in the socket's buffers, so the server itself stays small.
void stream(QTcpSocket& socket, const QByteArray& head, const QByteArray& piece, std::int64_t count)
{
    // Shared, because the lambda is copied into each connection below and all copies must count
    // down together.
    auto left = std::make_shared<std::int64_t>(count);
    auto refill = [&socket, piece, left] {
        // A negative count never reaches zero and is not decremented below, so it streams until
        // the peer goes. Fewer than 4 pieces may be waiting before another is written.
        while (*left != 0 && socket.state() == QAbstractSocket::ConnectedState
            && unsent(socket) < 4 * piece.size()) {
            socket.write(piece);
            if (*left > 0)
                --*left;
        }
        // Closes once the last encrypted byte is out as well, not merely when the last piece has
        // been written.
        if (*left == 0 && unsent(socket) == 0)
            socket.disconnectFromHost();
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, refill);
    // On a TLS socket, plain bytes count as written once they are encrypted. Without this second
    // signal nothing would call refill when the encrypted bytes drain.
    if (auto* tls = qobject_cast<QSslSocket*>(&socket))
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, &socket, refill);
    socket.write(head);
    // Starts the stream; afterwards the signals keep it going.
    refill();
}

// A sixteenth of the 256 MB that the largest transfer below moves, so keeping its body would
// exceed the bound many times over.
constexpr std::int64_t memoryBound = 16 * 1024 * 1024;

struct EndlessHeadCase {
    const char* name;
    QByteArray piece;
    HTTPFailure::Case failure;
};

void PrintTo(const EndlessHeadCase& value, std::ostream* out)
{
    *out << value.name;
}

class EndlessHead : public HTTPClientTest, public ::testing::WithParamInterface<EndlessHeadCase> { };

TEST_P(EndlessHead, EndsTheRequestWithBoundedMemory)
{
    auto server = serve(
        certificates().pinned.serverConfiguration(), [](const QHttpServerRequest&, QTcpSocket& socket) {
            // A count of -1 never ends, so the request can finish only if the client gives up.
            stream(socket, "HTTP/1.1 200 OK\r\n", GetParam().piece, -1);
        });
    const std::int64_t before = heldMemory();
    std::int64_t peak = before;
    Recording recording;
    HTTPRequest request;
    request.url = server->url("/");
    client->start(request, pinnedTo(certificates().pinned), recording.handler());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Sampled whenever the condition is tested, because memory released at the end would not
        // show in a single reading after the completion.
        peak = std::max(peak, heldMemory());
        return recording.completed();
    }));
    recording.expectWellFormed();
    // The blank line never came, so there is no head to deliver.
    EXPECT_EQ(recording.head(), std::nullopt);
    ASSERT_TRUE(recording.failure().has_value());
    EXPECT_EQ(recording.failure()->kind(), GetParam().failure);
    EXPECT_LT(peak - before, memoryBound);
}

// Each line of the first row is 10 + 100 + 2 = 112 bytes, so a client that kept them all would
// pass the 16 MB bound after about 150,000 fields. It must refuse such a head as an invalid
// response before that.
INSTANTIATE_TEST_SUITE_P(Heads, EndlessHead,
    ::testing::Values(EndlessHeadCase { "manyFields", "X-Filler: " + QByteArray(100, 'f') + "\r\n",
                          HTTPFailure::Case::invalidResponse },
        // One line never ends: the HTTP stack's own line limit ends it.
        EndlessHeadCase { "oneEndlessLine", QByteArray(4096, 'l'), HTTPFailure::Case::network }),
    [](const auto& info) { return std::string(info.param.name); });

// 256 MB through a caller that drops every chunk: the transfer must pause while chunks wait, so the
// process never holds more than a few megabytes of it.
TEST_F(HTTPClientTest, AHugeBodyStreamsInBoundedMemory)
{
    constexpr std::int64_t pieceSize = 64 * 1024;
    constexpr std::int64_t pieces = 4096; // 256 MB
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(pieceSize * pieces) + "\r\n\r\n";
    auto server = serve(
        certificates().pinned.serverConfiguration(), [head](const QHttpServerRequest&, QTcpSocket& socket) {
            stream(socket, head, QByteArray(pieceSize, 'z'), pieces);
        });
    const std::int64_t before = heldMemory();
    std::int64_t peak = before;
    std::int64_t received = 0;
    std::optional<HTTPEvent::Completed> completion;
    HTTPRequest request;
    request.url = server->url("/huge");
    // Keeps a byte count and the completion but none of the data, so any growth in memory comes
    // from the transfer itself.
    client->start(request, pinnedTo(certificates().pinned), [&](const HTTPEvent& event) {
        if (const auto* data = std::get_if<HTTPEvent::Data>(&event.value)) {
            received += static_cast<std::int64_t>(data->bytes.size());
            // Measured while the chunk is still alive, so the peak includes it.
            peak = std::max(peak, heldMemory());
        }
        if (const auto* completed = std::get_if<HTTPEvent::Completed>(&event.value))
            completion = *completed;
    });
    // Given three minutes, because 256 MB have to be encrypted and decrypted within this one
    // process.
    ASSERT_TRUE(testsupport::waitUntil([&] { return completion.has_value(); }, std::chrono::minutes(3)));
    EXPECT_EQ(completion->failure, std::nullopt);
    // The bound proves little unless the whole body arrived: 64 KB times 4096 pieces.
    EXPECT_EQ(received, pieceSize * pieces);
    EXPECT_LT(peak - before, memoryBound);
}

} // namespace
