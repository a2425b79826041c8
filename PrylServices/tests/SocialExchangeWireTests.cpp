/*
 * Follows a social exchange along its whole path: a request is checked when made, an offer is
 * written as JSON, the body is encoded for a player, and a reply is decoded against the request it
 * answers. The tables fix limits with rows on either side of them, and errorOf turns a refusal
 * into a value that a row can name. The plain tests cover what fits a table badly, such as a reply
 * at the size limit, the JSON accessors and the stored forms, which skip the checks that sending
 * makes.
 */
#include "PrylServices/social/ServiceSocialExchangeWire.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace socialwiretests {

using namespace prylservices::social;
using ErrorCase = ServiceSocialExchangeError::Case;
namespace codec = ServiceSocialExchangeCodec;

// Has the accepted shape, 32 lower-case hex digits; the tables derive refused ones from it, with
// 31 characters by substr(1) and 33 by adding "0".
const std::string nonce = "0123456789abcdef0123456789abcdef";
// The letter matters: 'e' has an upper-case form, so the same length of 'E' can show that the case
// of a digest is checked.
const std::string digest(64, 'e');

// The span borrows the characters of the text. A temporary string may be passed within one
// expression, since it lives until that expression ends, but the span must not be kept longer than
// the text.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// Gives nullopt when the call succeeds, so comparing with an expected case also fails if nothing
// was thrown. Other exception types pass through and fail the test, which keeps a JSON library
// error from counting as a refusal.
template <typename Call> std::optional<ErrorCase> errorOf(Call call)
{
    try {
        call();
        return std::nullopt;
    } catch (const ServiceSocialExchangeError& error) {
        return error.errorCase();
    }
}

// For a refused request the last member has no meaning, as the test returns before reading it.
struct RequestCase {
    const char* name;
    std::string action;
    SocialJSON::Object fields;
    std::string nonce;
    bool valid;
    bool requiresSession = false;
};

class SocialRequest : public testing::TestWithParam<RequestCase> { };

// The refusal has to come from make itself, so a request that exists has already passed these
// checks.
TEST_P(SocialRequest, IsCheckedWhenMade)
{
    const RequestCase& c = GetParam();
    if (!c.valid) {
        EXPECT_EQ(errorOf([&] { ServiceSocialExchangeRequest::make(c.action, c.fields, c.nonce); }),
            ErrorCase::invalidRequest);
        return;
    }
    const auto request = ServiceSocialExchangeRequest::make(c.action, c.fields, c.nonce);
    EXPECT_EQ(request.action(), c.action);
    EXPECT_EQ(request.fields(), c.fields);
    EXPECT_EQ(request.requiresSession(), c.requiresSession);
}

// The refused field names v, profile, nonce and action are the members that encode writes itself,
// so a field cannot replace one of them. Other names pass unexamined, as "anything" does. Of the
// eight actions, inventory, propose and accept require a session. The first text of a row becomes
// part of the test's name and must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Requests, SocialRequest,
    testing::Values(RequestCase { "inventory", "inventory", { { "peer", "player-b" } }, nonce, true, true },
        RequestCase { "propose", "propose", {}, nonce, true, true },
        RequestCase { "accept", "accept", {}, nonce, true, true },
        RequestCase { "work", "work", {}, nonce, true, false },
        RequestCase { "cancel", "cancel", {}, nonce, true, false },
        RequestCase { "recover", "recover", {}, nonce, true, false },
        RequestCase { "deliver", "deliver", {}, nonce, true, false },
        RequestCase { "collect", "collect", { { "anything", 3 } }, nonce, true, false },
        RequestCase { "capitalisedAction", "Inventory", {}, nonce, false },
        RequestCase { "shortNonce", "work", {}, nonce.substr(1), false },
        RequestCase { "longNonce", "work", {}, nonce + "0", false },
        RequestCase { "upperCaseNonce", "work", {}, "0123456789ABCDEF0123456789abcdef", false },
        RequestCase { "fieldProfile", "work", { { "profile", "x" } }, nonce, false },
        RequestCase { "fieldV", "work", { { "v", 2 } }, nonce, false },
        RequestCase { "fieldNonce", "work", { { "nonce", nonce } }, nonce, false },
        RequestCase { "fieldAction", "work", { { "action", "work" } }, nonce, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The offer is a plain aggregate that can hold values out of range; they are refused when it is
// written, not when it is built.
struct OfferCase {
    const char* name;
    SocialOffer offer;
    std::optional<std::string> json; // none: refused
};

class SocialOfferWire : public testing::TestWithParam<OfferCase> { };

TEST_P(SocialOfferWire, WritesTheOfferObjectOrRefuses)
{
    const OfferCase& c = GetParam();
    if (!c.json) {
        EXPECT_EQ(errorOf([&] { c.offer.wire(); }), ErrorCase::invalidRequest);
        return;
    }
    // Comparing text instead of values also fixes the order of keys and items and the absence of
    // blanks.
    EXPECT_EQ(c.offer.wire().dump(), *c.json);
}

// Numbers the items 1 to count with quantity 1, so they are distinct and in range, and the count
// alone can get the offer refused.
std::vector<SocialOffer::Item> items(std::size_t count)
{
    std::vector<SocialOffer::Item> result;
    for (std::size_t index = 0; index < count; ++index)
        result.push_back({ static_cast<std::int64_t>(index + 1), 1 });
    return result;
}

// The rows bound an offer: item 65535 passes while 0 and 65536 do not, quantity 99 passes while 0
// and 100 do not, and slot 5 passes while -1 and 6 do not. Items given as 20, 3, 7 are written as
// 3, 7, 20, and a repeated number is refused even with another quantity. An offer without a
// Pokemon still writes the key, with null.
INSTANTIATE_TEST_SUITE_P(Offers, SocialOfferWire,
    testing::Values(OfferCase { "empty", {}, R"({"items":[],"pokemon":null})" },
        OfferCase { "pokemonAndItem", { SocialOffer::Pokemon { 2, digest }, { { 13, 3 } } },
            R"({"items":[{"item":13,"quantity":3}],"pokemon":{"sha256":")" + digest + R"(","slot":2}})" },
        OfferCase { "itemsSortedByNumber", { std::nullopt, { { 20, 1 }, { 3, 2 }, { 7, 3 } } },
            R"({"items":[{"item":3,"quantity":2},{"item":7,"quantity":3},{"item":20,"quantity":1}],"pokemon":null})" },
        OfferCase { "highestValues", { SocialOffer::Pokemon { 5, digest }, { { 65535, 99 } } },
            R"({"items":[{"item":65535,"quantity":99}],"pokemon":{"sha256":")" + digest + R"(","slot":5}})" },
        OfferCase { "nineItems", { std::nullopt, items(9) }, std::nullopt },
        OfferCase { "repeatedItem", { std::nullopt, { { 4, 1 }, { 4, 2 } } }, std::nullopt },
        OfferCase { "itemZero", { std::nullopt, { { 0, 1 } } }, std::nullopt },
        OfferCase { "item65536", { std::nullopt, { { 65536, 1 } } }, std::nullopt },
        OfferCase { "quantityZero", { std::nullopt, { { 1, 0 } } }, std::nullopt },
        OfferCase { "quantity100", { std::nullopt, { { 1, 100 } } }, std::nullopt },
        OfferCase { "slotSix", { SocialOffer::Pokemon { 6, digest }, {} }, std::nullopt },
        OfferCase { "slotNegative", { SocialOffer::Pokemon { -1, digest }, {} }, std::nullopt },
        OfferCase { "shortDigest", { SocialOffer::Pokemon { 0, digest.substr(1) }, {} }, std::nullopt },
        OfferCase {
            "upperCaseDigest", { SocialOffer::Pokemon { 0, std::string(64, 'E') }, {} }, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// The accepting side of the limit that the nineItems row passes by one.
TEST(SocialOfferWire, EightDistinctItemsPass)
{
    const SocialOffer offer { std::nullopt, items(8) };
    EXPECT_EQ(offer.wire()["items"].array().size(), 8u);
}

struct BodyCase {
    const char* name;
    std::string action;
    SocialJSON::Object fields;
    std::string player;
    std::optional<std::string> body; // none: refused
};

class SocialBody : public testing::TestWithParam<BodyCase> { };

TEST_P(SocialBody, HasExactBytes)
{
    const BodyCase& c = GetParam();
    // Made outside errorOf, so a row whose request is itself invalid fails the test and cannot
    // pass for a refusal by encode.
    const auto request = ServiceSocialExchangeRequest::make(c.action, c.fields, nonce);
    if (!c.body) {
        EXPECT_EQ(errorOf([&] { codec::encode(request, c.player); }), ErrorCase::invalidRequest);
        return;
    }
    const auto body = codec::encode(request, c.player);
    EXPECT_EQ(std::string(body.begin(), body.end()), *c.body);
}

// Fields share one object with the envelope and the keys come out sorted, nested ones too:
// candidate and exchange land between action and nonce. A slash stays unescaped. A player name of
// 128 characters passes, while 129 or none is refused. In bodyTooLarge the candidate alone has
// 524288 characters, so the keys and envelope around it take the body past that size.
INSTANTIATE_TEST_SUITE_P(Bodies, SocialBody,
    testing::Values(BodyCase { "work", "work", {}, "player-a",
                        R"({"action":"work","nonce":")" + nonce + R"(","profile":"player-a","v":1})" },
        BodyCase { "fieldsAmongTheEnvelope", "deliver", { { "exchange", "x" }, { "candidate", "a/b+=" } },
            "player-a",
            R"({"action":"deliver","candidate":"a/b+=","exchange":"x","nonce":")" + nonce
                + R"(","profile":"player-a","v":1})" },
        BodyCase { "nestedOfferKeysSorted", "propose",
            { { "left", SocialOffer { SocialOffer::Pokemon { 1, digest }, {} }.wire() } }, "p",
            R"({"action":"propose","left":{"items":[],"pokemon":{"sha256":")" + digest
                + R"(","slot":1}},"nonce":")" + nonce + R"(","profile":"p","v":1})" },
        BodyCase { "longestPlayer", "work", {}, std::string(128, 'p'),
            R"({"action":"work","nonce":")" + nonce + R"(","profile":")" + std::string(128, 'p')
                + R"(","v":1})" },
        BodyCase { "playerTooLong", "work", {}, std::string(129, 'p'), std::nullopt },
        BodyCase { "noPlayer", "work", {}, "", std::nullopt },
        BodyCase {
            "bodyTooLarge", "deliver", { { "candidate", std::string(524288, 'A') } }, "p", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// The byte 0xff occurs nowhere in UTF-8. Making the request does not notice it; the JSON library
// throws while writing the body, and encode lets that exception out as it is, so a caller has to
// expect both kinds.
TEST(SocialBody, TextThatIsNotUtf8FailsInTheWriter)
{
    const auto request = ServiceSocialExchangeRequest::make("cancel", { { "exchange", "\xff" } }, nonce);
    EXPECT_THROW(codec::encode(request, "player-a"), nlohmann::json::exception);
}

// Takes the members as raw text, so a case can leave one out or give it the wrong type.
std::string reply(const std::string& members)
{
    return "{" + members + "}";
}

// Ends without a comma or a result, so a case appends its own, starting with a comma. It is built
// from `nonce`, which must stay defined above it, because objects in one file are initialised in
// order.
const std::string envelope = R"("v":1,"profile":"player-a","nonce":")" + nonce + R"(","action":"work")";

struct ReplyCase {
    const char* name;
    std::string body;
    std::optional<ErrorCase> error; // none: accepted
};

class SocialReply : public testing::TestWithParam<ReplyCase> { };

TEST_P(SocialReply, IsCheckedAgainstTheRequest)
{
    const auto request = ServiceSocialExchangeRequest::make("work", {}, nonce);
    const ReplyCase& c = GetParam();
    if (c.error) {
        EXPECT_EQ(errorOf([&] { codec::decode(bytesOf(c.body), request, "player-a", 9); }), c.error);
        return;
    }
    const ServiceSocialExchangeReply decoded = codec::decode(bytesOf(c.body), request, "player-a", 9);
    EXPECT_EQ(decoded.playerID, "player-a");
    // The revision is not in the body: it is the 9 handed to decode, carried along so that the
    // caller can tell which credential the reply belongs to.
    EXPECT_EQ(decoded.credentialRevision, 9u);
    // The result is passed on unchanged, whatever its kind; the body is parsed a second time here
    // for comparison.
    EXPECT_EQ(decoded.result, SocialJSON::parse(bytesOf(c.body))["result"]);
    EXPECT_NE(decoded.result.kind(), SocialJSON::Kind::null);
}

// A reply must repeat the version, player, nonce and action of its request exactly: true and "1"
// do not count as version 1. The result may be false but not null or absent, and extra members are
// ignored. A correct reply wrapped in an array is still refused. The oversized row is nothing but
// blanks, which hold no JSON value, so its own error shows that size is judged before content.
INSTANTIATE_TEST_SUITE_P(Replies, SocialReply,
    testing::Values(ReplyCase { "numberResult", reply(envelope + R"(,"result":4)"), std::nullopt },
        ReplyCase { "textResult", reply(envelope + R"(,"result":"done")"), std::nullopt },
        ReplyCase { "falseResult", reply(envelope + R"(,"result":false)"), std::nullopt },
        ReplyCase { "arrayResult", reply(envelope + R"(,"result":[1,{"a":null}])"), std::nullopt },
        ReplyCase { "objectResultAndExtraMembers", reply(envelope + R"(,"result":{"x":1},"extra":[])"),
            std::nullopt },
        ReplyCase { "versionTwo",
            reply(R"("v":2,"profile":"player-a","nonce":")" + nonce + R"(","action":"work","result":1)"),
            ErrorCase::invalidResponse },
        ReplyCase { "versionTrue",
            reply(R"("v":true,"profile":"player-a","nonce":")" + nonce + R"(","action":"work","result":1)"),
            ErrorCase::invalidResponse },
        ReplyCase { "versionText",
            reply(R"("v":"1","profile":"player-a","nonce":")" + nonce + R"(","action":"work","result":1)"),
            ErrorCase::invalidResponse },
        ReplyCase { "noProfile", reply(R"("v":1,"nonce":")" + nonce + R"(","action":"work","result":1)"),
            ErrorCase::invalidResponse },
        ReplyCase { "anotherPlayer",
            reply(R"("v":1,"profile":"player-b","nonce":")" + nonce + R"(","action":"work","result":1)"),
            ErrorCase::invalidResponse },
        ReplyCase { "upperCaseNonce",
            reply(
                R"("v":1,"profile":"player-a","nonce":"0123456789ABCDEF0123456789abcdef","action":"work","result":1)"),
            ErrorCase::invalidResponse },
        ReplyCase { "anotherAction",
            reply(R"("v":1,"profile":"player-a","nonce":")" + nonce + R"(","action":"cancel","result":1)"),
            ErrorCase::invalidResponse },
        ReplyCase { "noResult", reply(envelope), ErrorCase::invalidResponse },
        ReplyCase { "nullResult", reply(envelope + R"(,"result":null)"), ErrorCase::invalidResponse },
        ReplyCase { "array", "[" + reply(envelope + R"(,"result":1)") + "]", ErrorCase::invalidResponse },
        ReplyCase { "oversized", std::string(524289, ' '), ErrorCase::responseTooLarge }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocialReply, ALimitSizedReplyIsParsed)
{
    const auto request = ServiceSocialExchangeRequest::make("work", {}, nonce);
    std::string body = reply(envelope + R"(,"result":"ok")");
    // JSON allows blanks after the document, so padding reaches the limit exactly without changing
    // the value.
    body.resize(codec::maximumBytes, ' ');
    EXPECT_EQ(codec::decode(bytesOf(body), request, "player-a", 1).result, SocialJSON("ok"));
}

// The third number is one above the largest signed 64-bit integer and the fourth one below the
// smallest. 1e3 is refused for its notation, although its value is whole. One such number fails
// the document even deep inside the result, and the test leaves the exception type open.
TEST(SocialReply, NumbersThatAreNotWholeFailTheDocument)
{
    const auto request = ServiceSocialExchangeRequest::make("work", {}, nonce);
    for (const std::string& result :
        { "[1.5]", "{\"a\":1e3}", "9223372036854775808", "-9223372036854775809" })
        EXPECT_ANY_THROW(
            codec::decode(bytesOf(reply(envelope + ",\"result\":" + result)), request, "player-a", 1))
            << result;
    // The smallest signed 64-bit integer itself still passes, and without rounding.
    EXPECT_EQ(
        codec::decode(bytesOf(reply(envelope + ",\"result\":-9223372036854775808")), request, "player-a", 1)
            .result.integer(),
        std::numeric_limits<std::int64_t>::min());
    // Dropping the first byte removes the opening brace, so the rest is no JSON document.
    EXPECT_ANY_THROW(
        codec::decode(bytesOf(reply(envelope + ",\"result\":1")).subspan(1), request, "player-a", 1));
}

// Asking a value for something it does not hold gives null, an empty array or nullopt and does not
// throw. A missing key therefore looks the same as a null member through [].
TEST(SocialJSONValue, AccessorsAnswerOnlyForTheirKind)
{
    const SocialJSON array = SocialJSON::array({ 1, "a" });
    const SocialJSON text("text");
    const SocialJSON object = SocialJSON::object({ { "k", true } });
    EXPECT_EQ(array["k"].kind(), SocialJSON::Kind::null);
    EXPECT_EQ(text["k"].kind(), SocialJSON::Kind::null);
    EXPECT_EQ(object["missing"].kind(), SocialJSON::Kind::null);
    EXPECT_EQ(object["k"], SocialJSON(true));
    EXPECT_TRUE(object.array().empty());
    EXPECT_EQ(array.array().size(), 2u);
    EXPECT_EQ(SocialJSON(true).integer(), std::nullopt);
    EXPECT_EQ(SocialJSON(1).integer(), 1);
    EXPECT_EQ(SocialJSON(1).string(), std::nullopt);
    // Booleans and numbers stay apart, as the versionTrue reply case needs.
    EXPECT_NE(SocialJSON(1), SocialJSON(true));
    EXPECT_NE(SocialJSON::array({ 1, 2 }), SocialJSON::array({ 2, 1 }));
    // A parsed positive integer equals a built one.
    EXPECT_EQ(SocialJSON::parse(bytesOf("[5]")), SocialJSON::array({ 5 }));
}

// The stored forms keep what wire and make would refuse, here slot 9, a false digest and quantity
// 200, and leave the items in their given order.
TEST(SocialStoredForms, OffersAndRequestsReadBackAsTheyWereWithoutChecks)
{
    const SocialOffer offer { SocialOffer::Pokemon { 9, "not-a-digest" }, { { 20, 1 }, { 3, 200 } } };
    nlohmann::json stored;
    to_json(stored, offer);
    EXPECT_EQ(stored.dump(),
        R"({"items":[{"item":20,"quantity":1},{"item":3,"quantity":200}],"pokemon":{"sha256":"not-a-digest","slot":9}})");
    SocialOffer restored;
    from_json(stored, restored);
    EXPECT_EQ(restored, offer);
    // An empty offer leaves the pokemon key out when stored, whereas wire writes it as null.
    to_json(stored, SocialOffer {});
    EXPECT_EQ(stored.dump(), R"({"items":[]})");
    // `restored` still holds the earlier offer, so reading has to clear the Pokemon that the
    // stored text does not mention.
    from_json(stored, restored);
    EXPECT_EQ(restored, SocialOffer {});

    const auto request = ServiceSocialExchangeRequest::make("propose",
        { { "left", SocialJSON::object({ { "items", SocialJSON::array({ 1, "a/b" }) } }) } }, nonce);
    to_json(stored, request);
    // Starts as a different request, so the equality below shows that reading replaced the action
    // and the fields.
    auto read = ServiceSocialExchangeRequest::make("work", {}, nonce);
    from_json(stored, read);
    EXPECT_EQ(read, request);
    // Make would refuse this action, nonce and field alike; reading takes them as they stand, so a
    // request read back is not proof of a valid one.
    from_json(nlohmann::json::parse(R"({"action":"Shout","nonce":"x","fields":{"v":2}})"), read);
    EXPECT_EQ(read.action(), "Shout");
    EXPECT_EQ(read.fields().at("v"), SocialJSON(2));
    const auto decoded = SocialJSON::object({ { "n", 4 } }).decode<std::map<std::string, int>>();
    EXPECT_EQ(decoded.at("n"), 4);
}

TEST(SocialReceipt, ReadsTheDeliveryReceiptAndRefusesAnArray)
{
    const pryltrade::ServiceSaveReceipt sent = pryltrade::ledgerfixtures::deliveryReceipt();
    // The receipt goes through text and the strict parser, as one inside a reply would.
    const SocialJSON value
        = SocialJSON::parse(bytesOf(pryltrade::ServiceLedgerTradeCodec::receiptJSON(sent).dump()));
    EXPECT_EQ(codec::receipt(value), sent);
    EXPECT_EQ(errorOf([&] { codec::receipt(SocialJSON::array({ value })); }), ErrorCase::invalidResponse);
}

} // namespace socialwiretests
