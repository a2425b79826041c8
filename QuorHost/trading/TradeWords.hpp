#pragma once

#include "PrylSaveCoordinator/recovery/EndedTradeRequest.hpp"
#include "PrylServices/PresenceSession.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the trade texts name another player, and what they tell of a trade that went on while one of the two
// players was gone. A player is named by the name presence shows for them or, when it never listed them,
// as "the other player": their identifier means nothing to whoever reads it. Pure.
namespace quorhost::trading {

inline constexpr std::string_view unnamedPlayer = "the other player";

// The roster's name of `playerID`, else `unnamedPlayer`.
std::string rosterName(const std::vector<prylservices::PresencePeer>& roster, const std::string& playerID);
// `name` as the first words of a sentence: the unnamed player capitalised, a player's own name unchanged.
std::string sentenceStart(std::string name);

// What ended a trade for this game, as far as it knows: its game started again since, the lost connection to
// the server closed the trade's menu, or the player left the trade.
enum class TradeEndCause { gameStartedAgain, connectionLost, leftTheTrade };

// A trade request with `name` that trade recovery ended with nothing traded, as `ending` ended it, told for
// `cause`: the player's own request withdrawn or found ended, or the player's acceptance of `name`'s request
// that never went through.
std::string endedRequestWord(
    const std::string& name, prylsavecoordinator::EndedTradeRequest::Ending ending, TradeEndCause cause);

// Another player's trade that this game saved for ended before its request reached the player.
std::string tradeNotStartedWord(const std::string& name);
// The player's own trade with `name` that ended before `name`'s game got ready for it.
std::string tradeWithNotStartedWord(const std::string& name);
// What the player's request waits for while `name`'s game has not taken up the trade: its save for it, made
// only while it plays with no menu over it.
std::string peerNotReadyActivity(const std::string& name);
// The meeting with `name` that closed because the connection to the server was lost.
std::string connectionLostMeetingWord(const std::string& name);
// The incoming request's line once its requester `name` left the world: accepting still trades.
std::string requesterLeftLine(const std::string& name);
// The player's own request's line once its receiver `name` left the world.
std::string receiverLeftLine(const std::string& name);
// What each player of a trade with `name` received, as the menu that saw it finish says.
std::string exchangedWord(const std::string& name, const std::string& received, const std::string& given);
// A request that the other game ended, the player's own (`own`), which `name` declined, or `name`'s, which
// `name` withdrew; or, when it ended while `name` was away (`peerAway`), only that it ended, since a game
// that went away settles the request itself as it comes back, its player doing nothing.
std::string requestEndedThereWord(const std::string& name, bool own, bool peerAway);
// The player's own answer that ended a request: a decline of `name`'s request, or the withdrawal of the
// player's own request to `name`.
std::string answeredRequestWord(const std::string& name, bool declined);

// A trade of the player's that trade recovery finished: with whom, and what was given and what received as
// the game names them (none for a name it could not read). `whileAway`: the trade was committed while this
// game did not run, and finished as it started.
std::string recoveredTradeWord(const std::string& name, const std::optional<std::string>& given,
    const std::optional<std::string>& received, bool whileAway);
// Said after that word where the game went back to the trade's save to receive it.
inline constexpr char restoredTradeSaveLine[]
    = "Your game went back to its save from before the trade to receive it: what you played after that save "
      "was not kept.";

} // namespace quorhost::trading
