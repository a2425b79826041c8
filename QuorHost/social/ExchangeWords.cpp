/*
 * Builds the sentences about finished, restored and failed exchanges by joining fixed pieces
 * around a player's name and the listed goods. Which lists are empty decides between gift and
 * exchange wording, and the flags and causes pick the opening or the ending.
 */
#include "QuorHost/social/ExchangeWords.hpp"

namespace quorhost::social {
namespace {

// Two lines "A" and "B" become "A, B"; an empty list becomes the word "nothing", so the sentence
// around it still reads.
std::string listed(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return "nothing";
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : ", ") + line;
    return text;
}

} // namespace

std::string finishedExchangeWord(const std::string& name, const std::vector<std::string>& given,
    const std::vector<std::string>& received, bool whileAway)
{
    // A gift is told as the gift it was, one way; anything else as an exchange.
    const std::string opening = whileAway ? "While you were away, " : "";
    if (received.empty() && !given.empty())
        return opening + (whileAway ? "your" : "Your") + " gift to " + name + " was completed: you gave "
            + listed(given) + ".";
    // After the "While you were away, " opening the name stands mid-sentence and is used as it is;
    // otherwise it opens the sentence and goes through sentenceStart().
    if (given.empty() && !received.empty())
        return opening + (whileAway ? name : trading::sentenceStart(name))
            + "’s gift to you was completed: you received " + listed(received) + ".";
    // Two empty lists also end here and read "you gave nothing and received nothing".
    return opening + (whileAway ? "your" : "Your") + " exchange with " + name + " was completed: you gave "
        + listed(given) + " and received " + listed(received) + ".";
}

std::string restoredExchangeSaveLine(const std::vector<std::string>& received)
{
    return std::string("Your game went back to its save from before the ")
        + (received.empty() ? "gift to give it" : "exchange to receive it")
        + ": what you played after that save was not kept.";
}

// For the name "RED", a gift and connectionLost this gives "Your acceptance of RED’s gift did not
// go through before the connection to the server was lost, so nothing was exchanged."
std::string acceptNotMadeWord(const std::string& name, bool gift, trading::TradeEndCause cause)
{
    const std::string accepted
        = "Your acceptance of " + name + (gift ? "’s gift" : "’s exchange request") + " did not go through";
    const std::string nothing = ", so nothing was exchanged.";
    // There is no default label, so compilers that check enum switches can point out a newly added
    // cause. leftTheTrade adds no reason and uses the plain ending below.
    switch (cause) {
    case trading::TradeEndCause::gameStartedAgain:
        return accepted + " before your game stopped" + nothing;
    case trading::TradeEndCause::connectionLost:
        return accepted + " before the connection to the server was lost" + nothing;
    case trading::TradeEndCause::leftTheTrade:
        break;
    }
    return accepted + nothing;
}

} // namespace quorhost::social
