/*
 * Gives each reason for which a run's owner refuses work a fixed English message.
 */
#include "QuorHost/nuzlocke/QuorNuzlockeOwnerFailure.hpp"

namespace quorhost {

const char* QuorNuzlockeOwnerFailure::what() const noexcept
{
    // Without a `default`, compilers can warn when a new case has no text.
    switch (m_case) {
    case Case::retired:
        return "The nuzlocke run's character is no longer in play; join it again to continue the run.";
    case Case::unsupported:
        return "This character or cartridge cannot be played under the nuzlocke rules now; load the "
               "character's own cartridge after its run was opened.";
    case Case::cleanupRequired:
        return "The nuzlocke run on this device and on the service disagree, or a save is still owed; "
               "recover the run before playing on.";
    case Case::terminalRecoveryRequired:
        return "The nuzlocke run has ended; finish its recovery from the lobby.";
    }
    // Reached only for a value outside the enumeration; string literals outlive the exception, so
    // the pointer stays valid.
    return "Nuzlocke run error.";
}

} // namespace quorhost
