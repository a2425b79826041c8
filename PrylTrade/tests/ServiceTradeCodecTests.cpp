/*
 * Pins the text form of direct trade messages in both directions. Actions are encoded for a fixed
 * context and player and compared byte for byte, while replies are built as text, decoded against
 * the action they answer and compared as whole values. The shared IDs and the two party records
 * appear on both sides, so an expected body or reply is assembled from the same constants that the
 * action carries. Smaller tests cover the helpers for identifiers, hex and the flat shape of a
 * body.
 */
#include "PrylTrade/direct/ServiceTradeCodec.hpp"

#include "PrylTrade/tests/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace directtradetests {

using namespace pryltrade;
using Action = ServiceTradeAction;
using Reply = ServiceTradeReply;
using ErrorCase = ServiceTradeError::Case;
namespace codec = ServiceTradeCodec;

// Constants at namespace scope are initialised in the order they are written, so the texts further
// down that are built from these must stay below them.
const std::string rom(40, 'a');
const std::string lineage = "0000abcd";
const std::string requestID(32, '1');
const std::string tradeID(32, '2');

PartyMon monster(std::uint16_t species)
{
    fixtures::MonFields fields;
    fields.species = species;
    return fixtures::encryptedMon(fields);
}

const PartyMon offered = monster(25);
const PartyMon given = monster(133);

ServiceTradeContext context()
{
    return ServiceTradeContext::make(rom, lineage);
}

// The span only views the text. A temporary string passed in a call lives until that full
// expression ends, which is long enough for the calls here, but keeping the span in a variable
// would leave it dangling.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// Gives nullopt when the call throws nothing, so a comparison with an expected case then fails. An
// exception of another type is not caught here and fails the test that made the call.
template <typename Call> std::optional<ErrorCase> errorOf(Call call)
{
    try {
        call();
        return std::nullopt;
    } catch (const ServiceTradeError& error) {
        return error.errorCase();
    }
}

struct TextCase {
    const char* name;
    std::string text;
    bool identifier;
};

class ServiceTradeIdentifier : public testing::TestWithParam<TextCase> { };

TEST_P(ServiceTradeIdentifier, FollowsTheSharedRule)
{
    EXPECT_EQ(codec::identifier(GetParam().text), GetParam().identifier);
}

// The length limit falls between 64 and 65 characters. In the last text the escape \xa9 ends at
// the y because y is no hex digit; a letter from a to f in that place would be read as part of the
// escape.
INSTANTIATE_TEST_SUITE_P(Texts, ServiceTradeIdentifier,
    testing::Values(TextCase { "lettersDigitsAndMarks", "Player_1.a-b", true },
        TextCase { "longest", std::string(64, 'x'), true },
        TextCase { "tooLong", std::string(65, 'x'), false }, TextCase { "empty", "", false },
        TextCase { "blank", "player a", false }, TextCase { "slash", "player/a", false },
        TextCase { "notAscii", "pl\xc3\xa9yer", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceTradeHex, CountsBytesAndRefusesUpperCase)
{
    // The second argument is the exact number of hex digits: "09af" passes for 4 and fails for 3,
    // although its digits are fine.
    EXPECT_TRUE(codec::hex("09af", 4));
    EXPECT_FALSE(codec::hex("09aF", 4));
    EXPECT_FALSE(codec::hex("09af", 3));
    EXPECT_FALSE(codec::hex("09ag", 4));
}

TEST(ServiceTradeContextValue, IsMadeOnlyOfLowercaseHexOfItsLengths)
{
    EXPECT_EQ(context().romSHA1, rom);
    // Each pair spoils one part and leaves the other valid: a ROM hash of 39 digits, one in
    // capitals, a lineage of 7 digits, and one of 8 that ends in g.
    const std::vector<std::pair<std::string, std::string>> refused { { std::string(39, 'a'), lineage },
        { std::string(40, 'A'), lineage }, { rom, "0000abc" }, { rom, "0000abcg" } };
    for (const auto& parts : refused)
        EXPECT_EQ(
            errorOf([&] { ServiceTradeContext::make(parts.first, parts.second); }), ErrorCase::invalidRequest)
            << parts.first << " " << parts.second;
}

struct BodyCase {
    const char* name;
    Action action;
    std::optional<std::string> body; // none: refused
};

class ServiceTradeBody : public testing::TestWithParam<BodyCase> { };

// The sending player is "player-a" throughout, which is what makes the request addressed to
// "player-a" a request to oneself. A refused action must fail as an invalid request before any
// bytes are returned.
TEST_P(ServiceTradeBody, HasExactBytes)
{
    if (!GetParam().body) {
        EXPECT_EQ(errorOf([&] { codec::encode(context(), GetParam().action, "player-a"); }),
            ErrorCase::invalidRequest);
        return;
    }
    const auto body = codec::encode(context(), GetParam().action, "player-a");
    EXPECT_EQ(std::string(body.begin(), body.end()), *GetParam().body);
}

// Both context members in body order. The lineage member takes 20 characters, 9 for the quoted
// key, 1 for the colon and 10 for the quoted value, so substr(0, 20) is the lineage alone, index
// 20 is the comma and substr(21) starts at the rom member.
const std::string scope = R"("lineage":"0000abcd","rom":")" + rom + R"(")";

// The expected bodies have their keys in alphabetical order, without blanks. That is why "mon" and
// "request" are spliced between lineage and rom, while "trade", "to" and "want" follow rom. The
// wanted slot is bounded on both sides: 5 is encoded, 6 and -1 are refused.
INSTANTIATE_TEST_SUITE_P(Bodies, ServiceTradeBody,
    testing::Values(BodyCase { "poll", Action { Action::Poll {} }, R"({"action":"poll",)" + scope + "}" },
        BodyCase { "request", Action { Action::Request { "player-b", offered, 5 } },
            R"({"action":"request",)" + scope.substr(0, 20) + R"(,"mon":")" + codec::monHex(offered) + R"(",)"
                + scope.substr(21) + R"(,"to":"player-b","want":5})" },
        BodyCase { "accept", Action { Action::Accept { requestID, given } },
            R"({"action":"accept",)" + scope.substr(0, 20) + R"(,"mon":")" + codec::monHex(given)
                + R"(","request":")" + requestID + R"(",)" + scope.substr(21) + "}" },
        BodyCase { "collected", Action { Action::Collected { tradeID } },
            R"({"action":"collected",)" + scope + R"(,"trade":")" + tradeID + R"("})" },
        BodyCase { "decline", Action { Action::Decline { requestID } },
            R"({"action":"decline",)" + scope.substr(0, 20) + R"(,"request":")" + requestID + R"(",)"
                + scope.substr(21) + "}" },
        BodyCase { "cancel", Action { Action::Cancel { requestID } },
            R"({"action":"cancel",)" + scope.substr(0, 20) + R"(,"request":")" + requestID + R"(",)"
                + scope.substr(21) + "}" },
        BodyCase { "requestToOneself", Action { Action::Request { "player-a", offered, 0 } }, std::nullopt },
        BodyCase { "slotSix", Action { Action::Request { "player-b", offered, 6 } }, std::nullopt },
        BodyCase { "negativeSlot", Action { Action::Request { "player-b", offered, -1 } }, std::nullopt },
        BodyCase {
            "peerOf65Bytes", Action { Action::Request { std::string(65, 'p'), offered, 0 } }, std::nullopt },
        BodyCase {
            "upperCaseRequest", Action { Action::Accept { std::string(32, 'A'), given } }, std::nullopt },
        BodyCase { "shortTrade", Action { Action::Collected { std::string(31, '2') } }, std::nullopt },
        BodyCase { "declineOfNoId", Action { Action::Decline { "" } }, std::nullopt },
        BodyCase { "cancelOfLongId", Action { Action::Cancel { std::string(33, '1') } }, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// Puts rom before lineage, unlike the encoder's order, so the accepted replies also show that
// decoding does not depend on the order of the members. Passing another ROM hash yields a reply
// for a different context.
std::string reply(const std::string& members, const std::string& replyRom = rom)
{
    return R"({"rom":")" + replyRom + R"(","lineage":"0000abcd",)" + members + "}";
}

const std::string monText = codec::monHex(offered);
const std::string gaveText = codec::monHex(given);
// Here "mon" is the record the player receives and "gave" the one the player hands over, which
// matches the accept action below, where the given record is the one sent.
const std::string commitMembers = R"("state":"commit","mon":")" + monText + R"(","gave":")" + gaveText
    + R"(","trade":")" + tradeID + R"(","request":")" + requestID + R"(")";

struct ReplyCase {
    const char* name;
    Action action;
    std::string body;
    std::optional<Reply::State> state; // none: refused
};

class ServiceTradeReplyDecoding : public testing::TestWithParam<ReplyCase> { };

TEST_P(ServiceTradeReplyDecoding, ReadsOrRefuses)
{
    // A reference is enough, as the parameter outlives the test body.
    const ReplyCase& c = GetParam();
    if (!c.state) {
        // Any exception counts as a refusal here; the error case is not compared. The test of the
        // size limit below does compare it.
        EXPECT_ANY_THROW(codec::decode(bytesOf(c.body), context(), c.action, "player-a", 3));
        return;
    }
    const Reply decoded = codec::decode(bytesOf(c.body), context(), c.action, "player-a", 3);
    // Compares the whole reply, so the context, the player and the number 3 passed to decode must
    // come back in it along with the state.
    EXPECT_EQ(decoded, (Reply { context(), "player-a", 3, *c.state }));
}

const Action poll { Action::Poll {} };
const Action request { Action::Request { "player-b", offered, 2 } };
const Action accept { Action::Accept { requestID, given } };

// Whether a reply is accepted depends on the action too: "idle" answers a poll but not a request,
// and a commit must name the request that was accepted, so one naming the ID of ones is refused
// for an accept of the ID of nines. Values are read strictly: a wanted slot of 2.0 is refused
// though it equals 2, and so are a repeated member, an unexpected one and a record one byte short.
INSTANTIATE_TEST_SUITE_P(Replies, ServiceTradeReplyDecoding,
    testing::Values(
        ReplyCase { "requested", request, reply(R"("state":"requested","request":")" + requestID + "\""),
            Reply::Requested { requestID } },
        ReplyCase { "waiting", poll, reply(R"("state":"waiting","request":")" + requestID + "\""),
            Reply::Waiting { requestID } },
        ReplyCase { "incoming", poll,
            reply(R"("state":"incoming","from":"player-b","mon":")" + monText + R"(","want":2,"request":")"
                + requestID + "\""),
            Reply::Incoming { "player-b", offered, 2, requestID } },
        ReplyCase { "commitOfThePoll", poll, reply(commitMembers),
            Reply::Commit { offered, given, tradeID, requestID } },
        ReplyCase { "commitOfTheAcceptedRequest", accept, reply(commitMembers),
            Reply::Commit { offered, given, tradeID, requestID } },
        ReplyCase { "blanksBetweenTokens", poll,
            "{ \"rom\" : \"" + rom + "\",\n\t\"lineage\":\"0000abcd\", \"state\":\"idle\"\r}",
            Reply::Plain::idle },
        ReplyCase { "wrongGame", accept, reply(R"("state":"wrong-game")"), Reply::Plain::wrongGame },
        ReplyCase { "slowDown", request, reply(R"("state":"slow_down")"), Reply::Plain::slowDown },
        ReplyCase { "owedElsewhereForCollected", Action { Action::Collected { tradeID } },
            reply(R"("state":"owed-elsewhere")"), Reply::Plain::owedElsewhere },
        ReplyCase { "legacyDebtForDecline", Action { Action::Decline { requestID } },
            reply(R"("state":"legacy-debt")"), Reply::Plain::legacyDebt },
        ReplyCase { "cancelled", Action { Action::Cancel { requestID } }, reply(R"("state":"cancelled")"),
            Reply::Plain::cancelled },
        ReplyCase { "idleAnsweringARequest", request, reply(R"("state":"idle")"), std::nullopt },
        ReplyCase { "commitOfAnotherRequest", Action { Action::Accept { std::string(32, '9'), given } },
            reply(commitMembers), std::nullopt },
        ReplyCase { "incomingFromOneself", poll,
            reply(R"("state":"incoming","from":"player-a","mon":")" + monText + R"(","want":2,"request":")"
                + requestID + "\""),
            std::nullopt },
        ReplyCase { "wantAsFraction", poll,
            reply(R"("state":"incoming","from":"player-b","mon":")" + monText + R"(","want":2.0,"request":")"
                + requestID + "\""),
            std::nullopt },
        ReplyCase { "wantSix", poll,
            reply(R"("state":"incoming","from":"player-b","mon":")" + monText + R"(","want":6,"request":")"
                + requestID + "\""),
            std::nullopt },
        ReplyCase { "nestedObject", poll, reply(R"("state":"idle","extra":{})"), std::nullopt },
        ReplyCase { "nullValue", poll, reply(R"("state":null)"), std::nullopt },
        ReplyCase { "stateTwice", poll, reply(R"("state":"idle","state":"idle")"), std::nullopt },
        ReplyCase { "extraMember", poll, reply(R"("state":"idle","note":"x")"), std::nullopt },
        ReplyCase { "missingRequest", request, reply(R"("state":"requested")"), std::nullopt },
        ReplyCase { "anotherRom", poll, reply(R"("state":"idle")", std::string(40, 'b')), std::nullopt },
        ReplyCase { "unknownState", poll, reply(R"("state":"gone")"), std::nullopt },
        ReplyCase { "upperCaseMon", poll,
            reply(R"("state":"incoming","from":"player-b","mon":")" + std::string(200, 'A')
                + R"(","want":2,"request":")" + requestID + "\""),
            std::nullopt },
        ReplyCase { "shortMon", poll,
            reply(R"("state":"incoming","from":"player-b","mon":")" + monText.substr(2)
                + R"(","want":2,"request":")" + requestID + "\""),
            std::nullopt },
        ReplyCase { "array", poll, "[" + reply(R"("state":"idle")") + "]", std::nullopt },
        ReplyCase { "empty", poll, "", std::nullopt },
        ReplyCase { "tooLong", poll, reply(R"("state":"idle")") + std::string(4097, ' '), std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// Written with TEST, so it is registered apart from the parameterised cases that share its suite
// name and has no parameter to read.
TEST(ServiceTradeReplyDecoding, TheLimitIsCountedOnTheRawBytes)
{
    std::string body = reply(R"("state":"idle")");
    // Trailing blanks are legal in JSON, so padding changes the size and nothing else. At exactly
    // maximumBytes the reply still decodes, and one more blank makes it an invalid response, which
    // shows that blanks count towards the limit.
    body.resize(codec::maximumBytes, ' ');
    EXPECT_EQ(
        codec::decode(bytesOf(body), context(), poll, "player-a", 1).state, Reply::State(Reply::Plain::idle));
    body.push_back(' ');
    EXPECT_EQ(errorOf([&] { codec::decode(bytesOf(body), context(), poll, "player-a", 1); }),
        ErrorCase::invalidResponse);
}

TEST(ServiceTradeFlatShape, CountsColonsOutsideTextsOnly)
{
    // The second argument is the number of members expected. This body holds four colons, but two
    // of them lie inside quoted texts, so it passes for 2 and fails for 4. The negative integer is
    // an allowed value.
    EXPECT_TRUE(codec::flatShape(bytesOf(R"({"a:b":"c:d","e":-1})"), 2));
    EXPECT_FALSE(codec::flatShape(bytesOf(R"({"a:b":"c:d","e":-1})"), 4));
    // The backslash escapes the quote after it, so the text never closes and the brace belongs to
    // it.
    EXPECT_FALSE(codec::flatShape(bytesOf(R"({"a":"b\"})"), 1));
    // Literals, exponents and arrays are refused even though the number of colons is right.
    EXPECT_FALSE(codec::flatShape(bytesOf(R"({"a":true})"), 1));
    EXPECT_FALSE(codec::flatShape(bytesOf(R"({"a":1e3})"), 1));
    EXPECT_FALSE(codec::flatShape(bytesOf(R"({"a":[1]})"), 1));
}

} // namespace directtradetests
