/*
 * Turns the session failure's case into fixed text; the literals have static storage, so the
 * returned pointer outlives the error object.
 */
#include "QuorHost/companions/NuzlockeSessionError.hpp"

namespace quorhost {

const char* NuzlockeSessionError::what() const noexcept
{
    switch (m_case) {
    case Case::notConnected:
        return "This character's Nuzlocke run is not connected, so its save was not sent to the server. It "
               "stays on this device; join the character again to retry.";
    }
    return "Nuzlocke session error.";
}

} // namespace quorhost
