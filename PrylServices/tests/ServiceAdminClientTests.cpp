#include "PrylServices/admin/ServiceAdminClient.hpp"

#include "AdminSamples.hpp"
#include "ClientDoubles.hpp"
#include "LoginSessionClientFixture.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace adminclienttests {

using namespace adminsamples;
using A = ServiceAdminAction;
using Case = prylnetwork::ServiceProfileError::Case;
using Headers = std::vector<std::pair<std::string, std::string>>;
using prylnetwork::ServiceProfileError;

// One line per outcome, so tests compare results as text.
std::string outcome(const ServiceAdminResult& result)
{
    if (const auto* reply = std::get_if<ServiceAdminReply>(&result))
        return "reply " + std::to_string(reply->index());
    const auto& error = std::get<ServiceProfileError>(result);
    const std::string text = ServiceProfileError::text(error.kind());
    switch (error.kind()) {
    case Case::httpStatus:
    case Case::network:
        return text + " " + std::to_string(error.status());
    case Case::server:
        return text + " " + error.code();
    default:
        return text;
    }
}

std::string errorText(Case errorCase)
{
    return ServiceProfileError::text(errorCase);
}

const std::string statusReply = R"({"v":1,"state":"admin_status","actor_profile":"op-7","eligible":false})";
const std::string statusIndex = "reply 0";

class ServiceAdminClientTest : public doubles::LoginSessionClientTest<ServiceAdminClient> {
protected:
    prylnetwork::SpeechCancellation start(A request = action(A::Status {}))
    {
        return client->start(
            std::move(request), [this](ServiceAdminResult result) { results.push_back(outcome(result)); });
    }
};

TEST_F(ServiceAdminClientTest, PostsTheActionUnderThePathPrefixWithTheBearerToken)
{
    start();
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& sent = http->sent[0];
    EXPECT_EQ(sent.request.url.toString().toStdString(), "https://play.example.org:8443/quor/v3/admin");
    EXPECT_EQ(sent.request.method, "POST");
    EXPECT_EQ(sent.request.timeout, std::chrono::seconds(30));
    EXPECT_EQ(sent.tls.kind(), prylnetwork::SpeechTLSPolicy::Case::pinnedSPKI);
    const std::string body = R"({"action":"status","actor_profile":"op-7","v":1})";
    EXPECT_EQ(std::string(sent.request.body.begin(), sent.request.body.end()), body);
    const Headers expected { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(body.size()) },
        { "Authorization", "Bearer bearer-token-0123456789" } };
    EXPECT_EQ(sent.request.headers, expected);

    http->reply(200, statusReply);
    EXPECT_EQ(results, std::vector<std::string> { statusIndex });
}

// The gift poll may share a kept connection; every other action keeps a fresh one.
TEST_F(ServiceAdminClientTest, OnlyTheGiftPollIsSentAsReadOnly)
{
    start(action(A::GiftPoll {})).cancel();
    start();
    ASSERT_EQ(http->sent.size(), 2u);
    EXPECT_TRUE(http->sent[0].request.readOnly);
    EXPECT_FALSE(http->sent[1].request.readOnly);
}

TEST_F(ServiceAdminClientTest, AReplyToAnotherRequestIsBroken)
{
    start(action(A::Roster { std::nullopt, 10 }));
    http->reply(200, statusReply);
    start(action(A::AnnounceCancel { operation }));
    http->reply(200,
        R"({"v":1,"state":"admin_announced","operation":")" + operation
            + R"(","action":"announce","audit_id":2})");
    EXPECT_EQ(results, std::vector<std::string>(2, errorText(Case::invalidResponse)));
}

TEST_F(ServiceAdminClientTest, GrantsAreJudgedByTheWallClock)
{
    const auto request = action(A::Native { spawnItem(), false });
    const std::string grant
        = R"({"v":1,"state":"admin_native_authorized","actor_profile":"op-7","operation":")" + operation
        + R"(","purpose":"spawn_item","rom":")" + kantoROM + R"(","generation":42,"request_sha256":")"
        + anyDigest + R"(","expires_at":1800000010,"audit_id":4})";
    start(request);
    http->reply(200, grant);
    wallClock += std::chrono::seconds(10);
    start(request);
    http->reply(200, grant);
    EXPECT_EQ(results, (std::vector<std::string> { "reply 4", errorText(Case::invalidResponse) }));
}

struct ReplyCase {
    const char* name;
    int status;
    Headers headers;
    std::vector<std::string> chunks;
    std::string expected;
};

TEST_F(ServiceAdminClientTest, ChecksTheExchangeAsItArrives)
{
    const Headers json { { "Content-Type", "application/json" } };
    const auto withLength = [&](const std::string& length) {
        Headers headers = json;
        headers.emplace_back("Content-Length", length);
        return headers;
    };
    const std::string invalid = errorText(Case::invalidResponse);
    const std::string tooLarge = errorText(Case::responseTooLarge);
    const std::string padded = statusReply + std::string(65536 - statusReply.size(), ' ');
    const std::vector<ReplyCase> cases {
        { "media type in another case with a parameter", 200,
            { { "content-type", "Application/JSON; charset=utf-8" } }, { statusReply }, statusIndex },
        { "no media type", 200, {}, { statusReply }, invalid },
        { "other media type on 401", 401, { { "Content-Type", "text/html" } }, { "" }, invalid },
        { "401 whatever it says", 401, json, { R"({"error":"admin_required"})" },
            errorText(Case::credentialRejected) },
        { "identity in upper case", 200,
            { { "Content-Type", "application/json" }, { "Content-Encoding", "IDENTITY" } }, { statusReply },
            statusIndex },
        { "gzip", 200, { { "Content-Type", "application/json" }, { "Content-Encoding", "gzip" } },
            { statusReply }, invalid },
        { "declared 0", 200, withLength("0"), {}, tooLarge },
        { "declared 65537", 200, withLength("65537"), {}, tooLarge },
        { "declared with a sign", 200, withLength("+5"), {}, tooLarge },
        { "declared empty", 200, withLength(""), {}, tooLarge },
        { "65536 bytes declared", 200, withLength("65536"), { padded }, statusIndex },
        { "65537 bytes undeclared", 200, json, { padded, " " }, tooLarge },
        { "longer than declared", 200, withLength("3"), { "{}  " }, invalid },
        { "shorter than declared", 200, withLength("90"), { statusReply }, invalid },
        { "refusal", 403, json, { R"({"error":"admin_required"})" },
            errorText(Case::server) + " admin_required" },
        { "refusal code in upper case", 403, json, { R"({"error":"Admin"})" },
            errorText(Case::httpStatus) + " 403" },
        { "refusal code with a digit", 403, json, { R"({"error":"admin2"})" },
            errorText(Case::httpStatus) + " 403" },
        { "refusal code of 65", 403, json, { R"({"error":")" + std::string(65, 'a') + R"("})" },
            errorText(Case::httpStatus) + " 403" },
        { "refusal not JSON", 403, json, { "no" }, errorText(Case::httpStatus) + " 403" },
        { "refusal with an empty body", 403, json, {}, errorText(Case::httpStatus) + " 403" },
    };
    for (const auto& sample : cases) {
        results.clear();
        start();
        http->head(sample.status, sample.headers);
        for (const auto& chunk : sample.chunks)
            if (results.empty())
                http->body(chunk);
        if (results.empty())
            http->complete();
        EXPECT_EQ(results, std::vector<std::string> { sample.expected }) << sample.name;
    }
}

TEST_F(ServiceAdminClientTest, BodyBeforeHeadOrSecondHeadIsBroken)
{
    start();
    http->body("{}");
    start();
    http->head(200, { { "Content-Type", "application/json" } });
    http->head(200, { { "Content-Type", "application/json" } });
    start();
    http->complete(prylnetwork::HTTPFailure::network(-1009));
    EXPECT_EQ(results,
        (std::vector<std::string> { errorText(Case::invalidResponse), errorText(Case::invalidResponse),
            errorText(Case::network) + " -1009" }));
}

TEST_F(ServiceAdminClientTest, RefusesBeforeSendingAndSaysWhy)
{
    client->setActive(false);
    start();
    client->setActive(true);
    client->setSession(std::nullopt);
    start();
    client->setSession(session(1));
    wallClock += std::chrono::seconds(1);
    start();
    client->setSession(session());
    start(A { "op 7", A::Status {} });
    start();
    start();
    EXPECT_EQ(results,
        (std::vector<std::string> { errorText(Case::unavailable), errorText(Case::credentialRejected),
            errorText(Case::credentialRejected), errorText(Case::invalidRequest), errorText(Case::busy) }));
    EXPECT_EQ(http->sent.size(), 1u);

    client->shutdown();
    EXPECT_EQ(results.back(), errorText(Case::cancelled));
    client->setActive(true);
    start();
    EXPECT_EQ(results.back(), errorText(Case::unavailable));
}

TEST_F(ServiceAdminClientTest, ChangesOfTheClientEndTheRequestInFlight)
{
    start();
    EXPECT_ANY_THROW(client->setSession(session(-1)));
    EXPECT_TRUE(results.empty());
    client->setSession(session(60));
    start();
    client->reset();
    start();
    client->setActive(false);
    client->setActive(true);
    auto token = start();
    token.cancel();
    token.cancel();
    EXPECT_EQ(results, std::vector<std::string>(4, errorText(Case::cancelled)));
    EXPECT_EQ(client->session(), session(60));
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(ServiceAdminClientTest, WatchdogDeadlineAndExpiredSessionEndTheRequest)
{
    start();
    clock->advance(29.9);
    EXPECT_TRUE(results.empty());
    clock->advance(0.1);
    start();
    clock->jump(30);
    http->head(200, { { "Content-Type", "application/json" } });
    client->setSession(session(10));
    start();
    wallClock += std::chrono::seconds(10);
    http->head(200, { { "Content-Type", "application/json" } });
    EXPECT_EQ(results,
        (std::vector<std::string> {
            errorText(Case::timedOut), errorText(Case::timedOut), errorText(Case::sessionChanged) }));
}

} // namespace adminclienttests
} // namespace prylservices
