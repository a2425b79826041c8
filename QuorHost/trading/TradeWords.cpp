/*
 * Builds the sentences players read about trades from names, Pokémon descriptions and outcome
 * flags. The functions keep no state. Names are passed in ready to print, with `rosterName`
 * supplying a placeholder for players not listed, and `sentenceStart` is applied only where a name
 * opens a sentence; elsewhere the name goes in unchanged.
 */
#include "QuorHost/trading/TradeWords.hpp"

#include <algorithm>

namespace quorhost::trading {

std::string rosterName(const std::vector<prylservices::PresencePeer>& roster, const std::string& playerID)
{
    const auto listed = std::ranges::find(roster, playerID, &prylservices::PresencePeer::id);
    return listed != roster.end() ? listed->name : std::string(unnamedPlayer);
}

std::string sentenceStart(std::string name)
{
    // Only the placeholder is altered; a real name such as "ash" keeps its own first letter.
    // Writing a fixed letter relies on the placeholder beginning with that same letter in lower
    // case.
    if (name == unnamedPlayer)
        name[0] = 'T';
    return name;
}

std::string endedRequestWord(
    const std::string& name, prylsavecoordinator::EndedTradeRequest::Ending ending, TradeEndCause cause)
{
    using Ending = prylsavecoordinator::EndedTradeRequest::Ending;
    const std::string nothing = ", so nothing was traded.";
    // This ending concerns the other player's request, which this player accepted, so it is worded
    // apart; the endings below concern the player's own request.
    if (ending == Ending::acceptNotMade) {
        const std::string accepted = "Your acceptance of " + name + "’s trade request did not go through";
        switch (cause) {
        case TradeEndCause::gameStartedAgain:
            return accepted + " before your game stopped" + nothing;
        case TradeEndCause::connectionLost:
            return accepted + " before the connection to the server was lost" + nothing;
        case TradeEndCause::leftTheTrade:
            // Leaving adds no reason of its own, so it falls to the general sentence after the
            // switch.
            break;
        }
        return accepted + nothing;
    }
    const std::string request = "Your trade request to " + name;
    switch (cause) {
    case TradeEndCause::gameStartedAgain:
        // A withdrawn request is told without the "nothing was traded" tail; other endings carry
        // it.
        return ending == Ending::withdrawn ? request + " was withdrawn as your game started again."
                                           : request + " ended while your game was away" + nothing;
    case TradeEndCause::connectionLost:
        // A lost connection reads the same whether or not the request was withdrawn.
        return request + " ended as the connection to the server was lost" + nothing;
    case TradeEndCause::leftTheTrade:
        break;
    }
    return ending == Ending::withdrawn ? request + " was withdrawn as you left the trade."
                                       : request + " ended after you left the trade" + nothing;
}

std::string tradeNotStartedWord(const std::string& name)
{
    return sentenceStart(name) + "’s trade could not start.";
}

std::string tradeWithNotStartedWord(const std::string& name)
{
    return "Your trade with " + name + " could not start.";
}

std::string peerNotReadyActivity(const std::string& name)
{
    // Told as soon as this game is ready, when the other may be about to save: true whether or not a menu
    // holds it up.
    return "Waiting for " + name
        + "’s game to save for the trade: it does as soon as it plays with no menu open.";
}

std::string connectionLostMeetingWord(const std::string& name)
{
    return "The connection to the server was lost, so your meeting with " + name
        + " closed. Meet again once your game is back online.";
}

std::string requesterLeftLine(const std::string& name)
{
    // The name appears twice: capitalised if it is the placeholder at the start, and as given in
    // the middle.
    return sentenceStart(name) + " left. If you accept, the trade reaches " + name + " when they return.";
}

std::string exchangedWord(const std::string& name, const std::string& received, const std::string& given)
{
    // Both descriptions are seen from this player's side: `given` is what the other player
    // received.
    return "You received " + received + " and " + name + " received " + given + ".";
}

std::string answeredRequestWord(const std::string& name, bool declined)
{
    return declined ? "You declined " + name + "’s trade request."
                    : "You withdrew your trade request to " + name + ".";
}

std::string requestEndedThereWord(const std::string& name, bool own, bool peerAway)
{
    // Shared by both directions when the other player was away. With `own` false, `peerAway` true
    // and the name Ash, the result is "Ash’s trade request ended while Ash was away, so nothing
    // was traded."
    const std::string whileAway = " ended while " + name + " was away, so nothing was traded.";
    if (own)
        return peerAway ? "Your trade request to " + name + whileAway
                        : sentenceStart(name) + " declined the trade request.";
    return peerAway ? sentenceStart(name) + "’s trade request" + whileAway
                    : sentenceStart(name) + " withdrew the trade request.";
}

std::string receiverLeftLine(const std::string& name)
{
    return sentenceStart(name) + " left. Your request waits for " + name
        + " to return until it expires, or until you cancel it.";
}

std::string recoveredTradeWord(const std::string& name, const std::optional<std::string>& given,
    const std::optional<std::string>& received, bool whileAway)
{
    const std::string pokemon = "a Pokémon";
    // The parentheses keep the choice to the opening words; without them the rest would be joined
    // only to the second alternative. Each missing description is replaced separately, so no
    // `given` with `received` "Eevee" reads "you gave a Pokémon and received Eevee".
    return (whileAway ? "While you were away, your trade with " : "Your trade with ") + name
        + " was completed: you gave " + given.value_or(pokemon) + " and received "
        + received.value_or(pokemon) + ".";
}

} // namespace quorhost::trading
