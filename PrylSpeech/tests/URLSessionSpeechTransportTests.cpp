/*
 * Drives the speech transport through complete exchanges with a scripted HTTP client, a manual
 * clock, a probe that waits for the test, and an in-memory account. A typical test starts a
 * request through the fixture, feeds HTTP events by hand into the exchange the client recorded,
 * and reads the outcome and progress that the callbacks left behind. Exchanges must exist before
 * they are answered, because the helpers look them up by URL path. Relay availability lives in the
 * transport, while tokens and routes live in the account, so tables that need a fresh relay state
 * create a new transport for each row.
 */
#include "PrylSpeech/URLSessionSpeechTransport.hpp"

#include "PrylServices/tests/ClientDoubles.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using prylnetwork::HTTPEvent;
using prylnetwork::HTTPFailure;
using prylnetwork::HTTPHead;
using prylnetwork::SpeechCancellation;
using prylnetwork::SpeechEndpoint;
using prylnetwork::SpeechRouteKind;
using prylnetwork::SpeechServiceConfiguration;
using prylnetwork::SpeechTLSPolicy;
using prylservices::doubles::ManualScheduler;
using prylservices::doubles::ScriptedHTTPClient;
using prylspeech::SpeechClip;
using prylspeech::SpeechFailure;
using prylspeech::SpeechProgressEvent;
using prylspeech::SpeechRequest;
using prylspeech::SpeechResult;
using prylspeech::URLSessionSpeechTransport;
using testing::ElementsAre;

// The one service ID for which Account returns a configuration; request() uses it too.
const std::string service = "quor-relay";
// Made on first use: the endpoint rules' own constants are not ready while statics are made.
SpeechEndpoint relayAt(const std::string& prefix)
{
    // The prefix comes before both paths: "/quor" leads to /quor/voice/status and "/other" to
    // /other/v1/audio/speech.
    return SpeechEndpoint::relay(
        QUrl("https://voice.example"), "quor-device", SpeechTLSPolicy::systemTrust(), prefix);
}
const SpeechEndpoint& relay()
{
    static const SpeechEndpoint endpoint = relayAt("/quor");
    return endpoint;
}
const SpeechEndpoint& direct()
{
    // Names its own credential, so a request's token shows which route it belongs to.
    static const SpeechEndpoint endpoint(QUrl("https://direct.example/v1/audio/speech"), "direct-key",
        SpeechTLSPolicy::systemTrust(), SpeechRouteKind::direct);
    return endpoint;
}

// The account as the transport sees it: routes, tokens, and what it was told.
class Account final : public prylnetwork::SpeechServiceRouting,
                      public prylnetwork::SpeechAuthenticationState {
public:
    std::optional<SpeechServiceConfiguration> configuration(const std::string& serviceID) const override
    {
        // Returns `routes` as they stand at the moment of the call, so a test can change the
        // endpoint between two sends. Any other ID has no configuration.
        return serviceID == service ? routes : std::nullopt;
    }
    // Keeps the flags in the order reported and drops the service ID.
    void relayAvailabilityChanged(const std::string&, bool available) override { told.push_back(available); }
    std::optional<std::string> token(const std::string& credentialID) const override
    {
        // An unknown credential gives none, which differs from a stored token that is blank.
        const auto found = tokens.find(credentialID);
        return found == tokens.end() ? std::nullopt : std::optional(found->second);
    }
    void clearToken(const std::string& credentialID, const std::string& rejected) override
    {
        // Erases whatever is stored without comparing it with `rejected`. The comparison therefore
        // has to happen in the transport, before this call.
        cleared.push_back(credentialID + " " + rejected);
        tokens.erase(credentialID);
    }

    // By default there is a relay and no direct route, so losing the relay leaves nowhere to send.
    std::optional<SpeechServiceConfiguration> routes = SpeechServiceConfiguration(relay(), std::nullopt);
    // The keys are the credential IDs that relay() and direct() were built with.
    std::map<std::string, std::string> tokens { { "quor-device", "device-token" },
        { "direct-key", "direct-token" } };
    std::vector<bool> told;
    std::vector<std::string> cleared;
};

// Connects to nothing: it keeps the completion until a test calls it with a result of its choice.
class Probe final : public prylnetwork::SpeechConnectionProbing {
public:
    SpeechCancellation start(const QUrl&, double timeout, prylnetwork::SpeechProbeCompletion done) override
    {
        timeouts.push_back(timeout);
        completion = std::move(done);
        // Cancelling empties `completion`, which is how a test sees that the probe was stopped.
        // The handler captures `this`, so the probe must outlive any use of the cancellation.
        return SpeechCancellation([this] { completion = nullptr; });
    }
    std::vector<double> timeouts;
    prylnetwork::SpeechProbeCompletion completion;
};

// A clip that starts with the bytes "ID3" and is zero after them. `size` must be at least 3, since
// the first three bytes are written unconditionally.
std::vector<std::uint8_t> mp3(std::size_t size)
{
    std::vector<std::uint8_t> data(size, 0);
    data[0] = 'I';
    data[1] = 'D';
    data[2] = '3';
    return data;
}

// Joins the event names with single spaces, so that one string comparison checks their number and
// their order.
std::string events(const std::vector<prylnetwork::SpeechNetworkDiagnostic>& diagnostics)
{
    std::string names;
    for (const auto& diagnostic : diagnostics)
        names += (names.empty() ? "" : " ") + diagnostic.event;
    return names;
}

// GoogleTest builds a new fixture for each test, so state carries over only between the rows of a
// table inside one test.
class URLSessionSpeechTransportTest : public testing::Test {
protected:
    SpeechRequest request(std::string input = "Hello there.")
    {
        SpeechRequest made;
        made.serviceID = service;
        made.body = { "kokoro", std::move(input), "af_heart", 1.0, "mp3", std::nullopt };
        return made;
    }

    // Starts a request; its outcome lands in `result`, its reports in `progress`.
    SpeechCancellation send(SpeechRequest made)
    {
        // Cleared before start(), because a refusal completes inside that call; clearing
        // afterwards would wipe out its outcome.
        result.reset();
        progress.clear();
        return transport->start(
            std::move(made), [this](SpeechProgressEvent event) { progress.push_back(event); },
            [this](SpeechResult outcome) {
                // Since `result` was reset for this request, a value found here means that the
                // transport completed twice.
                EXPECT_FALSE(result) << "A second completion.";
                result = std::move(outcome);
            });
    }
    // Many tests drop the returned handle and go on to answer the request, so letting go of it
    // must not cancel anything.
    SpeechCancellation send() { return send(request()); }

    // The latest HTTP request whose URL path ends with `ending`.
    ScriptedHTTPClient::Sent& latest(const std::string& ending)
    {
        // Searches from the newest, because `sent` also holds the exchanges of earlier sends and
        // rows with the same path.
        for (auto sent = http->sent.rbegin(); sent != http->sent.rend(); ++sent) {
            if (sent->request.url.path().endsWith(QString::fromStdString(ending)))
                return *sent;
        }
        // The exception fails the test at once, where a missing exchange would otherwise leave
        // nothing to refer to.
        throw std::runtime_error("No such request was sent.");
    }
    // Counts since `sent` was last cleared, so callers compare two counts instead of expecting a
    // fixed number.
    std::size_t statusRequests() const
    {
        return std::count_if(http->sent.begin(), http->sent.end(),
            [](const auto& sent) { return sent.request.url.path().endsWith("/voice/status"); });
    }
    void answerStatus(int status, const std::string& body)
    {
        // Plays a whole exchange: head, then the body in one piece, then completion.
        auto& sent = latest("/voice/status");
        sent.event(HTTPEvent::response(HTTPHead(status, {})));
        sent.event(HTTPEvent::data({ body.begin(), body.end() }));
        sent.event(HTTPEvent::completed());
    }
    void answerSpeech(int status, std::vector<std::pair<std::string, std::string>> headers = {})
    {
        // Delivers the head alone. Tests of error statuses expect the failure from that, without
        // body or completion; tests of a clip send the rest themselves.
        latest("/v1/audio/speech").event(HTTPEvent::response(HTTPHead(status, std::move(headers))));
    }
    SpeechFailure failure() const
    {
        // Throws both when nothing has completed and when a clip arrived, so a caller never
        // compares against a leftover value.
        if (!result || !std::holds_alternative<SpeechFailure>(*result))
            throw std::runtime_error("The request did not fail.");
        return std::get<SpeechFailure>(*result);
    }

    // The doubles are declared before `transport` because its initializer uses them, and members
    // are initialized in declaration order.
    std::shared_ptr<Account> account = std::make_shared<Account>();
    std::shared_ptr<ScriptedHTTPClient> http = std::make_shared<ScriptedHTTPClient>();
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    // The account is passed twice, once as the source of routes and once as the store of tokens.
    std::shared_ptr<URLSessionSpeechTransport> transport
        = URLSessionSpeechTransport::create(account, account, http, probe, clock);
    std::optional<SpeechResult> result;
    std::vector<SpeechProgressEvent> progress;
};

TEST_F(URLSessionSpeechTransportTest, SendsOnlyItsOwnHeadersWithTheTimeOutsOfEachExchange)
{
    // One send starts three things before any reply: a status check, a probe and the speech
    // request itself.
    send();
    const auto& status = latest("/voice/status").request;
    EXPECT_EQ(status.url, QUrl("https://voice.example/quor/voice/status"));
    EXPECT_EQ(status.method, "GET");
    EXPECT_EQ(status.timeout, std::chrono::seconds(5));
    // ElementsAre demands exactly these headers in this order, so one added header fails the test.
    EXPECT_THAT(status.headers,
        ElementsAre(std::pair<std::string, std::string>("Authorization", "Bearer device-token")));
    EXPECT_TRUE(status.body.empty());

    const auto& speech = latest("/v1/audio/speech").request;
    EXPECT_EQ(speech.url, relay().url());
    EXPECT_EQ(speech.method, "POST");
    EXPECT_EQ(speech.timeout, std::chrono::seconds(60));
    EXPECT_THAT(speech.headers,
        ElementsAre(std::pair<std::string, std::string>("Content-Type", "application/json"),
            std::pair<std::string, std::string>("Authorization", "Bearer device-token")));
    // Compared with the encoding of a second, equal request, so encoding the same body twice must
    // give the same bytes.
    EXPECT_EQ(std::string(speech.body.begin(), speech.body.end()), request().body.encoded());
    EXPECT_THAT(probe->timeouts, ElementsAre(2.0));
}

TEST_F(URLSessionSpeechTransportTest, ReportsTheConnectionAndEveryByteBeforeTheClip)
{
    send();
    probe->completion(true, 0.25);
    answerSpeech(200, { { "Content-Type", "audio/mpeg" } });
    const auto clip = mp3(100);
    auto& sent = latest("/v1/audio/speech");
    sent.event(HTTPEvent::data({ clip.begin(), clip.begin() + 60 }));
    // An empty piece makes no report: the expected totals go 60, 100, 100, without a second 60.
    // The last 100 comes with completion.
    sent.event(HTTPEvent::data({}));
    sent.event(HTTPEvent::data({ clip.begin() + 60, clip.end() }));
    sent.event(HTTPEvent::completed());

    using Event = SpeechProgressEvent;
    EXPECT_THAT(progress,
        ElementsAre(Event { Event::CheckingConnection {} }, Event { Event::Connected { 0.25 } },
            Event { Event::Received { 60 } }, Event { Event::Received { 100 } },
            Event { Event::Received { 100 } }));
    // Must stop the test on failure, since std::get below needs a clip.
    ASSERT_TRUE(result && std::holds_alternative<SpeechClip>(*result));
    EXPECT_EQ(std::get<SpeechClip>(*result), (SpeechClip { clip, "audio/mpeg" }));
    EXPECT_EQ(events(transport->diagnostics()), "speech_response speech_completed");
}

TEST_F(URLSessionSpeechTransportTest, LimitsOfInputAndReplies)
{
    struct Case {
        const char* name;
        std::string input;
        std::size_t clipBytes;
        std::optional<SpeechFailure> expected;
    };
    // "e" with a combining acute accent: one character of three bytes.
    std::string accented;
    for (int i = 0; i < 1000; ++i)
        accented += "e\xCC\x81";
    const std::string tooLong = "The speech service failed: Speech response exceeded the clip size limit";
    // Rows with 0 and 1,001 characters are refused inside send(), so their clip size is not used.
    // The accented row shows that the limit counts characters: 1,000 pass although they take 3,000
    // bytes.
    const Case cases[] = {
        { "empty input", "", 1000, SpeechFailure::inputTooLong(0) },
        { "1,000 characters", std::string(1000, 'a'), 1000, std::nullopt },
        { "1,001 characters", std::string(1001, 'a'), 1000, SpeechFailure::inputTooLong(1001) },
        { "1,000 characters of 3,000 bytes", accented, 1000, std::nullopt },
        { "a clip of exactly the limit", "Hi.", URLSessionSpeechTransport::maximumClipBytes, std::nullopt },
        { "a clip a byte over the limit", "Hi.", URLSessionSpeechTransport::maximumClipBytes + 1,
            SpeechFailure::transport("Speech response exceeded the clip size limit") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Drops the previous row's exchanges, so latest() cannot find one of them.
        http->sent.clear();
        send(request(row.input));
        // No outcome yet means the input was accepted and a speech request waits for its answer.
        if (!result) {
            answerSpeech(200, { { "Content-Type", "audio/mpeg" } });
            auto& sent = latest("/v1/audio/speech");
            const auto clip = mp3(row.clipBytes);
            // Splitting off the last byte tests the exact boundary. In the over-limit row the
            // first piece fills the limit and a single further byte must cause the failure.
            sent.event(HTTPEvent::data({ clip.begin(), clip.end() - 1 }));
            sent.event(HTTPEvent::data({ clip.back() }));
            // Sent even after the limit was passed; the fixture's callback would report a second
            // completion.
            sent.event(HTTPEvent::completed());
            if (row.expected)
                EXPECT_TRUE(*sent.cancelled);
        }
        ASSERT_TRUE(result);
        if (row.expected)
            EXPECT_EQ(failure(), *row.expected);
        else if (const auto* clip = std::get_if<SpeechClip>(&*result))
            EXPECT_EQ(clip->data.size(), row.clipBytes);
        else
            ADD_FAILURE() << failure().what();
    }
    // Reads the outcome of the last row, the clip a byte too large, and checks the full message
    // including its prefix.
    EXPECT_EQ(std::string(failure().what()), tooLong);
}

TEST_F(URLSessionSpeechTransportTest, AStatusReplyIsReadUpToItsLimit)
{
    const std::string available = R"({"available":true,"voices":")";
    const struct {
        // The whole reply body in bytes: 4,096 is still read, 4,097 is not.
        std::size_t size;
        bool available;
    } cases[] = { { 4096, true }, { 4097, false } };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.size);
        // Forced, because the clock stands still here and an unforced check straight after an
        // answer would not be sent.
        transport->refreshRelayStatus(service, true);
        // The opening is 28 bytes and the closing is 2, so 4,096 takes 4,066 filler characters.
        std::string body = available + std::string(row.size - available.size() - 2, 'x') + "\"}";
        answerStatus(200, body);
        // The oversized reply also says "available":true, yet the relay must count as unavailable
        // rather than unknown.
        EXPECT_EQ(transport->relayIsAvailable(service), row.available);
    }
}

TEST_F(URLSessionSpeechTransportTest, AnswersOfTheRelayAndOfADirectEndpoint)
{
    struct Case {
        bool viaDirect;
        int status;
        SpeechFailure expected;
        // None means that the answer taught nothing about the relay.
        std::optional<bool> availableAfter;
    };
    // A busy relay stays of unknown availability, and 201 is a failure although it is in the 2xx
    // range. A direct endpoint's error names its status and leaves the relay's state alone.
    const Case cases[] = {
        { false, 429, SpeechFailure(SpeechFailure::Case::relayBusy), std::nullopt },
        { false, 500, SpeechFailure(SpeechFailure::Case::relayUnavailable), false },
        { false, 201, SpeechFailure(SpeechFailure::Case::relayUnavailable), false },
        { true, 503, SpeechFailure::transport("HTTP 503"), std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.status);
        account->routes
            = SpeechServiceConfiguration(relay(), row.viaDirect ? std::optional(direct()) : std::nullopt);
        // A fresh transport, because after the 500 row the relay would be marked unavailable and
        // the next send refused.
        transport = URLSessionSpeechTransport::create(account, account, http, probe, clock);
        send();
        // With both routes configured and the relay's state still unknown, the direct one is
        // taken.
        EXPECT_EQ(latest("/v1/audio/speech").request.url, row.viaDirect ? direct().url() : relay().url());
        answerSpeech(row.status);
        EXPECT_EQ(failure(), row.expected);
        EXPECT_EQ(transport->relayIsAvailable(service), row.availableAfter);
    }
    EXPECT_EQ(std::string(failure().what()), "The speech service failed: HTTP 503");
}

TEST_F(URLSessionSpeechTransportTest, ARejectedCredentialIsClearedOnlyWhileItIsStillTheStoredOne)
{
    struct Case {
        const char* mark;
        bool replaced;
        bool cleared;
    };
    // The header value is matched with its case, so "Rejected" clears nothing. The third row
    // changes the stored token while the request is in flight.
    const Case cases[]
        = { { "rejected", false, true }, { "Rejected", false, false }, { "rejected", true, false } };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.mark + std::string(row.replaced ? " after replacement" : ""));
        // Restored for each row, since a cleared token is erased from the account.
        account->tokens["quor-device"] = "device-token";
        account->cleared.clear();
        transport = URLSessionSpeechTransport::create(account, account, http, probe, clock);
        send();
        // The request has already left with "device-token". Clearing on its rejection now would
        // throw away the newer token.
        if (row.replaced)
            account->tokens["quor-device"] = "new-token";
        answerSpeech(401, { { "x-tellurim-auth", row.mark } });
        // The outcome is the same in all rows; only the effect on the stored token differs.
        EXPECT_EQ(failure(), SpeechFailure(SpeechFailure::Case::relayUnavailable));
        EXPECT_EQ(transport->relayIsAvailable(service), false);
        EXPECT_EQ(account->cleared,
            row.cleared ? std::vector<std::string> { "quor-device device-token" }
                        : std::vector<std::string> {});
    }
}

TEST_F(URLSessionSpeechTransportTest, AnUnavailableRelayWithoutDirectRouteRefusesUntilItSaysAvailable)
{
    send();
    answerSpeech(502);
    for (int attempt = 0; attempt < 2; ++attempt) {
        send();
        EXPECT_EQ(failure(), SpeechFailure(SpeechFailure::Case::relayUnavailable));
    }
    // The first send got as far as a response. The two later ones were refused without one, so
    // each adds only the missing-route event.
    EXPECT_EQ(events(transport->diagnostics()),
        "speech_response missing_route_or_credential missing_route_or_credential");
    transport->refreshRelayStatus(service, true);
    // Goes to the newest status exchange, whichever call started it.
    answerStatus(200, R"({"available":true})");
    // False came from the 502 and true from the status reply.
    EXPECT_THAT(account->told, ElementsAre(false, true));
    send();
    // No outcome means the request is in flight again, where the two attempts above failed at
    // once.
    EXPECT_FALSE(result);
    EXPECT_EQ(latest("/v1/audio/speech").request.url, relay().url());
}

TEST_F(URLSessionSpeechTransportTest, StatusChecksAreSpacedByWhatTheLastOneLearnt)
{
    struct Case {
        const char* name;
        std::function<void()> outcome;
        double notYet;
        double due;
    };
    // A failed check may be repeated after 5, an "unavailable" answer after 120 and an "available"
    // one after 600. Unknown fields in the reply are ignored.
    const Case cases[] = {
        { "no answer", [&] { latest("/voice/status").event(HTTPEvent::completed(HTTPFailure::network(7))); },
            4, 5 },
        { "unavailable", [&] { answerStatus(200, R"({"available":false})"); }, 119, 120 },
        { "available", [&] { answerStatus(200, R"({"available":true,"other":1})"); }, 599, 600 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        transport = URLSessionSpeechTransport::create(account, account, http, probe, clock);
        transport->refreshRelayStatus(service, false);
        // Taken after the first check of the row, because the count includes the checks of earlier
        // rows.
        const auto asked = statusRequests();
        transport->refreshRelayStatus(service, true);
        EXPECT_EQ(statusRequests(), asked) << "A forced check while one is in flight.";
        row.outcome();
        clock->jump(row.notYet);
        transport->refreshRelayStatus(service, false);
        EXPECT_EQ(statusRequests(), asked);
        // Lands exactly on the due time: 4 and then 1 more makes 5. The check held back at 4 must
        // therefore not restart the wait.
        clock->jump(row.due - row.notYet);
        transport->refreshRelayStatus(service, false);
        EXPECT_EQ(statusRequests(), asked + 1);
    }
}

TEST_F(URLSessionSpeechTransportTest, ANewEndpointForgetsTheRelaysAvailability)
{
    send();
    answerSpeech(500);
    // At the old endpoint the 500 would make the next send fail at once. Availability belongs to
    // the endpoint, so a new prefix starts from unknown.
    account->routes = SpeechServiceConfiguration(relayAt("/other"), std::nullopt);
    send();
    EXPECT_FALSE(result);
    EXPECT_EQ(latest("/v1/audio/speech").request.url, QUrl("https://voice.example/other/v1/audio/speech"));
}

TEST_F(URLSessionSpeechTransportTest, ACancelledRequestReportsNothingMore)
{
    auto cancellation = send();
    auto& sent = latest("/v1/audio/speech");
    cancellation.cancel();
    EXPECT_TRUE(*sent.cancelled);
    EXPECT_FALSE(probe->completion) << "The probe runs on.";
    // Without the cancellation this 500 would fail the request and mark the relay unavailable.
    sent.event(HTTPEvent::response(HTTPHead(500, {})));
    sent.event(HTTPEvent::completed());
    EXPECT_FALSE(result);
    // The one report is the connection check, made when the request started.
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_EQ(transport->relayIsAvailable(service), std::nullopt);
}

TEST_F(URLSessionSpeechTransportTest, RefusalsCompleteAtOnce)
{
    // A token of nothing but white space counts as no credential.
    account->tokens["quor-device"] = " \n";
    send();
    EXPECT_EQ(failure(), SpeechFailure(SpeechFailure::Case::relayUnavailable));
    // A zero-width space inside the token is refused as well; it is not stripped out.
    account->tokens["quor-device"] = "device\u200Btoken";
    send();
    EXPECT_EQ(failure(), SpeechFailure(SpeechFailure::Case::relayUnavailable));
    account->tokens["quor-device"] = "device-token";
    // These bytes are not valid UTF-8. This refusal is a transport failure and adds no diagnostic,
    // which is why four sends leave three events below.
    send(request("\xFF\xFE not text"));
    EXPECT_EQ(failure(), SpeechFailure::transport("Invalid speech request"));
    // After shutdown a send still completes, with the relay unavailable, although the account
    // still has its routes.
    transport->shutdown();
    send();
    EXPECT_EQ(failure(), SpeechFailure(SpeechFailure::Case::relayUnavailable));
    EXPECT_EQ(events(transport->diagnostics()),
        "missing_route_or_credential missing_route_or_credential missing_configuration");
    // Looks at speech requests alone, so status checks may have been sent.
    EXPECT_TRUE(std::none_of(http->sent.begin(), http->sent.end(),
        [](const auto& sent) { return sent.request.url.path().endsWith("/v1/audio/speech"); }));
}

TEST_F(URLSessionSpeechTransportTest, ShutdownEndsRequestsInFlightWithoutCompletion)
{
    send();
    auto& sent = latest("/v1/audio/speech");
    // Cancels the speech request and the status check without telling the caller, so nobody may
    // wait for a completion across a shutdown.
    transport->shutdown();
    EXPECT_TRUE(*sent.cancelled);
    EXPECT_TRUE(*latest("/voice/status").cancelled);
    sent.event(HTTPEvent::completed(HTTPFailure::network(28)));
    EXPECT_FALSE(result);
}

TEST_F(URLSessionSpeechTransportTest, KeepsTheNewestSixtyFourDiagnostics)
{
    account->routes.reset();
    // Without routes each send leaves one "missing_configuration", which fills the list to its
    // limit.
    for (int i = 0; i < 64; ++i)
        send();
    account->routes = SpeechServiceConfiguration(relay(), std::nullopt);
    account->tokens.clear();
    // The 65th event is of another kind, so the ends of the list show that the oldest was dropped
    // and the newest kept.
    send();
    const auto diagnostics = transport->diagnostics();
    ASSERT_EQ(diagnostics.size(), 64u);
    EXPECT_EQ(diagnostics.front().event, "missing_configuration");
    EXPECT_EQ(diagnostics.back().event, "missing_route_or_credential");
}

} // namespace
