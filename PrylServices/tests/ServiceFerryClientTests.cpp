#include "PrylServices/ferry/ServiceFerryClient.hpp"

#include "ClientDoubles.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "Platform/CanonicalJson.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"

#include <gtest/gtest.h>

namespace prylservices::ferry::durableferrytests {
namespace {

using prylferry::FerryAction;
using prylferry::FerryRequest;
using prylferry::FerryValue;
using Case = ServiceProfileError::Case;
using Headers = std::vector<std::pair<std::string, std::string>>;

const std::string account = "account-1";
const std::string character = "red_2";
const std::string operation(32, 'a');
const std::string transfer(32, 'f');

// One line per outcome, so tests compare results as text.
std::string outcome(const ServiceFerryResult& result)
{
    if (const auto* response = std::get_if<prylferry::FerryResponse>(&result))
        return "reply " + response->state().value_or("-");
    const auto& error = std::get<ServiceProfileError>(result);
    if (error.kind() == Case::httpStatus)
        return "httpStatus " + std::to_string(error.status());
    if (error.kind() == Case::server)
        return "server " + error.code();
    return ServiceProfileError::text(error.kind());
}

std::string errorText(Case errorCase)
{
    return ServiceProfileError::text(errorCase);
}

FerryRequest status()
{
    return FerryRequest::make(account, character, FerryAction::status,
        { { "selector", FerryValue::Object { { "operation", operation } } } });
}

FerryRequest cancel()
{
    return FerryRequest::make(account, character, FerryAction::cancel,
        { { "operation", std::string(32, 'b') }, { "target_operation", operation },
            { "intent_digest", std::string(64, 'd') } });
}

// The service's reply to `request` around `result`.
std::string reply(const FerryRequest& request, const nlohmann::json& result)
{
    return platform::canonicalJson(nlohmann::json { { "schema", 1 }, { "nonce", request.nonce() },
        { "account", request.account() }, { "profile", request.profile() },
        { "action", std::string(prylferry::rawValue(request.action())) }, { "result", result } });
}

std::string pendingStatus(const FerryRequest& request)
{
    return reply(request,
        { { "transfer", transfer }, { "state", "pending" }, { "source_region", "kanto" },
            { "destination", "johto" }, { "region_revision", 3 }, { "phase", "awaiting_initialization" },
            { "fare", 0 }, { "arrival_available", false } });
}

std::string cancelled(const FerryRequest& request)
{
    return reply(request,
        { { "kind", "cancel" }, { "state", "cancelled" }, { "operation", std::string(32, 'b') },
            { "target_operation", operation }, { "transfer", transfer } });
}

class ServiceFerryClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = ServiceFerryClient::create(server(), http, clock, [this] { return wallClock; });
        client->setActive(true);
        client->setSession(session());
    }

    static ServiceProfile server()
    {
        return ServiceProfile::make("Tellurim", "https://play.example.org:8443", "account-1",
            ServiceProfile::Trust::pinnedSPKI, { std::string(64, 'b') }, "af_heart", "/quor");
    }

    ServiceLoginSession session(std::int64_t lifetime = 3600) const
    {
        return ServiceLoginSession { account, "ash_k", "bearer-token-0123456789",
            std::chrono::duration_cast<std::chrono::seconds>(wallClock.time_since_epoch()).count()
                + lifetime };
    }

    prylnetwork::SpeechCancellation query(FerryRequest request = status())
    {
        return client->query(
            std::move(request), [this](ServiceFerryResult result) { results.push_back(outcome(result)); });
    }

    std::shared_ptr<prylferry::FerryJournal> journal(std::string origin = "https://play.example.org:8443")
    {
        return std::make_shared<prylferry::FerryJournal>(folder.path() / "journal",
            prylferry::FerryJournalScope::make(std::move(origin), "/quor", account, character));
    }

    std::shared_ptr<doubles::ScriptedHTTPClient> http = std::make_shared<doubles::ScriptedHTTPClient>();
    std::shared_ptr<doubles::ManualScheduler> clock = std::make_shared<doubles::ManualScheduler>();
    std::chrono::system_clock::time_point wallClock { std::chrono::seconds(1800000000) };
    std::shared_ptr<ServiceFerryClient> client;
    std::vector<std::string> results;
    testsupport::TemporaryFolder folder;
};

TEST_F(ServiceFerryClientTest, PostsTheCanonicalRequestWithTheSessionsToken)
{
    const FerryRequest request = status();
    query(request);
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& sent = http->sent[0].request;
    EXPECT_EQ(sent.url.toString().toStdString(), "https://play.example.org:8443/quor/v2/ferry");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, request.encoded());
    EXPECT_EQ(sent.headers,
        (Headers { { "Content-Type", "application/json" }, { "Accept", "application/json" },
            { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(request.encoded().size()) },
            { "Authorization", "Bearer bearer-token-0123456789" } }));
    http->reply(200, pendingStatus(request));
    EXPECT_EQ(results, std::vector<std::string> { "reply pending" });
}

struct ReplyCase {
    const char* name;
    int status;
    Headers headers;
    std::string body;
    std::string expected;
};

class ServiceFerryClientReplyTest : public ServiceFerryClientTest,
                                    public ::testing::WithParamInterface<ReplyCase> { };

TEST_P(ServiceFerryClientReplyTest, TurnsTheReplyIntoItsOutcome)
{
    query();
    http->head(GetParam().status, GetParam().headers);
    if (results.empty())
        http->body(GetParam().body);
    if (results.empty())
        http->complete();
    EXPECT_EQ(results, std::vector<std::string> { GetParam().expected });
}

const std::string json = "application/json";

INSTANTIATE_TEST_SUITE_P(Replies, ServiceFerryClientReplyTest,
    ::testing::Values(ReplyCase { "rejectedWhateverTheHeaderSays", 401,
                          { { "Content-Type", json }, { "X-Tellurim-Auth", "other" } }, "{}",
                          errorText(Case::credentialRejected) },
        ReplyCase { "longestCode", 409, { { "Content-Type", json } },
            R"({"error":")" + std::string(78, 'a') + R"(_9"})", "server " + std::string(78, 'a') + "_9" },
        ReplyCase {
            "codeWithHyphen", 409, { { "Content-Type", json } }, R"({"error":"in-use"})", "httpStatus 409" },
        ReplyCase {
            "codeWithSpace", 409, { { "Content-Type", json } }, R"({"error":"in use"})", "httpStatus 409" },
        ReplyCase { "codeTooLong", 409, { { "Content-Type", json } },
            R"({"error":")" + std::string(81, 'a') + R"("})", "httpStatus 409" },
        ReplyCase { "emptyCode", 409, { { "Content-Type", json } }, R"({"error":""})", "httpStatus 409" },
        ReplyCase { "notAFailure", 409, { { "Content-Type", json } }, R"([1])", "httpStatus 409" },
        ReplyCase { "plainTextError", 500, { { "Content-Type", "text/plain" } }, "oops",
            errorText(Case::invalidResponse) },
        ReplyCase { "capitalsWithCharset", 409, { { "Content-Type", "Application/JSON; charset=utf-8" } },
            R"({"error":"busy_journey"})", "server busy_journey" },
        ReplyCase { "compressed", 200, { { "Content-Type", json }, { "Content-Encoding", "gzip" } }, "{}",
            errorText(Case::invalidResponse) },
        ReplyCase { "zeroLength", 200, { { "Content-Type", json }, { "Content-Length", "0" } }, "",
            errorText(Case::responseTooLarge) },
        ReplyCase { "signedLength", 200, { { "Content-Type", json }, { "Content-Length", "+5" } }, "",
            errorText(Case::responseTooLarge) },
        ReplyCase { "emptyLength", 200, { { "Content-Type", json }, { "Content-Length", "" } }, "",
            errorText(Case::responseTooLarge) },
        ReplyCase { "shorterThanDeclared", 200, { { "Content-Type", json }, { "Content-Length", "10" } },
            "{}", errorText(Case::invalidResponse) },
        ReplyCase { "notTheRequestsReply", 200, { { "Content-Type", json } }, R"({"schema":1})",
            errorText(Case::invalidResponse) },
        ReplyCase { "statusOverLimit", 200, { { "Content-Type", json } }, std::string(180225, ' '),
            errorText(Case::responseTooLarge) },
        ReplyCase { "statusOverDeclaredLimit", 200,
            { { "Content-Type", json }, { "Content-Length", "180225" } }, "",
            errorText(Case::responseTooLarge) }),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(ServiceFerryClientTest, AQuoteReplyMayBeLargerThanAnyOther)
{
    EXPECT_EQ(ServiceFerryClient::maximumResponseBytesFor(FerryAction::quote), 524288u);
    EXPECT_EQ(ServiceFerryClient::maximumResponseBytesFor(FerryAction::status), 180224u);
    query(FerryRequest::make(account, character, FerryAction::quote, { { "destination", "johto" } }));
    http->head(200, { { "Content-Type", json }, { "Content-Length", "300000" } });
    http->body(std::string(300000, ' '));
    ASSERT_TRUE(results.empty());
    http->complete();
    // Blanks are no quote: the size passed, the body did not.
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::invalidResponse) });
}

TEST_F(ServiceFerryClientTest, QueryRefusesEveryRequestThatChangesAJourneyBeforeReturning)
{
    query(cancel());
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::invalidRequest) });
    EXPECT_TRUE(http->sent.empty());
}

TEST_F(ServiceFerryClientTest, RefusalsComeInOrderBeforeAnythingIsSent)
{
    query();
    query();
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::busy) });
    // A new session ends the request in flight.
    client->setSession(session());
    results.clear();

    query(FerryRequest::make("account-2", character, FerryAction::status,
        { { "selector", FerryValue::Object { { "operation", operation } } } }));
    client->setSession(std::nullopt);
    query();
    client->shutdown();
    client->setActive(true);
    query();
    EXPECT_EQ(results,
        (std::vector<std::string> { errorText(Case::sessionChanged), errorText(Case::credentialRejected),
            errorText(Case::unavailable) }));
    EXPECT_EQ(http->sent.size(), 1u);
}

TEST_F(ServiceFerryClientTest, SettingTheSameSessionAgainCancelsTheRequestInFlight)
{
    query();
    client->setSession(session());
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::cancelled) });
    EXPECT_TRUE(*http->sent[0].cancelled);
}

TEST_F(ServiceFerryClientTest, ASessionThatExpiresInFlightEndsTheRequestAtTheNextEvent)
{
    client->setSession(session(60));
    const FerryRequest request = status();
    query(request);
    wallClock += std::chrono::seconds(61);
    http->head(200, { { "Content-Type", json } });
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::sessionChanged) });
}

TEST_F(ServiceFerryClientTest, TheWatchdogEndsARequestAfterThirtySeconds)
{
    query();
    clock->advance(29.9);
    EXPECT_TRUE(results.empty());
    clock->advance(0.1);
    EXPECT_EQ(results, std::vector<std::string> { errorText(Case::timedOut) });
    EXPECT_TRUE(*http->sent[0].cancelled);
}

std::string thrown(QCoro::Task<prylferry::FerryResponse> task)
{
    try {
        testsupport::runTask(std::move(task));
        return "reply";
    } catch (const ServiceProfileError& error) {
        return errorText(error.kind());
    } catch (const prylferry::FerryError& error) {
        return error.what();
    }
}

TEST_F(ServiceFerryClientTest, ADurableSendJournalsTheRequestFirstAndItsReplyAfter)
{
    const auto kept = journal();
    const FerryRequest request = cancel();
    std::optional<prylferry::FerryResponse> answered;
    auto sending = [&]() -> QCoro::Task<> { answered = co_await client->performDurably(request, kept, {}); };
    auto running = sending();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !http->sent.empty(); }));
    // Before anything left the device, the request was journaled.
    ASSERT_EQ(kept->pending(), request);
    EXPECT_EQ(http->sent[0].request.body, request.encoded());
    http->reply(200, cancelled(request));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(answered->state(), "cancelled");
    EXPECT_FALSE(kept->pending());
    ASSERT_EQ(kept->entries().size(), 1u);
    EXPECT_EQ(kept->entries()[0].response, answered->encoded());
}

TEST_F(ServiceFerryClientTest, ADurableSendRefusesWhatItMayNotSendAndJournalsNothing)
{
    const auto kept = journal();
    EXPECT_EQ(thrown(client->performDurably(status(), kept, {})), errorText(Case::unavailable));
    EXPECT_EQ(thrown(client->performDurably(cancel(), journal("https://other.example.org"), {})),
        errorText(Case::sessionChanged));
    client->setActive(false);
    EXPECT_EQ(thrown(client->performDurably(cancel(), kept, {})), errorText(Case::unavailable));
    EXPECT_FALSE(kept->hasUnresolvedJourney());
    EXPECT_TRUE(http->sent.empty());
}

TEST_F(ServiceFerryClientTest, DeactivatingDuringADurableSendEndsItAndKeepsTheRequestWaiting)
{
    const auto kept = journal();
    const FerryRequest request = cancel();
    std::optional<std::string> ended;
    auto sending = [&]() -> QCoro::Task<> {
        try {
            co_await client->performDurably(request, kept, {});
            ended = "reply";
        } catch (const ServiceProfileError& error) {
            ended = errorText(error.kind());
        }
    };
    auto running = sending();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !http->sent.empty(); }));
    client->setActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, errorText(Case::cancelled));
    // A reply arriving after the end is not taken.
    http->reply(200, cancelled(request));
    EXPECT_EQ(kept->pending(), request);
}

TEST_F(ServiceFerryClientTest, ABeginWithoutItsDestinationCartridgeIsRefusedByBothRoads)
{
    const auto quoteIntent = FerryValue(FerryValue::Object { { "profile", character },
        { "source_region", "kanto" }, { "destination", "johto" }, { "region_revision", 3 },
        { "source",
            FerryValue::Object { { "rom", std::string(prylferry::rom(prylferry::FerryRegion::kanto)) },
                { "campaign", std::string(32, 'c') }, { "lineage", "00000001" }, { "revision", 4 },
                { "digest", std::string(64, 'd') }, { "counter", 9 } } },
        { "target", nullptr }, { "policy", "standard" } });
    const FerryRequest begin = FerryRequest::recovered(
        prylferry::FerryCodec::encode(FerryValue(FerryValue::Object { { "schema", 1 }, { "account", account },
            { "profile", character }, { "nonce", std::string(32, 'e') }, { "action", "begin" },
            { "operation", operation }, { "intent", quoteIntent },
            { "destination_rom", std::string(prylferry::rom(prylferry::FerryRegion::johto)) } })));
    const auto kept = journal();
    EXPECT_EQ(thrown(client->performDurably(begin, kept, std::nullopt)), errorText(Case::invalidRequest));
    // A cartridge that is not the destination's: the begin check's own error.
    EXPECT_EQ(thrown(client->performDurably(begin, kept, std::vector<std::uint8_t>(4096, 1))),
        std::string(prylferry::FerryError(prylferry::FerryError::Case::destinationFileRequired).what()));
    EXPECT_FALSE(kept->hasUnresolvedJourney());
    EXPECT_TRUE(http->sent.empty());
}

} // namespace
} // namespace prylservices::ferry::durableferrytests
