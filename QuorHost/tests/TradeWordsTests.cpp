// How the trade texts name another player, and what they say of a trade that went on while one of the two
// was gone.

#include "QuorHost/trading/TradeWords.hpp"

#include <gtest/gtest.h>

namespace quorhost::trading {
namespace {

const std::vector<prylservices::PresencePeer> roster { { "misty-id", "Misty", "rom", {}, false,
                                                           std::nullopt },
    { "walker-id", "walker_trainer", "rom", {}, false, std::nullopt } };

TEST(TradeWords, aPlayerIsNamedByTheRostersNameOrAsTheOtherPlayer)
{
    const struct {
        const char* playerID;
        const char* inSentence;
        const char* atStart;
    } cases[] = {
        { "misty-id", "Misty", "Misty" },
        // A name of the player's own is never capitalised.
        { "walker-id", "walker_trainer", "walker_trainer" },
        { "3e335c6e0a398e22a6fc5680abe2c196", "the other player", "The other player" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.playerID);
        EXPECT_EQ(rosterName(roster, test.playerID), test.inSentence);
        EXPECT_EQ(sentenceStart(rosterName(roster, test.playerID)), test.atStart);
    }
}

TEST(TradeWords, eachSentenceSaysWhatHappenedToWhom)
{
    const struct {
        const char* what;
        std::string told;
        const char* expected;
    } cases[] = {
        { "withdrawn as the game started", withdrawnRequestWord("Misty", true),
            "Your trade request to Misty was withdrawn as your game started again." },
        { "withdrawn, left in play", withdrawnRequestWord("Misty", false),
            "Your trade request to Misty was withdrawn as you left the trade." },
        { "exchanged", exchangedWord("Misty", "PIKACHU", "BULBASAUR"),
            "You received PIKACHU and Misty received BULBASAUR." },
        { "declined", answeredRequestWord("Misty", true), "You declined Misty’s trade request." },
        { "withdrawn by its requester", answeredRequestWord("Misty", false),
            "You withdrew your trade request to Misty." },
        { "the requester left", requesterLeftLine("walker_trainer"),
            "walker_trainer left. If you accept, the trade reaches walker_trainer when they return." },
        { "an unlisted requester left", requesterLeftLine(std::string(unnamedPlayer)),
            "The other player left. If you accept, the trade reaches the other player when they return." },
        { "the receiver left", receiverLeftLine("Misty"),
            "Misty left. Your request waits for Misty to return until it expires, or until you cancel it." },
        { "a trade that could not start", tradeNotStartedWord(std::string(unnamedPlayer)),
            "The other player’s trade could not start." },
        { "finished while away", recoveredTradeWord("Misty", "PIKACHU", "CHARMANDER", true),
            "While you were away, your trade with Misty was completed: you gave PIKACHU and received "
            "CHARMANDER." },
        { "finished in play, names unread", recoveredTradeWord("Misty", std::nullopt, std::nullopt, false),
            "Your trade with Misty was completed: you gave a Pokémon and received a Pokémon." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(test.told, test.expected);
    }
}

} // namespace
} // namespace quorhost::trading
