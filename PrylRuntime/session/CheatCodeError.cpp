/*
 * Gives the cheat errors their fixed texts and turns the native validator's result codes into
 * thrown errors. permitRevoked has a text here but no native code in check(); CheatExecutionLease
 * creates it when a permit is inactive.
 */
#include "PrylRuntime/session/CheatCodeError.hpp"

namespace prylruntime {

const char* CheatCodeError::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidSyntax:
        return "A line of the cheat program is not well formed; correct that line.";
    case Case::incomplete:
        return "A code of the cheat program is not finished at the end of the text; complete it.";
    case Case::unsupportedOperation:
        return "A code writes outside work RAM, is not a plain write, or exceeds the write budget; remove "
               "it.";
    case Case::invalidFormat:
        return "The cheat format is unknown; choose GameShark, Action Replay, CodeBreaker or raw.";
    case Case::tooLarge:
        return "The cheat program is over 4,096 bytes, 64 lines or 256 codes; shorten it.";
    case Case::unsupportedROM:
        return "Cheats are not available for the running game.";
    case Case::invalidOwner:
        return "The cheat permission does not belong to the running game or program, or the game is not "
               "paused; pause it and request a new permission.";
    case Case::allocationFailed:
        return "The cheat device could not be created; reload the game and try again.";
    case Case::permitRevoked:
        return "The cheat permission is no longer active; request a new one.";
    }
    return "The cheat program was refused.";
}

void CheatCodeError::check(std::int32_t nativeResult, const VeskCheatReceipt& receipt)
{
    const int line = static_cast<int>(receipt.failing_line);
    switch (nativeResult) {
    case VESK_CHEATS_VALID:
        return;
    case VESK_CHEATS_INVALID_SYNTAX:
        throw CheatCodeError(Case::invalidSyntax, line);
    case VESK_CHEATS_INCOMPLETE:
        throw CheatCodeError(Case::incomplete, line);
    case VESK_CHEATS_UNSUPPORTED_OPERATION:
        throw CheatCodeError(Case::unsupportedOperation, line);
    case VESK_CHEATS_INVALID_FORMAT:
        throw CheatCodeError(Case::invalidFormat);
    case VESK_CHEATS_TOO_LARGE:
        throw CheatCodeError(Case::tooLarge);
    case VESK_CHEATS_UNSUPPORTED_ROM:
        throw CheatCodeError(Case::unsupportedROM);
    case VESK_CHEATS_ALLOCATION_FAILED:
        throw CheatCodeError(Case::allocationFailed);
    // A native code with no case above, including one added to the core later, is reported as
    // invalidOwner rather than taken as success.
    default:
        throw CheatCodeError(Case::invalidOwner);
    }
}

} // namespace prylruntime
