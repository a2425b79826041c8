#pragma once

#include <stdexcept>
#include <string>

// What the ferry's sheet tells a player whose pick at the harbour's ticket goes nowhere: what is wrong and
// what to do. The game stays as it was; "Back to the game" gives it back.
namespace quorhost::ferryrefusals {

inline constexpr const char* noRoute = "The ferry does not sail there from this harbor. Choose another "
                                       "destination at the Ferry Transport clerk.";
inline constexpr const char* handOverRefused
    = "The ferry could not take your game aboard: it changed while the ticket was open. Talk to the Ferry "
      "Transport clerk again.";
inline constexpr const char* noJoinedCharacter
    = "Only a joined character can take the ferry. Return to your characters and join one to travel.";
inline constexpr const char* noFerryTravel
    = "This server does not offer ferry travel. Your game goes on where you are.";

// A character whose region sails by its own region's ferry met a harbour of the other ferry.
inline std::string otherFerry(const std::string& regionTitle)
{
    return "Characters of " + regionTitle
        + " travel by their own region's ferry, which does not leave from this harbor. Your game goes on "
          "where you are.";
}

// A first visit starts a new game in the destination's game, which Quor cannot do for this one.
inline std::string newGameUnavailable(const std::string& regionTitle)
{
    return "A first visit to " + regionTitle + " starts a new game there, and Quor cannot start one in "
        + regionTitle
        + "'s game. The trip was not started and your game is as it was: choose Back / Exit to return to it.";
}

// A ferry step refused before anything was sent, with the words the player is shown.
class FerryRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quorhost::ferryrefusals
