#include "PrylRuntime/session/CheatCodeError.hpp"

namespace prylruntime {

const char* CheatCodeError::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidOwner:
        return "The cheat permission does not belong to the running game or program, or the game is not "
               "paused; pause it and request a new permission.";
    case Case::permitRevoked:
        return "The cheat permission is no longer active; request a new one.";
    }
    return "The cheat program was refused.";
}

} // namespace prylruntime
