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
    using Ending = prylsavecoordinator::EndedTradeRequest::Ending;
    using Cause = TradeEndCause;
    const struct {
        const char* what;
        std::string told;
        const char* expected;
    } cases[] = {
        { "withdrawn as the game started",
            endedRequestWord("Misty", Ending::withdrawn, Cause::gameStartedAgain),
            "Your trade request to Misty was withdrawn as your game started again." },
        { "withdrawn, left in play", endedRequestWord("Misty", Ending::withdrawn, Cause::leftTheTrade),
            "Your trade request to Misty was withdrawn as you left the trade." },
        { "withdrawn as the connection was lost",
            endedRequestWord("Misty", Ending::withdrawn, Cause::connectionLost),
            "Your trade request to Misty ended as the connection to the server was lost, so nothing was "
            "traded." },
        { "ended elsewhere as the connection was lost",
            endedRequestWord("Misty", Ending::endedElsewhere, Cause::connectionLost),
            "Your trade request to Misty ended as the connection to the server was lost, so nothing was "
            "traded." },
        { "ended elsewhere after it was left",
            endedRequestWord("Misty", Ending::endedElsewhere, Cause::leftTheTrade),
            "Your trade request to Misty ended after you left the trade, so nothing was traded." },
        { "an accept cut off by the lost connection",
            endedRequestWord("Misty", Ending::acceptNotMade, Cause::connectionLost),
            "Your acceptance of Misty’s trade request did not go through before the connection to the server "
            "was "
            "lost, so nothing was traded." },
        { "an accept left", endedRequestWord("Misty", Ending::acceptNotMade, Cause::leftTheTrade),
            "Your acceptance of Misty’s trade request did not go through, so nothing was traded." },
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
        { "an own trade that could not start", tradeWithNotStartedWord(std::string(unnamedPlayer)),
            "Your trade with the other player could not start." },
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
