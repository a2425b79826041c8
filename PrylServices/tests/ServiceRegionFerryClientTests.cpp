#include "ClientDoubles.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ServiceAccountError.hpp"
#include "PrylServices/ferry/ServiceRegionFerryClient.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace prylservices::ferry::regionferrytests {
namespace {

using Case = RegionFerryError::Case;
using Json = nlohmann::json;

const std::string operation = "0123456789abcdef0123456789abcdef";
const std::string headJson = R"({"revision":4,"digest":"abc"})";
const std::string placeJson = R"({"region":"kanto","display":"Kanto","port":"Vermilion Harbor"})";
const std::string planJson = R"({"source":)" + placeJson + R"(,"destination":)" + placeJson
    + R"(,"pokemon":[],"items":{"carried":[],"stay":[]},"money":0,"pc":"p","pokedex":"d"})";
const std::string quoteJson
    = R"({"region":"kanto","display":"Kanto","port":"Vermilion Harbor","at_port":true,"source":)" + headJson
    + R"(,"destinations":[]})";
const std::string arrivalJson = R"({"state":"arrived","operation":")" + operation
    + R"(","region":"johto","region_revision":2,"first_visit":true,"receipt":{"rom":"r","campaign":"c","revision":1,"digest":"d"},"plan":)"
    + planJson + "}";

std::string envelope(const std::string& result)
{
    return R"({"schema":1,"action":"quote","result":)" + result + "}";
}

ServiceProfile server()
{
    return ServiceProfile::make("Quor West", "https://play.example.org", "player-1",
        ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor");
}

ServiceLoginSession session()
{
    return ServiceLoginSession { "account-1", "ash_k", "session-token-0123456789", 4102444800 };
}

class RegionFerryClientTest : public ::testing::Test {
protected:
    // Runs the action up to its request, plays `reply` to it, and returns the action's outcome.
    template <typename Result>
    std::variant<Result, RegionFerryError> answer(
        QCoro::Task<Result> task, const std::function<void()>& reply = [] {})
    {
        reply();
        try {
            return testsupport::runTask(std::move(task));
        } catch (const RegionFerryError& error) {
            return error;
        }
    }

    RegionFerryError quoteFailure(const std::function<void()>& reply)
    {
        auto outcome = answer(client.quote("red"), reply);
        if (!std::holds_alternative<RegionFerryError>(outcome))
            throw std::runtime_error("The quote succeeded.");
        return std::get<RegionFerryError>(outcome);
    }

    void head(int status, const std::string& contentType = "application/json")
    {
        http->head(status, { { "Content-Type", contentType } });
    }

    std::string sentBody(std::size_t index = 0) const
    {
        const auto& body = http->sent.at(index).request.body;
        return std::string(body.begin(), body.end());
    }

    std::shared_ptr<doubles::ScriptedHTTPClient> http = std::make_shared<doubles::ScriptedHTTPClient>();
    ServiceRegionFerryClient client { server(), session(), http };
};

TEST_F(RegionFerryClientTest, postsTheQuoteWithTheSessionsBearerUnderTheProfilesPrefix)
{
    auto task = client.quote("red");
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& request = http->sent[0].request;
    EXPECT_EQ(request.url.toString().toStdString(), "https://play.example.org/quor/v2/region-ferry");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    EXPECT_EQ(sentBody(), R"({"action":"quote","profile":"red","schema":1})");
    const std::vector<std::pair<std::string, std::string>> headers { { "Content-Type", "application/json" },
        { "Accept", "application/json" }, { "Accept-Encoding", "identity" }, { "Content-Length", "45" },
        { "Authorization", "Bearer session-token-0123456789" } };
    EXPECT_EQ(request.headers, headers);
    EXPECT_TRUE(client.running());
    auto outcome = answer(std::move(task), [&] { http->reply(200, envelope(quoteJson)); });
    ASSERT_TRUE(std::holds_alternative<RegionFerryQuote>(outcome));
    EXPECT_EQ(std::get<RegionFerryQuote>(outcome).source, (RegionFerryHead { 4, "abc" }));
    EXPECT_FALSE(client.running());
    EXPECT_TRUE(*http->sent[0].cancelled);
}

struct BodyCase {
    const char* name;
    std::optional<RegionFerryHead> destinationHead;
    bool fresh;
    std::string body;
};

class RegionFerryTravelBody : public RegionFerryClientTest,
                              public ::testing::WithParamInterface<BodyCase> { };

TEST_P(RegionFerryTravelBody, carriesTheHeadsAndTheFreshSaveOrNull)
{
    std::optional<std::vector<std::uint8_t>> fresh;
    if (GetParam().fresh)
        fresh = std::vector<std::uint8_t>(ServiceRegionFerryClient::freshSaveBytes, 0xff);
    auto task = client.travel("red", "johto", operation, { 4, "abc" }, GetParam().destinationHead, fresh);
    ASSERT_EQ(http->sent.size(), 1u);
    EXPECT_EQ(sentBody(), GetParam().body);
    auto outcome = answer(std::move(task), [&] { http->reply(200, envelope(arrivalJson)); });
    ASSERT_TRUE(std::holds_alternative<RegionFerryArrival>(outcome));
    EXPECT_EQ(std::get<RegionFerryArrival>(outcome).regionRevision, 2);
}

const std::string freshText = [] {
    std::string text;
    for (std::size_t group = 0; group < ServiceRegionFerryClient::freshSaveBytes / 3; ++group)
        text += "////";
    return text + "//8=";
}();

INSTANTIATE_TEST_SUITE_P(Cases, RegionFerryTravelBody,
    ::testing::Values(
        BodyCase { "neither", std::nullopt, false,
            R"({"action":"travel","destination":"johto","destination_head":null,"fresh":null,"operation":")"
                + operation + R"(","profile":"red","schema":1,"source":{"digest":"abc","revision":4}})" },
        BodyCase { "destinationHead", RegionFerryHead { 9, "a/b" }, false,
            R"({"action":"travel","destination":"johto","destination_head":{"digest":"a/b","revision":9},"fresh":null,"operation":")"
                + operation + R"(","profile":"red","schema":1,"source":{"digest":"abc","revision":4}})" },
        BodyCase { "freshSave", std::nullopt, true,
            R"({"action":"travel","destination":"johto","destination_head":null,"fresh":")" + freshText
                + R"(","operation":")" + operation
                + R"(","profile":"red","schema":1,"source":{"digest":"abc","revision":4}})" }),
    [](const auto& info) { return info.param.name; });

TEST_F(RegionFerryClientTest, refusesMalformedTravelArgumentsBeforeSending)
{
    const std::vector<std::uint8_t> shortSave(ServiceRegionFerryClient::freshSaveBytes - 1);
    const std::vector<std::pair<std::string, std::optional<std::vector<std::uint8_t>>>> cases {
        { operation.substr(1), std::nullopt }, { operation + "0", std::nullopt }, { operation, shortSave }
    };
    for (const auto& [id, fresh] : cases) {
        auto outcome = answer(client.travel("red", "johto", id, { 4, "abc" }, std::nullopt, fresh));
        ASSERT_TRUE(std::holds_alternative<RegionFerryError>(outcome));
        EXPECT_EQ(std::get<RegionFerryError>(outcome), RegionFerryError(Case::invalidRequest));
    }
    EXPECT_TRUE(http->sent.empty());
    EXPECT_FALSE(client.running());
}

TEST_F(RegionFerryClientTest, statusAsksByTheOperationId)
{
    auto task = client.status("red", "op");
    EXPECT_EQ(sentBody(), R"({"action":"status","operation":"op","profile":"red","schema":1})");
    auto outcome = answer(std::move(task), [&] { http->reply(200, envelope(arrivalJson)); });
    ASSERT_TRUE(std::holds_alternative<RegionFerryArrival>(outcome));
    EXPECT_EQ(std::get<RegionFerryArrival>(outcome).operation, operation);
}

TEST_F(RegionFerryClientTest, aSecondRequestWhileOneRunsIsBusyAndLeavesTheFirstAlone)
{
    auto first = client.quote("red");
    auto second = answer(client.quote("red"));
    ASSERT_TRUE(std::holds_alternative<RegionFerryError>(second));
    EXPECT_EQ(std::get<RegionFerryError>(second), RegionFerryError(Case::busy));
    EXPECT_EQ(http->sent.size(), 1u);
    auto outcome = answer(std::move(first), [&] { http->reply(200, envelope(quoteJson)); });
    EXPECT_TRUE(std::holds_alternative<RegionFerryQuote>(outcome));
}

struct ReplyCase {
    const char* name;
    std::function<void(doubles::ScriptedHTTPClient&)> reply;
    RegionFerryError error;
    std::string message;
};

class RegionFerryReplies : public RegionFerryClientTest, public ::testing::WithParamInterface<ReplyCase> { };

TEST_P(RegionFerryReplies, failWithTheirErrorAndItsWords)
{
    const RegionFerryError error = quoteFailure([&] { GetParam().reply(*http); });
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(error.message(), GetParam().message);
    EXPECT_TRUE(*http->sent.at(0).cancelled);
    EXPECT_FALSE(client.running());
}

void jsonHead(doubles::ScriptedHTTPClient& http, int status, const std::string& body)
{
    http.head(status, { { "Content-Type", "application/json" } });
    http.body(body);
    http.complete();
}

const std::string code200(200, 'c');
const std::string longRefusal(500, 'w');
const char* unavailable = "The ferry is not available right now.";
const char* unreachable = "The ferry office could not be reached. Check your connection and try again.";

INSTANTIATE_TEST_SUITE_P(Cases, RegionFerryReplies,
    ::testing::Values(ReplyCase { "refusedInThePlayersWords",
                          [](auto& http) {
                              jsonHead(
                                  http, 409, R"({"error":"region_ferry_refused: Your party is too tired."})");
                          },
                          RegionFerryError::refused("Your party is too tired."), "Your party is too tired." },
        ReplyCase { "longRefusalKeptWhole",
            [](auto& http) {
                jsonHead(http, 409, R"({"error":"region_ferry_refused: )" + longRefusal + R"("})");
            },
            RegionFerryError::refused(longRefusal), longRefusal },
        ReplyCase { "battleInProgress",
            [](auto& http) { jsonHead(http, 409, R"({"error":"battle_in_progress"})"); },
            RegionFerryError::server(409, "battle_in_progress"), "Finish your battle first." },
        ReplyCase { "reachRegionFerry",
            [](auto& http) { jsonHead(http, 403, R"({"error":"reach_region_ferry"})"); },
            RegionFerryError::server(403, "reach_region_ferry"),
            "Board at your region's harbor: stand next to the ferry attendant and save first." },
        ReplyCase { "saveChanged",
            [](auto& http) { jsonHead(http, 409, R"({"error":"save_changed_requote"})"); },
            RegionFerryError::server(409, "save_changed_requote"),
            "Your save changed. Open the ferry again." },
        ReplyCase { "destinationChanged",
            [](auto& http) { jsonHead(http, 409, R"({"error":"destination_changed_requote"})"); },
            RegionFerryError::server(409, "destination_changed_requote"),
            "Your save changed. Open the ferry again." },
        ReplyCase { "tradeRecovery",
            [](auto& http) { jsonHead(http, 409, R"({"error":"trade_recovery_required"})"); },
            RegionFerryError::server(409, "trade_recovery_required"), "Finish your trade first." },
        ReplyCase { "freshSaveRequired",
            [](auto& http) { jsonHead(http, 409, R"({"error":"fresh_save_required"})"); },
            RegionFerryError::server(409, "fresh_save_required"),
            "The new region could not be prepared. Try again." },
        ReplyCase { "emptyBody", [](auto& http) { jsonHead(http, 503, ""); },
            RegionFerryError::server(503, "http_503"), "The ferry is not available right now (http_503)." },
        ReplyCase { "longCodeCut",
            [](auto& http) { jsonHead(http, 500, R"({"error":")" + code200 + R"("})"); },
            RegionFerryError::server(500, code200.substr(0, 120)),
            "The ferry is not available right now (" + code200.substr(0, 120) + ")." },
        ReplyCase { "credentialRejectedWhateverItsBody", [](auto& http) { jsonHead(http, 401, "not json"); },
            RegionFerryError(Case::credentialRejected), "Sign in again to take the ferry." },
        ReplyCase { "unauthorizedWithoutJson",
            [](auto& http) {
                http.head(401, { { "Content-Type", "text/plain" } });
            },
            RegionFerryError(Case::invalidResponse), unavailable },
        ReplyCase { "noContentType", [](auto& http) { http.head(200, {}); },
            RegionFerryError(Case::invalidResponse), unavailable },
        ReplyCase { "notAnEnvelope", [](auto& http) { jsonHead(http, 200, quoteJson); },
            RegionFerryError(Case::invalidResponse), unavailable },
        ReplyCase { "envelopeWithoutSchema",
            [](auto& http) { jsonHead(http, 200, R"({"action":"quote","result":)" + quoteJson + "}"); },
            RegionFerryError(Case::invalidResponse), unavailable },
        ReplyCase { "envelopeWithoutAction",
            [](auto& http) { jsonHead(http, 200, R"({"schema":1,"result":)" + quoteJson + "}"); },
            RegionFerryError(Case::invalidResponse), unavailable },
        ReplyCase { "noHead", [](auto& http) { http.complete(); }, RegionFerryError(Case::invalidResponse),
            unavailable },
        ReplyCase { "transportFailureAfterAWholeReply",
            [](auto& http) {
                http.head(200, { { "Content-Type", "application/json" } });
                http.body(envelope(quoteJson));
                http.complete(prylnetwork::HTTPFailure::network(7));
            },
            RegionFerryError(Case::network), unreachable },
        ReplyCase { "transportNotAdmitted",
            [](auto& http) { http.complete(prylnetwork::HTTPFailure::invalidResponse()); },
            RegionFerryError(Case::network), unreachable }),
    [](const auto& info) { return info.param.name; });

TEST_F(RegionFerryClientTest, acceptsAnyEnvelopeAndAJsonTypeInCapitalsWithACharset)
{
    auto outcome = answer(client.quote("red"), [&] {
        http->head(200, { { "Content-Type", "APPLICATION/JSON; charset=utf-8" } });
        http->body(R"({"schema":77,"action":"anything","result":)" + quoteJson + "}");
        http->complete();
    });
    EXPECT_TRUE(std::holds_alternative<RegionFerryQuote>(outcome));
}

// The envelope is padded with spaces to exactly the limit; one byte more is refused when it arrives.
TEST_F(RegionFerryClientTest, takesAReplyOfExactlyTheLimit)
{
    const std::string body = envelope(quoteJson);
    const std::string padded
        = body + std::string(ServiceRegionFerryClient::maximumResponseBytes - body.size(), ' ');
    auto outcome = answer(client.quote("red"), [&] {
        head(200);
        http->body(padded);
        http->complete();
    });
    EXPECT_TRUE(std::holds_alternative<RegionFerryQuote>(outcome));

    const RegionFerryError error = quoteFailure([&] {
        head(200);
        http->body(padded);
        http->body(" ");
    });
    EXPECT_EQ(error, RegionFerryError(Case::invalidResponse));
    EXPECT_TRUE(*http->sent.back().cancelled);
}

TEST_F(RegionFerryClientTest, anExpiredOrMalformedSessionMakesNoClient)
{
    auto expired = session();
    expired.expiresAt = 1000;
    EXPECT_THROW(ServiceRegionFerryClient(server(), expired, http), prylnetwork::ServiceProfileError);
    auto shortToken = session();
    shortToken.token = "short";
    EXPECT_THROW(ServiceRegionFerryClient(server(), shortToken, http), ServiceAccountError);
}

TEST(RegionFerryOperationID, isThirtyTwoLowercaseHexadecimalDigitsAndNew)
{
    const std::string first = ServiceRegionFerryClient::operationID();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, ServiceRegionFerryClient::operationID());
}

} // namespace
} // namespace prylservices::ferry::regionferrytests
