/*
 * Composes the text of a RAM transaction error once, at construction, so that reading it later
 * cannot fail, and ends a permit under the mutex that guards its running bodies.
 */
#include "PrylRuntime/session/RAMMutationPermit.hpp"

#include <cstdio>

namespace prylruntime {

RAMTransactionError::RAMTransactionError(Case errorCase, std::uint32_t address)
    : m_case(errorCase)
    , m_address(address)
    , m_text(text(errorCase))
{
    if (errorCase == Case::preimageMismatch) {
        char suffix[24];
        // The longest result is 14 characters and the terminator, which fits the 24 bytes.
        std::snprintf(suffix, sizeof suffix, " at 0x%08X", address);
        m_text += suffix;
    }
}

const char* RAMTransactionError::text(Case errorCase)
{
    switch (errorCase) {
    case Case::preimageMismatch:
        return "The game's memory no longer holds the expected bytes";
    case Case::permitRevoked:
        return "The permission to change the game's memory was revoked";
    case Case::cartridgeMismatch:
        return "The request names another cartridge than the loaded one";
    case Case::unreadablePreimage:
        return "The game's memory could not be read";
    case Case::writeFailedAndRestored:
        return "Writing the game's memory failed; it was restored";
    case Case::rollbackUnverified:
        return "The game's memory could not be restored; reload the last saved game";
    }
    // Reached only by a value outside the enumeration.
    return "RAM transaction error";
}

void RAMMutationPermit::revoke()
{
    // A body in whileValid holds this lock, so the flag changes between bodies and not during one.
    std::lock_guard guard(m_lock);
    m_valid = false;
}

} // namespace prylruntime
