#include "PrylServices/ServiceTradeClient.hpp"

#include "PrylServices/tests/SignedInClientTest.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <string>

namespace directtradeclienttests {

using namespace prylservices;
using pryltrade::ServiceTradeAction;
using pryltrade::ServiceTradeContext;
using pryltrade::ServiceTradeError;
using pryltrade::ServiceTradeReply;
using ErrorCase = ServiceTradeError::Case;

const std::string rom(40, 'a');
const std::string idleReply = R"({"lineage":"0000abcd","rom":")" + rom + R"(","state":"idle"})";

class DirectTradeClientTest : public doubles::SignedInClientTest<trade::ServiceTradeClient> {
protected:
    DirectTradeClientTest()
        : SignedInClientTest("trade-token-0123456789")
    {
    }

    void send(ServiceTradeAction action = ServiceTradeAction { ServiceTradeAction::Poll {} })
    {
        client->start(context, std::move(action),
            [this](trade::ServiceTradeOutcome outcome) { outcomes.push_back(std::move(outcome)); });
    }

    ServiceTradeContext context = ServiceTradeContext::make(rom, "0000abcd");
};

TEST_F(DirectTradeClientTest, PostsThePollWithoutASessionAndReadsTheReplyInItsContext)
{
    send();
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& request = http->sent.front().request;
    EXPECT_EQ(request.url.toString().toStdString(), "https://play.example.org/quor/v2/trade");
    const std::string body = R"({"action":"poll","lineage":"0000abcd","rom":")" + rom + R"("})";
    EXPECT_EQ(std::string(request.body.begin(), request.body.end()), body);
    const std::vector<std::pair<std::string, std::string>> headers { { "Content-Type", "application/json" },
        { "Accept", "application/json" }, { "Accept-Encoding", "identity" },
        { "Content-Length", std::to_string(body.size()) },
        { "Authorization", "Bearer trade-token-0123456789" } };
    EXPECT_EQ(request.headers, headers);
    http->reply(200, idleReply);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(std::get<ServiceTradeReply>(outcomes.front()),
        (ServiceTradeReply {
            context, "player-a", account->credentialRevision(), ServiceTradeReply::Plain::idle }));
}

TEST_F(DirectTradeClientTest, ABodyTheCodecRefusesIsNeverSent)
{
    pryltrade::fixtures::MonFields fields;
    fields.species = 25;
    const pryltrade::PartyMon mon = pryltrade::fixtures::encryptedMon(fields);
    for (const ServiceTradeAction& action :
        { ServiceTradeAction { ServiceTradeAction::Request { "player-a", mon, 0 } },
            ServiceTradeAction { ServiceTradeAction::Request { "player-b", mon, 6 } },
            ServiceTradeAction { ServiceTradeAction::Cancel { "not-an-id" } } }) {
        outcomes.clear();
        send(action);
        EXPECT_EQ(onlyError(), ServiceTradeError(ErrorCase::invalidRequest));
    }
    EXPECT_TRUE(http->sent.empty());
}

struct HeadCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string body;
    ServiceTradeError error;
};

class DirectTradeClientHead : public DirectTradeClientTest, public testing::WithParamInterface<HeadCase> { };

TEST_P(DirectTradeClientHead, EndsTheJob)
{
    send();
    http->head(GetParam().status, GetParam().headers);
    if (outcomes.empty()) {
        http->body(GetParam().body);
        if (outcomes.empty())
            http->complete();
    }
    EXPECT_EQ(onlyError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Replies, DirectTradeClientHead,
    testing::Values(HeadCase { "conflictHasNoRefusal", { { "X-Quor-Trade-Refusal", "busy" } }, 409, "",
                        ServiceTradeError::httpStatus(409) },
        HeadCase { "announcedTooLarge",
            { { "Content-Type", "application/json" }, { "Content-Length", "4097" } }, 200, idleReply,
            ServiceTradeError(ErrorCase::responseTooLarge) },
        HeadCase { "bodyTooLarge", { { "Content-Type", "application/json" } }, 200,
            idleReply + std::string(4097 - idleReply.size(), ' '),
            ServiceTradeError(ErrorCase::responseTooLarge) },
        HeadCase { "anotherGame", { { "Content-Type", "application/json" } }, 200,
            R"({"lineage":"0000abcd","rom":")" + std::string(40, 'b') + R"(","state":"idle"})",
            ServiceTradeError(ErrorCase::invalidResponse) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectTradeClientTest, AReplyOfTheLimitIsRead)
{
    send();
    http->reply(200, idleReply + std::string(4096 - idleReply.size(), ' '));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ServiceTradeReply>(outcomes.front()));
}

TEST_F(DirectTradeClientTest, TheWatchdogEndsASilentRequestAfterTenSeconds)
{
    send();
    clock->advance(9.9);
    EXPECT_TRUE(outcomes.empty());
    clock->advance(0.1);
    EXPECT_EQ(onlyError(), ServiceTradeError(ErrorCase::timedOut));
}

} // namespace directtradeclienttests
