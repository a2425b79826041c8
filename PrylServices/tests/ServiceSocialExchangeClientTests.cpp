#include "PrylServices/social/ServiceSocialExchangeClient.hpp"

#include "PrylServices/tests/SignedInClientTest.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <string>

namespace socialclienttests {

using namespace prylservices;
using social::ServiceSocialExchangeError;
using social::ServiceSocialExchangeRequest;
using social::SocialJSON;
using ErrorCase = ServiceSocialExchangeError::Case;

const std::string token = "social-token-0123456789";
const std::string nonce = "00112233445566778899aabbccddeeff";
const std::string session(32, 'c');

std::string replyTo(
    const std::string& action, const std::string& player = "player-a", const std::string& replyNonce = nonce)
{
    return R"({"action":")" + action + R"(","nonce":")" + replyNonce + R"(","profile":")" + player
        + R"(","result":{"exchanges":[]},"v":1})";
}

class SocialClientTest : public doubles::SignedInClientTest<social::ServiceSocialExchangeClient> {
protected:
    SocialClientTest()
        : SignedInClientTest(token)
    {
    }

    void send(const std::string& action, std::optional<std::string> sessionID = {})
    {
        client->start(ServiceSocialExchangeRequest::make(action, {}, nonce), std::move(sessionID),
            [this](social::ServiceSocialExchangeOutcome outcome) { outcomes.push_back(std::move(outcome)); });
    }
};

TEST_F(SocialClientTest, PostsTheBodyUnderTheProfilePrefixAndReadsTheResult)
{
    send("inventory", session);
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& request = http->sent.front().request;
    EXPECT_EQ(request.url.toString().toStdString(), "https://play.example.org/quor/v1/social-exchange");
    const std::string body
        = R"({"action":"inventory","nonce":")" + nonce + R"(","profile":"player-a","v":1})";
    EXPECT_EQ(std::string(request.body.begin(), request.body.end()), body);
    const std::vector<std::pair<std::string, std::string>> headers { { "Content-Type", "application/json" },
        { "Accept", "application/json" }, { "Accept-Encoding", "identity" },
        { "Content-Length", std::to_string(body.size()) }, { "Authorization", "Bearer " + token },
        { "X-Quor-Save-Session", session } };
    EXPECT_EQ(request.headers, headers);
    http->reply(200, replyTo("inventory"));
    ASSERT_EQ(outcomes.size(), 1u);
    const auto* reply = std::get_if<social::ServiceSocialExchangeReply>(&outcomes.front());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->playerID, "player-a");
    EXPECT_EQ(reply->credentialRevision, account->credentialRevision());
    EXPECT_EQ(reply->result, SocialJSON::object({ { "exchanges", SocialJSON::array({}) } }));
}

// The work poll may share a kept connection; every other action keeps a fresh one.
TEST_F(SocialClientTest, OnlyTheWorkPollIsSentAsReadOnly)
{
    send("work");
    http->reply(200, replyTo("work"));
    send("cancel");
    ASSERT_EQ(http->sent.size(), 2u);
    EXPECT_TRUE(http->sent[0].request.readOnly);
    EXPECT_FALSE(http->sent[1].request.readOnly);
}

struct SessionCase {
    const char* name;
    const char* action;
    std::optional<std::string> session;
    bool sent;
};

class SocialClientSession : public SocialClientTest, public testing::WithParamInterface<SessionCase> { };

TEST_P(SocialClientSession, IsSentExactlyWhenTheRequestNeedsOne)
{
    send(GetParam().action, GetParam().session);
    EXPECT_EQ(http->sent.size(), GetParam().sent ? 1u : 0u);
    if (!GetParam().sent)
        EXPECT_EQ(onlyError(), ServiceSocialExchangeError(ErrorCase::invalidRequest));
}

INSTANTIATE_TEST_SUITE_P(Sessions, SocialClientSession,
    testing::Values(SessionCase { "acceptWithSession", "accept", session, true },
        SessionCase { "proposeWithSession", "propose", session, true },
        SessionCase { "workWithoutSession", "work", std::nullopt, true },
        SessionCase { "workWithSession", "work", session, false },
        SessionCase { "acceptWithoutSession", "accept", std::nullopt, false },
        SessionCase { "upperCaseSession", "inventory", std::string(31, 'c') + "C", false },
        SessionCase { "shortSession", "inventory", std::string(31, 'c'), false }),
    [](const auto& info) { return std::string(info.param.name); });

struct HeadCase {
    const char* name;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<ServiceSocialExchangeError> error; // none: the reply is read
};

class SocialClientHead : public SocialClientTest, public testing::WithParamInterface<HeadCase> { };

TEST_P(SocialClientHead, DecidesTheOutcome)
{
    const std::size_t storageOperations = storage->log.size();
    send("work");
    http->head(GetParam().status, GetParam().headers);
    if (outcomes.empty()) {
        http->body(GetParam().body);
        if (outcomes.empty())
            http->complete();
    }
    ASSERT_EQ(outcomes.size(), 1u);
    if (GetParam().error)
        EXPECT_EQ(onlyError(), GetParam().error);
    else
        EXPECT_TRUE(std::holds_alternative<social::ServiceSocialExchangeReply>(outcomes.front()));
    // Only the rejection drops the token, and the account stores that in the background.
    const bool rejected = GetParam().error == ServiceSocialExchangeError(ErrorCase::credentialRejected);
    EXPECT_EQ(account->token(ServiceAccount::credentialID).has_value(), !rejected);
    if (rejected)
        EXPECT_TRUE(testsupport::waitUntil([&] { return storage->log.size() > storageOperations; }));
}

std::string paddedTo(std::string json, std::size_t size)
{
    json.resize(size, ' ');
    return json;
}

const std::vector<std::pair<std::string, std::string>> json { { "Content-Type", "application/json" } };

INSTANTIATE_TEST_SUITE_P(Replies, SocialClientHead,
    testing::Values(HeadCase { "refusalKeepsItsBlank", 409, { { "X-Quor-Social-Refusal", " peer away" } }, "",
                        ServiceSocialExchangeError::refused(" peer away") },
        HeadCase { "refusalOfTheLongestLength", 409, { { "X-Quor-Social-Refusal", std::string(200, 'r') } },
            "", ServiceSocialExchangeError::refused(std::string(200, 'r')) },
        HeadCase { "refusalTooLong", 409, { { "X-Quor-Social-Refusal", std::string(201, 'r') } }, "",
            ServiceSocialExchangeError::httpStatus(409) },
        HeadCase { "refusalEmpty", 409, { { "X-Quor-Social-Refusal", "" } }, "",
            ServiceSocialExchangeError::httpStatus(409) },
        HeadCase { "refusalNotAscii", 409, { { "X-Quor-Social-Refusal", "caf\xc3\xa9" } }, "",
            ServiceSocialExchangeError::httpStatus(409) },
        HeadCase { "ledgerRefusalHeader", 409, { { "X-Quor-Trade-Refusal", "busy" } }, "",
            ServiceSocialExchangeError::httpStatus(409) },
        HeadCase { "credentialRejected", 401, { { "X-Tellurim-Auth", "rejected" } }, "",
            ServiceSocialExchangeError(ErrorCase::credentialRejected) },
        HeadCase { "announcedTooLarge", 200,
            { { "Content-Type", "application/json" }, { "Content-Length", "524289" } }, replyTo("work"),
            ServiceSocialExchangeError(ErrorCase::responseTooLarge) },
        HeadCase { "bodyTooLarge", 200, json, paddedTo(replyTo("work"), 524289),
            ServiceSocialExchangeError(ErrorCase::responseTooLarge) },
        HeadCase { "bodyOfTheLimit", 200,
            { { "Content-Type", "application/json" }, { "Content-Length", "524288" } },
            paddedTo(replyTo("work"), 524288), std::nullopt },
        HeadCase { "anotherNonce", 200, json, replyTo("work", "player-a", std::string(32, 'f')),
            ServiceSocialExchangeError(ErrorCase::invalidResponse) },
        HeadCase { "anotherAction", 200, json, replyTo("cancel"),
            ServiceSocialExchangeError(ErrorCase::invalidResponse) },
        HeadCase { "anotherPlayer", 200, json, replyTo("work", "player-b"),
            ServiceSocialExchangeError(ErrorCase::invalidResponse) },
        HeadCase { "textReply", 200, { { "Content-Type", "text/plain" } }, replyTo("work"),
            ServiceSocialExchangeError(ErrorCase::invalidResponse) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocialClientTest, AReplyAfterSwitchingOffIsIgnored)
{
    send("work");
    client->setActive(false);
    EXPECT_EQ(onlyError(), ServiceSocialExchangeError(ErrorCase::cancelled));
    EXPECT_TRUE(*http->sent.front().cancelled);
    http->reply(200, replyTo("work"));
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(SocialClientTest, TheWatchdogEndsASilentRequestAfterFifteenSeconds)
{
    send("work");
    clock->advance(14.9);
    EXPECT_TRUE(outcomes.empty());
    clock->advance(0.1);
    EXPECT_EQ(onlyError(), ServiceSocialExchangeError(ErrorCase::timedOut));
}

} // namespace socialclienttests
