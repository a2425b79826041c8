/*
 * Drives a battle client against scripted doubles, with the test playing the server. The fixture
 * gives the client a server and a session but leaves it inactive, so a test must call
 * setActive(true) before a step can be sent. Requests are read back from http->sent, and the
 * outcome helper feeds in a reply as head, body and end.
 */
#include "PrylServices/battle/ServiceBattleClient.hpp"

#include "ClientDoubles.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace battleclienttests {

using Case = prylnetwork::ServiceProfileError::Case;
using prylnetwork::ServiceProfileError;

// The client shares its request cycle with the operator client; these tests cover what differs: the path,
// the larger reply limit and the reply it decodes.
class ServiceBattleClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto server = ServiceProfile::make("Tellurim", "https://play.example.org", "account-1",
            ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor");
        // The lambda reads the fixture's wallClock whenever it is called. The session set next
        // ends at 1800003600, an hour after that time, so it has not run out.
        client = ServiceBattleClient::create(server, http, clock, [this] { return wallClock; });
        client->setSession(
            ServiceLoginSession { "account-1", "ash_k", "bearer-token-0123456789", 1800003600 });
    }

    // A poll reply to `action` padded with spaces to `size` bytes.
    static std::string pollReply(const ServiceBattleAction& action, std::size_t size)
    {
        // The JSON takes 84 bytes with a 32-character nonce, so a size of 100 adds 16 spaces,
        // which are legal after a JSON value. A size below the JSON's own length would wrap the
        // subtraction and make the string constructor throw.
        std::string reply = R"({"v":2,"nonce":")" + action.nonce + R"(","profile":"red-1","action":"poll"})";
        return reply + std::string(size - reply.size(), ' ');
    }

    std::string outcome(const std::string& reply, bool declared)
    {
        std::string result;
        // The callback writes to a local, so the answer has to come before this function returns.
        // If none comes, the empty result fails the comparison.
        client->start(action, [&](ServiceBattleResult outcome) {
            const auto* error = std::get_if<ServiceProfileError>(&outcome);
            result = error ? ServiceProfileError::text(error->kind()) : "reply";
        });
        std::vector<std::pair<std::string, std::string>> headers { { "Content-Type", "application/json" } };
        // A declared length lets a reply that is too large be refused at the head; without one,
        // its size shows only in the body.
        if (declared)
            headers.emplace_back("Content-Length", std::to_string(reply.size()));
        http->head(200, headers);
        // Feeding stops as soon as the client has answered.
        if (result.empty())
            http->body(reply);
        if (result.empty())
            http->complete();
        return result;
    }

    std::shared_ptr<doubles::ScriptedHTTPClient> http = std::make_shared<doubles::ScriptedHTTPClient>();
    std::shared_ptr<doubles::ManualScheduler> clock = std::make_shared<doubles::ManualScheduler>();
    std::chrono::system_clock::time_point wallClock { std::chrono::seconds(1800000000) };
    // Declared after wallClock, which the client's time source reads, so this pointer is released
    // before wallClock is destroyed.
    std::shared_ptr<ServiceBattleClient> client;
    // The nonce is drawn once per fixture, so replies can echo it however often the step is
    // started.
    ServiceBattleAction action { "poll", "red-1" };
};

TEST_F(ServiceBattleClientTest, PostsStepsToTheBattlePathOnlyWhileActive)
{
    std::vector<std::string> results;
    const auto collect = [&](ServiceBattleResult outcome) {
        const auto* error = std::get_if<ServiceProfileError>(&outcome);
        results.push_back(error ? ServiceProfileError::text(error->kind()) : "reply");
    };
    client->start(action, collect);
    client->setActive(true);
    client->start(action, collect);
    client->start(action, collect);
    // The first start came before setActive; the third came while the second was still in flight.
    // The second has no result, as nothing has answered it.
    EXPECT_EQ(results,
        (std::vector<std::string> {
            ServiceProfileError::text(Case::unavailable), ServiceProfileError::text(Case::busy) }));
    ASSERT_EQ(http->sent.size(), 1u);
    EXPECT_EQ(http->sent[0].request.url.toString().toStdString(), "https://play.example.org/quor/v3/battle");
    const auto body = action.encoded();
    EXPECT_EQ(http->sent[0].request.body, body);
}

TEST_F(ServiceBattleClientTest, TakesRepliesUpTo176KiBAndChecksThemAgainstTheStep)
{
    client->setActive(true);
    const std::string tooLarge = ServiceProfileError::text(Case::responseTooLarge);
    EXPECT_EQ(outcome(pollReply(action, 100000), true), "reply");
    // 180224 is 176 * 1024. The limit itself is accepted and one byte more is refused, whether or
    // not the length was declared.
    EXPECT_EQ(outcome(pollReply(action, 180224), true), "reply");
    EXPECT_EQ(outcome(pollReply(action, 180224), false), "reply");
    EXPECT_EQ(outcome(pollReply(action, 180225), true), tooLarge);
    EXPECT_EQ(outcome(pollReply(action, 180225), false), tooLarge);
    // The same step for the same profile but with its own nonce, so a reply echoing it does not
    // answer the step that was sent.
    const ServiceBattleAction earlier("poll", "red-1");
    EXPECT_EQ(outcome(pollReply(earlier, 100), true), ServiceProfileError::text(Case::invalidResponse));
}

// A poll may share a kept connection; a step that acts never does, so it can never be sent twice.
TEST_F(ServiceBattleClientTest, OnlyThePollIsSentAsReadOnly)
{
    client->setActive(true);
    // Cancelling frees the client; with the poll still in flight, the next start would be reported
    // as busy.
    client->start(action, [](ServiceBattleResult) {}).cancel();
    client->start(ServiceBattleAction("challenge", "red-1"), [](ServiceBattleResult) {});
    ASSERT_EQ(http->sent.size(), 2u);
    EXPECT_TRUE(http->sent[0].request.readOnly);
    EXPECT_FALSE(http->sent[1].request.readOnly);
}

} // namespace battleclienttests
} // namespace prylservices
