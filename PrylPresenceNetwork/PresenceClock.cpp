/*
 * Turns the steady clock's time since its epoch into seconds as a double.
 */
#include "PrylPresenceNetwork/PresenceClock.hpp"

#include <chrono>

namespace prylpresence {

double SystemPresenceClock::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace prylpresence
