/*
 * Checks which intents `validate` accepts for one player's scope, and what an intent looks like as
 * JSON. A table pairs each intent with its verdict, and a parameterised test runs every row
 * against the same scope. A separate test writes both kinds of intent to JSON and reads them back,
 * then gives the reader an object with no case key and one with two.
 */
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/TradeJournalIntent.hpp"

#include <gtest/gtest.h>

namespace {

using pryltradestorage::TradeJournalIntent;

struct IntentCase {
    const char* name;
    TradeJournalIntent intent;
    bool valid;
};

class IntentCheck : public testing::TestWithParam<IntentCase> { };

TEST_P(IntentCheck, AcceptsOnlyWellFormedIntentsOfAnotherPlayer)
{
    // The scope belongs to "player-1", so "peer-2" is somebody else, and the two rows that name
    // "player-1" as the peer fail on that alone.
    const auto scope = journaltests::sampleScope("player-1");
    if (GetParam().valid) {
        EXPECT_NO_THROW(GetParam().intent.validate(scope));
        return;
    }
    EXPECT_EQ(journaltests::journalErrorOf([&] { GetParam().intent.validate(scope); }).errorCase(),
        pryltradestorage::TradeJournalError::Case::invalidInput);
}

const std::string requestID(32, 'a');

// The rows sit on both sides of each limit: slots 0 and 5 pass while -1 and 6 fail, a peer of 64
// characters passes while 65 or none fails, and a request ID needs exactly 32 lower-case
// characters.
INSTANTIATE_TEST_SUITE_P(Table, IntentCheck,
    testing::Values(IntentCase { "acceptLowerCase", TradeJournalIntent::accept("peer-2", requestID), true },
        IntentCase { "acceptUpperCase", TradeJournalIntent::accept("peer-2", std::string(32, 'A')), false },
        IntentCase { "acceptShortID", TradeJournalIntent::accept("peer-2", std::string(31, 'a')), false },
        IntentCase { "acceptLongID", TradeJournalIntent::accept("peer-2", std::string(33, 'a')), false },
        IntentCase { "requestFirstSlot", TradeJournalIntent::request("peer-2", 0), true },
        IntentCase { "requestLastSlot", TradeJournalIntent::request("peer-2", 5), true },
        IntentCase { "requestPastTheParty", TradeJournalIntent::request("peer-2", 6), false },
        IntentCase { "requestNegativeSlot", TradeJournalIntent::request("peer-2", -1), false },
        IntentCase { "peerOfSixtyFour", TradeJournalIntent::request(std::string(64, 'p'), 1), true },
        IntentCase { "peerOfSixtyFive", TradeJournalIntent::request(std::string(65, 'p'), 1), false },
        IntentCase { "peerEmpty", TradeJournalIntent::request("", 1), false },
        IntentCase { "peerWithSlash", TradeJournalIntent::accept("peer/2", requestID), false },
        IntentCase { "peerWithSpace", TradeJournalIntent::accept("peer 2", requestID), false },
        IntentCase { "requestOfOwnPlayer", TradeJournalIntent::request("player-1", 1), false },
        IntentCase { "acceptOfOwnPlayer", TradeJournalIntent::accept("player-1", requestID), false }),
    [](const testing::TestParamInfo<IntentCase>& info) { return info.param.name; });

TEST(TradeJournalIntent, JsonHoldsOneCaseKeyAndReadsBack)
{
    for (const TradeJournalIntent& intent :
        { TradeJournalIntent::accept("peer-2", requestID), TradeJournalIntent::request("peer-2", 4) }) {
        const std::string text = toJson(intent).dump();
        EXPECT_EQ(pryltradestorage::intentFromJson(nlohmann::json::parse(text)), intent) << text;
    }
    EXPECT_EQ(toJson(TradeJournalIntent::request("peer-2", 4)).dump(),
        R"({"request":{"peer":"peer-2","wantSlot":4}})");
    // The request ID "x" is malformed too, yet the error expected is the one about the number of
    // keys.
    for (const char* text :
        { R"({})", R"({"request":{"peer":"p","wantSlot":1},"accept":{"peer":"p","requestID":"x"}})" }) {
        try {
            pryltradestorage::intentFromJson(nlohmann::json::parse(text));
            ADD_FAILURE() << text;
        } catch (const nlohmann::json::type_error& error) {
            EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."),
                std::string::npos);
        }
    }
}

} // namespace
