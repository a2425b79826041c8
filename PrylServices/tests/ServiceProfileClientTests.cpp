#include "PrylServices/ServiceProfileClient.hpp"

#include "ClientDoubles.hpp"
#include "LoginSessionClientFixture.hpp"
#include "ProfileSamples.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace {

using A = ServiceProfileAction;
using Case = ServiceProfileError::Case;
using Headers = std::vector<std::pair<std::string, std::string>>;

// One line per outcome, so tests compare results as text.
std::string outcome(const ServiceProfileResult& result)
{
    if (std::holds_alternative<ServiceProfileReply>(result))
        return "reply";
    const auto& error = std::get<ServiceProfileError>(result);
    std::string text = ServiceProfileError::text(error.kind());
    switch (error.kind()) {
    case Case::httpStatus:
    case Case::network:
        return text + " " + std::to_string(error.status());
    case Case::server:
        return text + " " + error.code();
    case Case::moved:
        return text + " " + error.move().profile + "/" + error.move().username + "/" + error.move().region;
    default:
        return text;
    }
}

std::string errorText(Case errorCase)
{
    return ServiceProfileError::text(errorCase);
}

class ServiceProfileClientTest : public doubles::LoginSessionClientTest<ServiceProfileClient> {
protected:
    prylnetwork::SpeechCancellation start(ServiceProfileAction action = A::Logout {})
    {
        return client->start(
            std::move(action), [this](ServiceProfileResult result) { results.push_back(outcome(result)); });
    }
};

TEST_F(ServiceProfileClientTest, PostsTheActionWithTheSharedHeaders)
{
    start(A::Profiles {});
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& sent = http->sent[0];
    EXPECT_EQ(sent.request.url.toString().toStdString(), "https://play.example.org:8443/quor/v3/account");
    EXPECT_EQ(sent.request.method, "POST");
    EXPECT_EQ(std::string(sent.request.body.begin(), sent.request.body.end()), R"({"action":"profiles"})");
    EXPECT_EQ(sent.request.timeout, std::chrono::seconds(30));
    EXPECT_EQ(sent.tls.kind(), prylnetwork::SpeechTLSPolicy::Case::pinnedSPKI);
    const Headers expected { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", "21" }, { "X-Quor-Regions", "replacement-v1" },
        { "Authorization", "Bearer bearer-token-0123456789" } };
    EXPECT_EQ(sent.request.headers, expected);

    http->reply(200, R"({"profiles":[]})");
    EXPECT_EQ(results, std::vector<std::string> { "reply" });

    start(A::NuzlockeLeaderboard { 10, 0 });
    EXPECT_EQ(http->sent[1].request.url.path().toStdString(), "/quor/v3/nuzlocke");
}

TEST_F(ServiceProfileClientTest, ActionsWithoutAccountCarryNoBearer)
{
    start(A::Capabilities {});
    for (const auto& [name, value] : http->sent.back().request.headers)
        EXPECT_NE(name, "Authorization");
}

TEST_F(ServiceProfileClientTest, RefusesBeforeSendingAndSaysWhy)
{
    client->setActive(false);
    start();
    client->setActive(true);
    client->setSession(std::nullopt);
    start();
    start(A::Login { "ash", "eleven char" });
    client->setSession(session());
    start();
    start();
    EXPECT_EQ(results,
        (std::vector<std::string> { errorText(Case::unavailable), errorText(Case::credentialRejected),
            errorText(Case::invalidRequest), errorText(Case::busy) }));
    EXPECT_EQ(http->sent.size(), 1u);

    client->shutdown();
    client->setActive(true);
    start(A::Capabilities {});
    EXPECT_EQ(results.back(), errorText(Case::unavailable));
}

TEST_F(ServiceProfileClientTest, CancellingEndsTheRequestOnce)
{
    auto token = start();
    token.cancel();
    token.cancel();
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::cancelled) });
    EXPECT_TRUE(*http->sent[0].cancelled);
    EXPECT_EQ(clock->pending(), 0u);
    http->reply(200, R"({"state":"logged_out"})");
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ServiceProfileClientTest, ChangesOfTheClientEndTheRequestInFlight)
{
    start();
    auto expired = session(-1);
    EXPECT_ANY_THROW(client->setSession(expired));
    EXPECT_TRUE(results.empty());
    client->setSession(session(60));
    start();
    client->setActive(false);
    EXPECT_EQ(results, std::vector<std::string>(2, errorText(Case::cancelled)));
}

TEST_F(ServiceProfileClientTest, WatchdogAndDeadlineEndWithTimedOut)
{
    start();
    clock->advance(29.9);
    EXPECT_TRUE(results.empty());
    clock->advance(0.1);
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::timedOut) });

    // An event that arrives at the deadline, before the watchdog's turn came, ends the same way.
    results.clear();
    start();
    clock->jump(30);
    http->head(200, { { "Content-Type", "application/json" } });
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::timedOut) });
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(ServiceProfileClientTest, SessionThatExpiresInFlightChangesTheOutcome)
{
    client->setSession(session(10));
    start();
    wallClock += std::chrono::seconds(10);
    http->head(200, { { "Content-Type", "application/json" } });
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::sessionChanged) });
}

struct ReplyCase {
    const char* name;
    int status;
    Headers headers;
    std::vector<std::string> chunks;
    std::string expected;
};

std::vector<ReplyCase> replyCases()
{
    const Headers json { { "Content-Type", "application/json" } };
    auto withLength = [&](const std::string& length) {
        Headers headers = json;
        headers.emplace_back("Content-Length", length);
        return headers;
    };
    const std::string moved = R"({"error":"profile_moved","moved":{"profile":")" + std::string(32, 'a')
        + R"(","username":"red","region":"johto-redux"}})";
    const std::string loggedOut = R"({"state":"logged_out"})";
    const std::string invalid = errorText(Case::invalidResponse);
    const std::string tooLarge = errorText(Case::responseTooLarge);
    return {
        { "plain", 200, json, { loggedOut }, "reply" },
        { "media type in mixed case with charset", 200,
            { { "content-type", " Application/JSON ; charset=utf-8" } }, { loggedOut }, "reply" },
        { "other media type", 200, { { "Content-Type", "text/json" } }, { loggedOut }, invalid },
        { "other media type on 401", 401, { { "Content-Type", "text/html" } }, { "" }, invalid },
        { "other media type on 500", 500, { { "Content-Type", "text/html" } }, { "" }, invalid },
        { "no media type", 200, {}, { loggedOut }, invalid },
        { "identity in capitals", 200,
            { { "Content-Type", "application/json" }, { "Content-Encoding", "IDENTITY" } }, { loggedOut },
            "reply" },
        { "gzip", 200, { { "Content-Type", "application/json" }, { "Content-Encoding", "gzip" } },
            { loggedOut }, invalid },
        { "length 0", 200, withLength("0"), {}, tooLarge },
        { "length 65537", 200, withLength("65537"), {}, tooLarge },
        { "length with plus", 200, withLength("+22"), { loggedOut }, tooLarge },
        { "length empty", 200, withLength(""), { loggedOut }, tooLarge },
        { "length 65536", 404, withLength("65536"), { std::string(65536, ' ') },
            errorText(Case::httpStatus) + " 404" },
        { "body longer than announced", 200, withLength("5"), { "123", "456" }, invalid },
        { "body shorter than announced", 200, withLength("50"), { loggedOut }, invalid },
        { "70000 bytes unannounced", 200, json, { std::string(40000, ' '), std::string(30000, ' ') },
            tooLarge },
        { "401 whatever body", 401, json, { loggedOut }, errorText(Case::credentialRejected) },
        { "moved", 409, json, { moved },
            errorText(Case::moved) + " " + std::string(32, 'a') + "/red/johto-redux" },
        { "moved upper-case profile", 409, json,
            { R"({"error":"profile_moved","moved":{"profile":")" + std::string(32, 'A')
                + R"(","username":"red","region":"johto-redux"}})" },
            errorText(Case::server) + " profile_moved" },
        { "moved name of 25", 409, json,
            { R"({"error":"profile_moved","moved":{"profile":")" + std::string(32, 'a') + R"(","username":")"
                + std::string(25, 'r') + R"(","region":"johto-redux"}})" },
            errorText(Case::server) + " profile_moved" },
        { "moved without home", 409, json, { R"({"error":"profile_moved"})" },
            errorText(Case::server) + " profile_moved" },
        { "server code", 403, json, { R"({"error":"email_required"})" },
            errorText(Case::server) + " email_required" },
        { "code in capitals", 403, json, { R"({"error":"Email_required"})" },
            errorText(Case::httpStatus) + " 403" },
        { "code with hyphen", 403, json, { R"({"error":"email-required"})" },
            errorText(Case::httpStatus) + " 403" },
        { "code of 65", 403, json, { R"({"error":")" + std::string(65, 'e') + R"("})" },
            errorText(Case::httpStatus) + " 403" },
        { "body not json", 403, json, { "<html>" }, errorText(Case::httpStatus) + " 403" },
        { "302 not followed", 302, json, { "{}" }, errorText(Case::httpStatus) + " 302" },
        { "200 refused by the reader", 200, json, { R"({"state":"logged_in"})" }, invalid },
    };
}

TEST_F(ServiceProfileClientTest, JudgesTheReplyHeadSizeAndStatus)
{
    for (const auto& entry : replyCases()) {
        results.clear();
        start();
        http->head(entry.status, entry.headers);
        for (const auto& chunk : entry.chunks) {
            if (results.empty())
                http->body(chunk);
        }
        if (results.empty())
            http->complete();
        EXPECT_EQ(results, std::vector<std::string> { entry.expected }) << entry.name;
        EXPECT_EQ(clock->pending(), 0u) << entry.name;
    }
}

TEST_F(ServiceProfileClientTest, TransportFailuresAndOutOfOrderEvents)
{
    start();
    http->complete(prylnetwork::HTTPFailure::network(-1001));
    start();
    http->complete(prylnetwork::HTTPFailure::invalidResponse());
    start();
    http->body("{}");
    start();
    http->complete();
    start();
    http->head(200, { { "Content-Type", "application/json" } });
    http->head(200, { { "Content-Type", "application/json" } });
    const std::string invalid = errorText(Case::invalidResponse);
    EXPECT_EQ(results,
        (std::vector<std::string> {
            errorText(Case::network) + " -1001", invalid, invalid, invalid, invalid }));
}

TEST_F(ServiceProfileClientTest, SynchronousRefusalOfTheTransportEndsTheJobOnce)
{
    struct Refusing final : prylnetwork::SpeechHTTPClient {
        prylnetwork::SpeechCancellation start(prylnetwork::HTTPRequest, prylnetwork::SpeechTLSPolicy,
            prylnetwork::HTTPEventHandler event) override
        {
            event(prylnetwork::HTTPEvent::completed(prylnetwork::HTTPFailure::invalidResponse()));
            return {};
        }
    };
    auto server = ServiceProfile::make("Tellurim", "https://play.example.org", "account-1",
        ServiceProfile::Trust::systemTrust, {}, "af_heart", std::nullopt);
    auto refusing = ServiceProfileClient::create(server, std::make_shared<Refusing>(), clock);
    refusing->setActive(true);
    refusing->start(
        A::Capabilities {}, [this](ServiceProfileResult result) { results.push_back(outcome(result)); });
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::invalidResponse) });
    EXPECT_EQ(clock->pending(), 0u);
}

TEST(ServiceProfileClientCreationTests, RefusesAnInvalidServerProfile)
{
    ServiceProfile broken { 2, "Tellurim", "https://play.example.org", "account-1",
        ServiceProfile::Trust::systemTrust, {}, "af_heart", std::nullopt };
    EXPECT_ANY_THROW(ServiceProfileClient::create(broken, std::make_shared<doubles::ScriptedHTTPClient>(),
        std::make_shared<doubles::ManualScheduler>()));
}

} // namespace
} // namespace prylservices
