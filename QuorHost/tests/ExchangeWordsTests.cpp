// What the player is told of an exchange or gift over the game.

#include "QuorHost/social/ExchangeWords.hpp"

#include <gtest/gtest.h>

namespace quorhost::social {
namespace {

// The sentence is built from who the other player is, whether it was a gift and why the trade
// ended. Leaving the trade adds no reason, so the third case goes straight from “did not go
// through” to the outcome.
TEST(ExchangeWords, anAcceptanceThatDidNotGoThroughSaysWhatStoppedItAndThatNothingMoved)
{
    using Cause = trading::TradeEndCause;
    const struct {
        const char* what;
        // Held as std::string so that EXPECT_EQ compares the text; two `const char*` would be
        // compared by address. The match is exact, down to the curly apostrophes.
        std::string told;
        const char* expected;
    } cases[] = {
        { "an exchange cut off by the lost connection",
            acceptNotMadeWord("Ash", false, Cause::connectionLost),
            "Your acceptance of Ash’s exchange request did not go through before the connection to the "
            "server "
            "was lost, so nothing was exchanged." },
        { "a gift cut off as the game stopped", acceptNotMadeWord("Ash", true, Cause::gameStartedAgain),
            "Your acceptance of Ash’s gift did not go through before your game stopped, so nothing was "
            "exchanged." },
        { "an exchange left", acceptNotMadeWord("the other player", false, Cause::leftTheTrade),
            "Your acceptance of the other player’s exchange request did not go through, so nothing was "
            "exchanged." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(test.told, test.expected);
    }
}

} // namespace
} // namespace quorhost::social
