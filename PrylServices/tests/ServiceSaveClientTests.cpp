#include "PrylServices/ServiceSaveClient.hpp"

#include "ServiceRoadFixture.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices::saveclienttests {
namespace {

using testsupport::runTask;

using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveReply;
using Case = ServiceSaveError::Case;
using Headers = std::vector<std::pair<std::string, std::string>>;

const std::string rom(40, 'a');
const std::string session(32, '5');
const std::string endedReply = R"({"state":"ended","rom":")" + rom + R"(","session":")" + session + R"("})";

// One line per outcome, so tests compare results as text.
std::string outcome(const ServiceSaveResult& result)
{
    if (const auto* reply = std::get_if<ServiceSaveReply>(&result))
        return "reply " + reply->playerID + " " + std::to_string(reply->credentialRevision);
    return doubles::ServiceRoadTest::errorText(std::get<ServiceSaveError>(result));
}

std::string failureText(ServiceSaveError error)
{
    return outcome(error);
}

class ServiceSaveClientTest : public doubles::ServiceRoadTest {
protected:
    void SetUp() override
    {
        ServiceRoadTest::SetUp();
        client->setActive(true);
    }

    prylnetwork::SpeechCancellation start(
        ServiceSaveAction action = { ServiceSaveAction::End { rom, session } })
    {
        return client->start(
            std::move(action), [this](ServiceSaveResult result) { results.push_back(outcome(result)); });
    }

    std::string reply() const { return "reply player-1 " + std::to_string(account->credentialRevision()); }

    std::shared_ptr<ServiceSaveClient> client = std::make_shared<ServiceSaveClient>(account, http, clock);
    std::vector<std::string> results;
};

TEST_F(ServiceSaveClientTest, PostsTheActionUnderTheBearerCredential)
{
    start();
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& request = http->sent.back().request;
    EXPECT_EQ(request.url.toString().toStdString(), "https://play.example.org/quor/v2/save");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.timeout, std::chrono::seconds(15));
    const std::string body(request.body.begin(), request.body.end());
    EXPECT_EQ(body, R"({"action":"end","rom":")" + rom + R"(","session":")" + session + R"("})");
    EXPECT_EQ(request.headers,
        (Headers { { "Content-Type", "application/json" }, { "Accept", "application/json" },
            { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(body.size()) },
            { "Authorization", "Bearer " + token } }));
    http->reply(200, endedReply);
    EXPECT_EQ(results, std::vector<std::string> { reply() });
    EXPECT_TRUE(*http->sent.back().cancelled);
    EXPECT_EQ(clock->pending(), 0u);
}

struct HeadCase {
    const char* name;
    Headers headers;
    std::string body;
    std::string expected; // empty: the reply is accepted
    int status = 200;
};

class ServiceSaveClientHead : public ServiceSaveClientTest,
                              public ::testing::WithParamInterface<HeadCase> { };

TEST_P(ServiceSaveClientHead, ChecksTheReplyHeadAndSize)
{
    start();
    http->head(GetParam().status, GetParam().headers);
    if (results.empty() && !GetParam().body.empty())
        http->body(GetParam().body);
    if (results.empty())
        http->complete();
    const std::string expected = GetParam().expected.empty() ? reply() : GetParam().expected;
    EXPECT_EQ(results, std::vector<std::string> { expected });
    EXPECT_EQ(account->token(ServiceAccount::credentialID), token);
}

const std::string invalidResponse = failureText(ServiceSaveError(Case::invalidResponse));
const std::string tooLarge = failureText(ServiceSaveError(Case::responseTooLarge));
const std::string json = "application/json";

std::string padded(std::size_t size)
{
    return endedReply + std::string(size - endedReply.size(), ' ');
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceSaveClientHead,
    testing::Values(HeadCase { "mixedCaseWithCharset",
                        { { "Content-Type", " Application/JSON; charset=utf-8" } }, endedReply, "" },
        HeadCase { "textJson", { { "Content-Type", "text/json" } }, endedReply, invalidResponse },
        HeadCase { "noContentType", {}, endedReply, invalidResponse },
        HeadCase { "gzip", { { "Content-Type", json }, { "Content-Encoding", "gzip" } }, endedReply,
            invalidResponse },
        HeadCase { "identityInCapitals", { { "Content-Type", json }, { "Content-Encoding", "IDENTITY" } },
            endedReply, "" },
        HeadCase {
            "zeroLength", { { "Content-Type", json }, { "Content-Length", "0" } }, "", invalidResponse },
        HeadCase {
            "signedLength", { { "Content-Type", json }, { "Content-Length", "+5" } }, "", invalidResponse },
        HeadCase {
            "lengthOverLimit", { { "Content-Type", json }, { "Content-Length", "180225" } }, "", tooLarge },
        HeadCase { "shorterThanAnnounced", { { "Content-Type", json }, { "Content-Length", "500" } },
            endedReply, invalidResponse },
        HeadCase { "bodyAtLimit", { { "Content-Type", json } }, padded(180224), "" },
        HeadCase { "bodyOverLimit", { { "Content-Type", json } }, padded(180225), tooLarge },
        HeadCase { "emptyBody", { { "Content-Type", json } }, "", invalidResponse },
        HeadCase { "undecodableBody", { { "Content-Type", json } }, R"({"state":"ended"})", invalidResponse },
        HeadCase { "serverError", { { "Content-Type", json } }, endedReply,
            failureText(ServiceSaveError::httpStatus(500)), 500 },
        HeadCase { "capitalRejected", { { "X-Tellurim-Auth", "Rejected" } }, "",
            failureText(ServiceSaveError::httpStatus(401)), 401 },
        HeadCase { "spacedRejected", { { "X-Tellurim-Auth", " rejected" } }, "",
            failureText(ServiceSaveError::httpStatus(401)), 401 },
        HeadCase { "unmarked401", {}, "", failureText(ServiceSaveError::httpStatus(401)), 401 }),
    [](const testing::TestParamInfo<HeadCase>& info) { return info.param.name; });

TEST_F(ServiceSaveClientTest, RejectedCredentialClearsOnlyTheTokenItUsed)
{
    const std::size_t storageOperations = storage->log.size();
    start();
    http->head(401, { { "X-Tellurim-Auth", "rejected" } });
    EXPECT_EQ(results, std::vector<std::string> { failureText(ServiceSaveError(Case::credentialRejected)) });
    EXPECT_EQ(account->token(ServiceAccount::credentialID), std::nullopt);
    // The account stores the dropped token in the background.
    EXPECT_TRUE(testsupport::waitUntil([&] { return storage->log.size() > storageOperations; }));
}

TEST_F(ServiceSaveClientTest, TransportFailuresKeepTheirCode)
{
    start();
    http->complete(prylnetwork::HTTPFailure::network(-1009));
    start();
    http->head(200, { { "Content-Type", json } });
    http->head(200, { { "Content-Type", json } });
    EXPECT_EQ(results,
        (std::vector<std::string> { failureText(ServiceSaveError::network(-1009)), invalidResponse }));
}

TEST_F(ServiceSaveClientTest, OneRequestAtATimeUntilTheConnectionIsReset)
{
    start();
    start();
    EXPECT_EQ(results, std::vector<std::string> { failureText(ServiceSaveError(Case::busy)) });
    EXPECT_EQ(http->sent.size(), 1u);
    client->resetConnection();
    EXPECT_TRUE(*http->sent.back().cancelled);
    start();
    http->reply(200, endedReply);
    EXPECT_EQ(results,
        (std::vector<std::string> { failureText(ServiceSaveError(Case::busy)),
            failureText(ServiceSaveError(Case::cancelled)), reply() }));
}

TEST_F(ServiceSaveClientTest, DeactivationCancelsAtOnceAndIgnoresTheLateReply)
{
    start();
    auto late = http->sent.back().event;
    client->setActive(false);
    EXPECT_EQ(results, std::vector<std::string> { failureText(ServiceSaveError(Case::cancelled)) });
    late(prylnetwork::HTTPEvent::response(prylnetwork::HTTPHead(200, { { "Content-Type", json } })));
    late(prylnetwork::HTTPEvent::completed());
    start();
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(results.back(), failureText(ServiceSaveError(Case::unavailable)));
}

TEST_F(ServiceSaveClientTest, ShutDownClientStaysUnavailable)
{
    client->shutdown();
    client->setActive(true);
    start();
    EXPECT_EQ(results, std::vector<std::string> { failureText(ServiceSaveError(Case::unavailable)) });
    EXPECT_TRUE(http->sent.empty());
}

TEST_F(ServiceSaveClientTest, RefusedActionSendsNothing)
{
    auto token = start({ ServiceSaveAction::End { rom, "not-a-session" } });
    token.cancel();
    EXPECT_EQ(results, std::vector<std::string> { failureText(ServiceSaveError(Case::invalidRequest)) });
    EXPECT_TRUE(http->sent.empty());
}

TEST_F(ServiceSaveClientTest, CancelledTokenEndsTheRequest)
{
    start().cancel();
    EXPECT_EQ(results, std::vector<std::string> { failureText(ServiceSaveError(Case::cancelled)) });
    EXPECT_TRUE(*http->sent.back().cancelled);
}

TEST_F(ServiceSaveClientTest, TimeBudgetHoldsEvenWhileEventsArrive)
{
    start();
    clock->advance(15);
    EXPECT_EQ(results, std::vector<std::string> { failureText(ServiceSaveError(Case::timedOut)) });
    start();
    http->head(200, { { "Content-Type", json } });
    clock->jump(15);
    http->body(endedReply);
    EXPECT_EQ(results.back(), failureText(ServiceSaveError(Case::timedOut)));
}

TEST_F(ServiceSaveClientTest, ReplyAfterTheTokenChangedIsAccountChanged)
{
    start();
    http->head(200, { { "Content-Type", json } });
    runTask(account->apply(ServiceProvisioning::make(profile(), "bearer-token-9876543210")));
    http->body(endedReply);
    EXPECT_EQ(results, std::vector<std::string> { failureText(ServiceSaveError(Case::accountChanged)) });
}

} // namespace
} // namespace prylservices::saveclienttests
