/*
 * Gives each error case a fixed English sentence, which what() hands out as a pointer to a string
 * literal, so it outlives the exception.
 */
#include "PrylPresenceNetwork/PresenceError.hpp"

namespace prylpresence {

const char* PresenceError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidConfiguration:
        return "The presence configuration is not valid; sign in again to get a fresh presence credential.";
    case Case::unsupportedROM:
        return "This game is not supported by the online world; load one of the supported games.";
    case Case::invalidMessage:
        return "A presence message broke the protocol's limits and was not sent or read.";
    case Case::inactive:
        return "Presence is not connected; start the presence session first.";
    case Case::invalidClock:
        return "The system clock gave an unusable time; presence cannot keep its timing.";
    }
    // Reached only by a value outside the named cases; with no default label, compilers can warn
    // about a case left out above.
    return "Presence failed.";
}

} // namespace prylpresence
