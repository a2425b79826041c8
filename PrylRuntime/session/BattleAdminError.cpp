/*
 * Maps each case of a refused battle control to a fixed English text that also says what to do
 * next. The texts are string literals, so the returned pointer never dangles; a value outside the
 * enum falls through to the general refusal.
 */
#include "PrylRuntime/session/BattleAdminError.hpp"

namespace prylruntime {

const char* BattleAdminError::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidRequest:
        return "The battle control request is malformed (the trainer ID must be 4 bytes); build it again.";
    case Case::invalidOwner:
        return "The battle control permission does not belong to the running game or control, or the game "
               "is not paused; pause it and request a new permission.";
    case Case::permitExpired:
        return "The battle control permission has expired or was revoked; request a new one.";
    case Case::alreadyArmed:
        return "The battle control permission has already been used; request a new one.";
    }
    return "The battle control was refused.";
}

} // namespace prylruntime
