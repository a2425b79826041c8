/*
 * Tests two clients that share the road fixture's account, HTTP double and clock: the Nuzlocke
 * client, which passes JSON bodies through in both directions without interpreting a reply, and
 * the shiny client, whose codec checks reports, receipts and leaderboard pages field by field. The
 * client tests start a request, answer it through http and compare the collected outcomes. The
 * codec tests call encode and decode directly, mostly from tables that alter one field of a valid
 * value. Size limits are tried at the last accepted byte and one beyond it.
 */
#include "PrylServices/ServiceNuzlockeClient.hpp"
#include "PrylServices/ServiceShinyClient.hpp"

#include "PrylServices/ServiceGameRegion.hpp"
#include "ServiceRoadFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace prylservices::nuzlockeshinytests {
namespace {

using Case = ServiceSaveError::Case;
using Bytes = std::vector<std::uint8_t>;
const std::string json = "application/json";

Bytes bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

class ServiceNuzlockeClientTest : public doubles::ServiceRoadTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first; the client is then activated so that the tests can send at
        // once.
        ServiceRoadTest::SetUp();
        client->setActive(true);
    }

    // Records replies and errors as text in one list, so a test can compare the whole sequence of
    // outcomes at once.
    void start(Bytes body, const std::string& player = "player-1")
    {
        client->start(std::move(body), player, [this](ServiceNuzlockeResult result) {
            if (const auto* reply = std::get_if<Bytes>(&result))
                results.push_back("reply " + std::string(reply->begin(), reply->end()));
            else
                results.push_back(errorText(std::get<ServiceSaveError>(result)));
        });
    }

    std::shared_ptr<ServiceNuzlockeClient> client
        = std::make_shared<ServiceNuzlockeClient>(account, http, clock);
    std::vector<std::string> results;
};

// A JSON object of exactly `size` bytes with a string "action".
std::string bodyOf(std::size_t size)
{
    const std::string head = R"({"action":"state","pad":")";
    // Subtracts the head and the two closing characters: for 8192 that leaves 8192 - 25 - 2 = 8165
    // letters. The size must be at least 27, or the unsigned subtraction wraps around.
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

TEST_F(ServiceNuzlockeClientTest, RefusesABodyItCannotCarryBeforeSending)
{
    const std::string invalidRequest = errorText(ServiceSaveError(Case::invalidRequest));
    // The bad bodies are one byte over the limit, empty, an array, an action that is no string, an
    // object without an action, and an object that is never closed.
    for (const std::string& body :
        { bodyOf(8193), std::string(), std::string(R"([{"action":"state"}])"), std::string(R"({"action":1})"),
            std::string(R"({"kind":"state"})"), std::string("{\"action\":\"state\"") }) {
        // Leaves just the outcome of this round, which has to be there when start returns.
        results.clear();
        start(bytes(body));
        EXPECT_EQ(results, std::vector<std::string> { invalidRequest }) << body.substr(0, 30);
    }
    EXPECT_TRUE(http->sent.empty());
    // The largest allowed body goes out unchanged. That it is sent at all also shows that the
    // refusals before it did not leave the client busy.
    start(bytes(bodyOf(8192)));
    ASSERT_EQ(http->sent.size(), 1u);
    EXPECT_EQ(http->sent.back().request.body, bytes(bodyOf(8192)));
    EXPECT_EQ(http->sent.back().request.url.path().toStdString(), "/quor/v3/nuzlocke");
}

// The account is signed in as a different player, so the request ends before it reaches http.
TEST_F(ServiceNuzlockeClientTest, AnotherPlayerIsUnavailable)
{
    start(bytes(R"({"action":"state"})"), "player-2");
    EXPECT_EQ(results, std::vector<std::string> { errorText(ServiceSaveError(Case::unavailable)) });
    EXPECT_TRUE(http->sent.empty());
}

TEST_F(ServiceNuzlockeClientTest, HandsBackTheReplyUnreadWithinItsLimit)
{
    start(bytes(R"({"action":"state"})"));
    // The client does not know these keys, and the text comes back byte for byte, 2.5 included.
    http->reply(200, R"({"anything":[1,2.5,true]})");
    start(bytes(R"({"action":"state"})"));
    // A successful head followed by no body at all is an invalid response, not an empty reply.
    http->head(200, { { "Content-Type", json } });
    http->complete();
    start(bytes(R"({"action":"state"})"));
    // One byte above 32 MiB, which is 33554432, is refused from the announcement alone.
    http->head(200, { { "Content-Type", json }, { "Content-Length", "33554433" } });
    start(bytes(R"({"action":"state"})"));
    // Exactly 32 MiB passes the head. No body follows, so this request stays open and adds no
    // fourth result.
    http->head(200, { { "Content-Type", json }, { "Content-Length", "33554432" } });
    EXPECT_EQ(results,
        (std::vector<std::string> { R"(reply {"anything":[1,2.5,true]})",
            errorText(ServiceSaveError(Case::invalidResponse)),
            errorText(ServiceSaveError(Case::responseTooLarge)) }));
}

// Gives a valid report of either kind. A save operation belongs to a catch and is absent from a
// mere encounter; the codec refuses the other two combinations.
ServiceShinyReport report(bool caught)
{
    return { std::string(32, 'a'), ServiceGameRegion(ServiceGameRegion::kanto).romSHA1(), "0123abcd", 5,
        0xdeadbeef, 0x00010002, 150, caught,
        caught ? std::optional<std::string>(std::string(32, 'b')) : std::nullopt };
}

struct ShinyRequestCase {
    const char* name;
    std::function<void(ServiceShinyReport&)> change;
};

class ServiceShinyRequest : public ::testing::TestWithParam<ShinyRequestCase> { };

// The sample is a caught report, so the row that clears caught leaves a save operation behind,
// which is what makes it invalid.
TEST_P(ServiceShinyRequest, RefusesAMalformedReport)
{
    ServiceShinyReport changed = report(true);
    GetParam().change(changed);
    EXPECT_THROW(
        ServiceShinyCodec::encode({ ServiceShinyAction::Report { changed } }, "player-1"), ServiceSaveError);
}

// Species 0 and 387 are refused, as are generation 0 and 2 to the power of 53, 9007199254740992.
// The ROM of forty letters has the right form but belongs to no known region.
INSTANTIATE_TEST_SUITE_P(Table, ServiceShinyRequest,
    testing::Values(ShinyRequestCase { "speciesZero", [](auto& r) { r.species = 0; } },
        ShinyRequestCase { "species387", [](auto& r) { r.species = 387; } },
        ShinyRequestCase { "generationZero", [](auto& r) { r.generation = 0; } },
        ShinyRequestCase { "generationTwoTo53", [](auto& r) { r.generation = std::uint64_t(1) << 53; } },
        ShinyRequestCase { "upperCaseOperation", [](auto& r) { r.operation = std::string(32, 'A'); } },
        ShinyRequestCase { "romOfNoRegion", [](auto& r) { r.rom = std::string(40, 'a'); } },
        ShinyRequestCase { "caughtWithoutSave", [](auto& r) { r.saveOperation.reset(); } },
        ShinyRequestCase { "encounterWithSave", [](auto& r) { r.caught = false; } }),
    [](const testing::TestParamInfo<ShinyRequestCase>& info) { return info.param.name; });

TEST(ServiceShinyCodec, WritesReportsAndPageRequests)
{
    const std::string rom = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
    // Encodes an action and returns it as text. The player does not appear in the output but is
    // still checked, as the last two refusals show.
    auto text = [](const ServiceShinyAction& action, const std::string& player = "player-1") {
        const Bytes body = ServiceShinyCodec::encode(action, player);
        return std::string(body.begin(), body.end());
    };
    // The texts fix the key order, which is alphabetical, and the decimal form of the numbers:
    // 0xdeadbeef becomes 3735928559 and 0x00010002 becomes 65538. Outcome and save_operation
    // appear in a catch and are left out of an encounter, not written as null.
    EXPECT_EQ(text({ ServiceShinyAction::Report { report(true) } }),
        R"({"action":"report","generation":5,"lineage":"0123abcd","operation":")" + std::string(32, 'a')
            + R"(","ot_id":65538,"outcome":7,"personality":3735928559,"phase":"caught","rom":")" + rom
            + R"(","save_operation":")" + std::string(32, 'b') + R"(","species":150,"v":1})");
    EXPECT_EQ(text({ ServiceShinyAction::Report { report(false) } }),
        R"({"action":"report","generation":5,"lineage":"0123abcd","operation":")" + std::string(32, 'a')
            + R"(","ot_id":65538,"personality":3735928559,"phase":"encounter","rom":")" + rom
            + R"(","species":150,"v":1})");
    // A page request without a starting point is written with after set to 0.
    EXPECT_EQ(text({ ServiceShinyAction::Leaderboard { 10, std::nullopt } }),
        R"({"action":"leaderboard","after":0,"limit":10,"v":1})");
    // A limit of 0 or 101 and a negative starting point are refused when encoding, so such a
    // request has no body to send.
    for (const ServiceShinyAction::Leaderboard page : { ServiceShinyAction::Leaderboard { 0, std::nullopt },
             ServiceShinyAction::Leaderboard { 101, std::nullopt },
             ServiceShinyAction::Leaderboard { 10, -1 } })
        EXPECT_THROW(text({ page }), ServiceSaveError);
    // The page is the same in both calls; the player fails, first with 65 characters and then with
    // a blank.
    EXPECT_THROW(text({ ServiceShinyAction::Leaderboard { 10, 0 } }, std::string(65, 'p')), ServiceSaveError);
    EXPECT_THROW(text({ ServiceShinyAction::Leaderboard { 10, 0 } }, "player 1"), ServiceSaveError);
    // Both kinds survive the way through JSON and back, so the optional save operation is read as
    // absent where it was not written.
    EXPECT_EQ(ServiceShinyReport::fromJson(report(true).toJson()), report(true));
    EXPECT_EQ(ServiceShinyReport::fromJson(report(false).toJson()), report(false));
}

struct ShinyReplyCase {
    const char* name;
    bool leaderboard;
    std::string body;
    bool accepted;
};

class ServiceShinyReplyDecoding : public ::testing::TestWithParam<ShinyReplyCase> { };

// Decoding needs the action that was sent: a receipt has to repeat the report's operation, and a
// page may not hold more players than were asked for.
TEST_P(ServiceShinyReplyDecoding, AcceptsOnlyAnAnswerToTheAction)
{
    // The limit of 2 lets the page with two players pass and makes the one with three fail.
    const ServiceShinyAction action = GetParam().leaderboard
        ? ServiceShinyAction { ServiceShinyAction::Leaderboard { 2, 4 } }
        : ServiceShinyAction { ServiceShinyAction::Report { report(false) } };
    // Wrapped in a lambda so that the decoding runs inside the expectation that catches its
    // exception.
    const auto decode
        = [&] { return ServiceShinyCodec::decode(bytes(GetParam().body), action, "player-1", 1); };
    if (GetParam().accepted)
        EXPECT_NO_THROW(decode());
    else
        EXPECT_ANY_THROW(decode());
}

// Must equal the operation in report(), or the valid receipts would be refused as answers to
// another report.
const std::string operation(32, 'a');
// Takes the values as raw JSON text, so a row can put in a wrong type or a number that no integer
// variable could hold.
std::string receiptText(
    const std::string& v, const std::string& op, const std::string& counted, const std::string& count)
{
    return R"({"v":)" + v + R"(,"state":"shiny_report","operation":")" + op + R"(","counted":)" + counted
        + R"(,"count":)" + count + "}";
}
// The next part brings its own comma and key, so that it can be left out altogether as well as be
// null.
std::string pageText(const std::string& players, const std::string& next)
{
    return R"({"v":1,"state":"shiny_leaderboard","players":[)" + players + "]" + next + "}";
}
const std::string misty = R"({"profile":"p-1","name":"misty","count":4})";
const std::string brock = R"({"profile":"p-2","name":"brock","count":3})";

// A missing next and a null one are both accepted, a negative one is not. An uncounted receipt is
// still valid, but counted has to be a boolean, not 1. Names of two letters or with a leading dash
// are refused, as is a profile listed twice. The last row is a good receipt that fails because a
// page was requested.
INSTANTIATE_TEST_SUITE_P(Table, ServiceShinyReplyDecoding,
    testing::Values(ShinyReplyCase { "receipt", false, receiptText("1", operation, "true", "3"), true },
        ShinyReplyCase { "receiptNotCounted", false, receiptText("1", operation, "false", "3"), true },
        ShinyReplyCase { "receiptVersion2", false, receiptText("2", operation, "true", "3"), false },
        ShinyReplyCase {
            "receiptOtherOperation", false, receiptText("1", std::string(32, 'c'), "true", "3"), false },
        ShinyReplyCase { "receiptNegativeCount", false, receiptText("1", operation, "true", "-1"), false },
        ShinyReplyCase { "receiptCountedAsNumber", false, receiptText("1", operation, "1", "3"), false },
        ShinyReplyCase { "page", true, pageText(misty + "," + brock, R"(,"next":6)"), true },
        ShinyReplyCase { "pageNullNext", true, pageText(misty, R"(,"next":null)"), true },
        ShinyReplyCase { "pageNoNext", true, pageText(misty, ""), true },
        ShinyReplyCase { "pageOverLimit", true,
            pageText(misty + "," + brock + "," + R"({"profile":"p-3","name":"erika","count":1})", ""),
            false },
        ShinyReplyCase { "pageRepeatedProfile", true, pageText(misty + "," + misty, ""), false },
        ShinyReplyCase {
            "pageTwoLetterName", true, pageText(R"({"profile":"p-1","name":"ab","count":4})", ""), false },
        ShinyReplyCase {
            "pageNameWithDash", true, pageText(R"({"profile":"p-1","name":"-abc","count":4})", ""), false },
        ShinyReplyCase { "pageNegativeNext", true, pageText(misty, R"(,"next":-1)"), false },
        ShinyReplyCase { "receiptForPage", true, receiptText("1", operation, "true", "3"), false }),
    [](const testing::TestParamInfo<ShinyReplyCase>& info) { return info.param.name; });

TEST(ServiceShinyCodec, RefusesANumberThatIsNoIntegerOfItsField)
{
    const ServiceShinyAction receipt { ServiceShinyAction::Report { report(false) } };
    const ServiceShinyAction page { ServiceShinyAction::Leaderboard { 2, 4 } };
    const std::pair<const ServiceShinyAction*, std::string> replies[] = {
        { &receipt, receiptText("1e20", operation, "true", "3") },
        { &receipt, receiptText("1.0", operation, "true", "3") },
        { &receipt, receiptText("1", operation, "true", "1.5") },
        { &receipt, receiptText("1", operation, "true", "9223372036854775808") },
        { &page, pageText(misty, R"(,"next":1e20)") },
        { &page, pageText(R"({"profile":"p-1","name":"misty","count":2.5})", "") },
    };
    for (const auto& [action, body] : replies) {
        try {
            ServiceShinyCodec::decode(bytes(body), *action, "player-1", 1);
            // Reached when the decoder accepts the number. The body is printed, since the rows
            // have no names.
            ADD_FAILURE() << "read " << body;
        } catch (const ServiceSaveError& error) {
            EXPECT_EQ(error, ServiceSaveError(Case::invalidResponse)) << body;
        }
    }
}

// Borrows the fixture for its account and HTTP double but runs its own shiny client. The limit is
// 65536 bytes, tried as an announced length, as a body of unannounced size and as a reply that
// fits exactly.
TEST_F(ServiceNuzlockeClientTest, ShinyRepliesAreBoundedAt64KiB)
{
    ServiceShinyClient shiny(account, http, clock);
    shiny.setActive(true);
    std::vector<std::string> outcomes;
    auto record = [&](ServiceShinyResult result) {
        outcomes.push_back(std::holds_alternative<ServiceShinyReply>(result)
                ? "reply"
                : errorText(std::get<ServiceSaveError>(result)));
    };
    shiny.start({ ServiceShinyAction::Leaderboard { 2, std::nullopt } }, record);
    EXPECT_EQ(http->sent.back().request.url.path().toStdString(), "/quor/v3/shiny");
    http->head(200, { { "Content-Type", json }, { "Content-Length", "65537" } });
    shiny.start({ ServiceShinyAction::Leaderboard { 2, std::nullopt } }, record);
    http->head(200, { { "Content-Type", json } });
    // No length was announced, so the client has to count the bytes as they arrive.
    http->body(std::string(65537, ' '));
    shiny.start({ ServiceShinyAction::Leaderboard { 2, std::nullopt } }, record);
    // Blanks fill the page up to exactly 65536 bytes. JSON allows white space after the value, so
    // the reply is still read.
    http->reply(200, pageText(misty, "") + std::string(65536 - pageText(misty, "").size(), ' '));
    const std::string tooLarge = errorText(ServiceSaveError(Case::responseTooLarge));
    EXPECT_EQ(outcomes, (std::vector<std::string> { tooLarge, tooLarge, "reply" }));
}

} // namespace
} // namespace prylservices::nuzlockeshinytests
