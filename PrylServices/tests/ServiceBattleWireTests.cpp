/*
 * Checks both directions of the battle protocol: the JSON a step writes, compared as exact text,
 * and the replies ServiceBattleWire::decode takes as an answer to it. For decoding, a test fills
 * in a step, has echo turn it into a bare reply, adds the fields that step calls for and lets
 * expectOutcomes try one edit per row. The step's profile must be set before echo copies it. The
 * same step goes to decode, since many rules compare the reply with the request.
 */
#include "PrylServices/battle/ServiceBattleWire.hpp"

#include "PrylCore/Base64.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/WireJson.hpp"
#include "WireOutcome.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace battlewiretests {

using Json = nlohmann::json;
using prylnetwork::ServiceProfileError;

const std::string matchID = "00112233445566778899aabbccddeeff";

// Overwrites the nonce drawn by the constructor, so that encoded text can be compared letter by
// letter.
ServiceBattleAction step(const std::string& name)
{
    ServiceBattleAction action(name, "red-1");
    action.nonce = "0123456789abcdef0123456789abcdef";
    return action;
}

std::string body(const ServiceBattleAction& action)
{
    const auto bytes = action.encoded();
    return std::string(bytes.begin(), bytes.end());
}

TEST(ServiceBattleActionTest, WritesOnlyTheFieldsOfItsStep)
{
    auto challenge = step("challenge");
    challenge.peer = "blue/2";
    challenge.operation = std::string(32, 'a');
    // Keys come out in alphabetical order, not in the order the fields were set, and a field left
    // unset is not written: no `match` or `keys` appears here.
    EXPECT_EQ(body(challenge),
        R"({"action":"challenge","nonce":"0123456789abcdef0123456789abcdef","operation":")"
            + std::string(32, 'a') + R"(","peer":"blue/2","profile":"red-1","v":2})");
    auto exchange = step("exchange");
    exchange.match = matchID;
    exchange.from = 120;
    exchange.keys = std::vector<std::int64_t> { 0, 243, 1 };
    exchange.want = 118;
    EXPECT_EQ(body(exchange),
        R"({"action":"exchange","from":120,"keys":[0,243,1],"match":")" + matchID
            + R"(","nonce":"0123456789abcdef0123456789abcdef","profile":"red-1","v":2,"want":118})");
    auto finish = step("finish");
    finish.match = matchID;
    finish.frame = 108000;
    finish.hash = "00000000deadbeef";
    finish.result = "draw";
    EXPECT_EQ(body(finish),
        R"({"action":"finish","frame":108000,"hash":"00000000deadbeef","match":")" + matchID
            + R"(","nonce":"0123456789abcdef0123456789abcdef","profile":"red-1","result":"draw","v":2})");
}

TEST(ServiceBattleActionTest, EveryStepDrawsItsOwnNonce)
{
    const ServiceBattleAction first("poll", "red-1");
    // Built from the same arguments as the first, so only a newly drawn nonce can tell the two
    // apart.
    const ServiceBattleAction second("poll", "red-1");
    EXPECT_NE(first.nonce, second.nonce);
    EXPECT_EQ(first.nonce.size(), 32u);
    // npos means that no character outside lower-case hex was found.
    EXPECT_EQ(first.nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
}

using wiretests::Outcome;

// Takes a Json value, so what reaches decode here is well-formed JSON, and a row gets undecodable
// through a wrong type, as with a slot given as text.
Outcome decoded(const Json& reply, const ServiceBattleAction& action)
{
    const std::string text = reply.dump();
    return wiretests::outcomeOf([&] {
        ServiceBattleWire::decode(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), action);
    });
}

using Edit = std::function<void(Json&)>;

struct BattleCase {
    const char* name;
    Edit edit;
    Outcome expected;
};

void expectOutcomes(
    const Json& reply, const ServiceBattleAction& action, const std::vector<BattleCase>& cases)
{
    for (const auto& sample : cases) {
        // Edits work in place, so each row starts again from the base reply.
        Json edited = reply;
        sample.edit(edited);
        EXPECT_EQ(decoded(edited, action), sample.expected) << sample.name;
    }
}

// These four values must repeat the step. They are enough for a poll, as the row without a match
// shows; setup, exchange and history need more fields added.
Json echo(const ServiceBattleAction& action)
{
    return Json { { "v", 2 }, { "nonce", action.nonce }, { "profile", action.profile },
        { "action", action.action } };
}

// The path is a JSON pointer, so an edit can reach nested values: /match/names/1 is the second
// name. erase below takes a plain top-level key without the slash.
Edit set(std::string path, Json value)
{
    return [path, value](Json& json) { json[Json::json_pointer(path)] = value; };
}

Edit erase(std::string key)
{
    return [key](Json& json) { json.erase(key); };
}

const Edit unchanged = [](Json&) {};

// A match as red-1 sees it, the sender in slot 0; a reply for the recipient needs slot 1. The
// second frame count stands at its upper limit.
Json match()
{
    return Json { { "id", matchID }, { "state", "running" }, { "sender", "red-1" }, { "recipient", "blue-2" },
        { "names", { "Red", "Blue" } }, { "slot", 0 }, { "expires", 1800000000 },
        { "frames", { 0, 108000 } } };
}

TEST(ServiceBattleWireTest, RepliesEchoTheStepAndNameTheCallerInItsSlot)
{
    auto poll = step("poll");
    Json reply = echo(poll);
    reply["match"] = match();
    // The caller must be one of the two players and sit in the slot that goes with that part, so
    // the sender in slot 1 is refused. There must be two names, of up to 24 characters. Frame
    // counts run from 0 to 108000 and one alone is refused, yet the whole list may be absent.
    expectOutcomes(reply, poll,
        {
            { "running match", unchanged, Outcome::accepted },
            { "no match", erase("match"), Outcome::accepted },
            { "another nonce", set("/nonce", std::string(32, 'f')), Outcome::invalidResponse },
            { "another profile", set("/profile", "blue-2"), Outcome::invalidResponse },
            { "another action", set("/action", "setup"), Outcome::invalidResponse },
            { "version 1", set("/v", 1), Outcome::invalidResponse },
            { "an unknown key", set("/colour", "red"), Outcome::accepted },
            { "id in upper case", set("/match/id", "00112233445566778899AABBCCDDEEFF"),
                Outcome::invalidResponse },
            { "id of 31", set("/match/id", matchID.substr(1)), Outcome::invalidResponse },
            { "id of 33", set("/match/id", matchID + "0"), Outcome::invalidResponse },
            { "state pending", set("/match/state", "pending"), Outcome::invalidResponse },
            { "state expired", set("/match/state", "expired"), Outcome::accepted },
            { "sender in slot 1", set("/match/slot", 1), Outcome::invalidResponse },
            { "caller neither player", set("/match/sender", "green-3"), Outcome::invalidResponse },
            { "one name", set("/match/names", { "Red" }), Outcome::invalidResponse },
            { "three names", set("/match/names", { "Red", "Blue", "Green" }), Outcome::invalidResponse },
            { "an empty name", set("/match/names/1", ""), Outcome::invalidResponse },
            { "a name of 24", set("/match/names/1", std::string(24, 'b')), Outcome::accepted },
            { "a name of 25", set("/match/names/1", std::string(25, 'b')), Outcome::invalidResponse },
            { "one frame count", set("/match/frames", { 0 }), Outcome::invalidResponse },
            { "frame 108001", set("/match/frames/1", 108001), Outcome::invalidResponse },
            { "frame -1", set("/match/frames/0", -1), Outcome::invalidResponse },
            { "no frames", [](Json& json) { json["match"].erase("frames"); }, Outcome::accepted },
            { "slot as a text", set("/match/slot", "0"), Outcome::undecodable },
        });
    auto accepted = step("accept");
    accepted.profile = "blue-2";
    accepted.match = matchID;
    Json recipient = echo(accepted);
    recipient["match"] = match();
    // The same match from the other side: slot 0, right for the sender, is refused because blue-2
    // is the recipient.
    expectOutcomes(recipient, accepted,
        {
            { "recipient in slot 0", unchanged, Outcome::invalidResponse },
            { "recipient in slot 1", set("/match/slot", 1), Outcome::accepted },
            { "another match",
                [](Json& json) {
                    json["match"]["id"] = std::string(32, 'e');
                    // The slot is put right as well, so that the foreign id is the only thing
                    // wrong with this reply.
                    json["match"]["slot"] = 1;
                },
                Outcome::invalidResponse },
        });
}

// Puts the magic in front of filler bytes and encodes the whole. `size` must be at least the
// length of the magic, or the copy would run past the vector.
std::string packet(std::size_t size, std::string magic = "REZUVED2")
{
    std::vector<std::uint8_t> bytes(size, 0x5a);
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return prylcore::base64Encoded(bytes);
}

TEST(ServiceBattleWireTest, SetupCarriesTheWholePacketAndItsSettings)
{
    const auto setup = step("setup");
    Json reply = echo(setup);
    // Both settings stand at their upper limits, 120 and 108000, so the rows below break them by
    // going one higher or down to 0.
    reply.update(Json { { "packet", packet(1336) }, { "rom", std::string(40, 'a') }, { "input_delay", 120 },
        { "report_every", 108000 } });
    // The packet must decode to exactly 1336 bytes and begin with the right magic. A line break
    // inside otherwise sound base64 is enough for a refusal, so the text is not read leniently.
    expectOutcomes(reply, setup,
        {
            { "whole packet", unchanged, Outcome::accepted },
            { "1335 bytes", set("/packet", packet(1335)), Outcome::invalidResponse },
            { "1337 bytes", set("/packet", packet(1337)), Outcome::invalidResponse },
            { "other magic", set("/packet", packet(1336, "REZUVED1")), Outcome::invalidResponse },
            { "base64 with a line break", set("/packet", packet(1336).insert(76, "\n")),
                Outcome::invalidResponse },
            { "no packet", erase("packet"), Outcome::invalidResponse },
            { "rom of 39", set("/rom", std::string(39, 'a')), Outcome::invalidResponse },
            { "input delay 0", set("/input_delay", 0), Outcome::invalidResponse },
            { "input delay 121", set("/input_delay", 121), Outcome::invalidResponse },
            { "reports every 0", set("/report_every", 0), Outcome::invalidResponse },
            { "reports every 108001", set("/report_every", 108001), Outcome::invalidResponse },
        });
}

TEST(ServiceBattleWireTest, ExchangeAndHistoryCarryOnlyBattleKeys)
{
    auto exchange = step("exchange");
    exchange.match = matchID;
    exchange.from = 0;
    exchange.keys = std::vector<std::int64_t> {};
    exchange.want = 40;
    Json traded = echo(exchange);
    // peer.from has to equal the step's `want`, here 40. The key word 243 is 255 less 4 and 8, the
    // values in the Select and Start rows, so it holds the other low eight bits; 256, for R, is
    // refused too.
    traded.update(
        Json { { "mine", 108000 }, { "peer", { { "from", 40 }, { "keys", { 0, 243 } }, { "total", 42 } } } });
    expectOutcomes(traded, exchange,
        {
            { "keys traded", unchanged, Outcome::accepted },
            { "mine 108001", set("/mine", 108001), Outcome::invalidResponse },
            { "peer from elsewhere", set("/peer/from", 41), Outcome::invalidResponse },
            { "Select", set("/peer/keys/0", 4), Outcome::invalidResponse },
            { "Start", set("/peer/keys/0", 8), Outcome::invalidResponse },
            { "R", set("/peer/keys/0", 256), Outcome::invalidResponse },
            { "negative", set("/peer/keys/0", -1), Outcome::invalidResponse },
            { "600 words", set("/peer/keys", std::vector<int>(600, 1)), Outcome::accepted },
            { "601 words", set("/peer/keys", std::vector<int>(601, 1)), Outcome::invalidResponse },
            { "total 108001", set("/peer/total", 108001), Outcome::invalidResponse },
            { "no peer", erase("peer"), Outcome::invalidResponse },
        });
    auto unwanted = exchange;
    // Without a `want` the step asks for no peer keys, so a reply that was good for `exchange` is
    // refused here.
    unwanted.want.reset();
    EXPECT_EQ(decoded(traded, unwanted), Outcome::invalidResponse);

    auto history = step("history");
    history.match = matchID;
    history.from = 0;
    history.of = 1;
    Json kept = echo(history);
    // An empty history is a valid answer, but `of` and `from` must repeat the request and `total`
    // must be present even when it is 0.
    kept.update(Json { { "of", 1 }, { "from", 0 }, { "keys", Json::array() }, { "total", 0 } });
    expectOutcomes(kept, history,
        {
            { "nothing yet", unchanged, Outcome::accepted },
            { "another from", set("/from", 1), Outcome::invalidResponse },
            { "another slot", set("/of", 0), Outcome::invalidResponse },
            { "a Start key", set("/keys", { 8 }), Outcome::invalidResponse },
            { "no total", erase("total"), Outcome::invalidResponse },
        });
    auto slotless = history;
    // The reply still names slot 1, but this step asks for no slot, so there is nothing for it to
    // match.
    slotless.of.reset();
    EXPECT_EQ(decoded(kept, slotless), Outcome::invalidResponse);
}

} // namespace battlewiretests
} // namespace prylservices
