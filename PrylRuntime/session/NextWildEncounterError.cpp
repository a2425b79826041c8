/*
 * Supplies the message for each reason a wild encounter is refused. The texts are string literals,
 * so the pointer that what() passes on stays valid after the error object is gone.
 */
#include "PrylRuntime/session/NextWildEncounterError.hpp"

namespace prylruntime {

const char* NextWildEncounterError::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidRequest:
        return "The wild encounter request is malformed (species 1 to 386 and level 1 to 100, or both 0 "
               "for a shiny only, and a 4-byte trainer ID); build it again.";
    case Case::invalidOwner:
        return "The wild encounter permission does not belong to the running game or request, or the game "
               "is not paused; pause it and request a new permission.";
    case Case::permitExpired:
        return "The wild encounter permission has expired or was revoked; request a new one.";
    case Case::alreadyArmed:
        return "The wild encounter permission has already been used; request a new one.";
    }
    // Serves values outside the enumeration, so the function returns a text for them too.
    return "The wild encounter was refused.";
}

} // namespace prylruntime
