/*
 * Cancels a reservation in two steps: it marks it invalid, then waits for a running operation to
 * end.
 */
#include "PrylRuntime/session/EmulatorInputReservation.hpp"

namespace prylruntime {

EmulatorInputReservation::EmulatorInputReservation(std::uint64_t generation, std::string romID)
    : m_generation(generation)
    , m_romID(std::move(romID))
{
}

void EmulatorInputReservation::cancel()
{
    {
        // This lock must be released before the operation lock is taken: whileActive takes them in
        // the opposite order, and holding both here could deadlock.
        std::lock_guard state(m_stateLock);
        m_valid = false;
    }
    std::lock_guard waitForRunningOperation(m_operationLock);
}

bool EmulatorInputReservation::isActive() const
{
    std::lock_guard state(m_stateLock);
    return m_valid;
}

} // namespace prylruntime
