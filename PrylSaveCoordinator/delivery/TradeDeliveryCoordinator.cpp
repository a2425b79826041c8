/*
 * Guards the coordinator's state with an epoch: retire() advances it, and work started under an
 * older number can no longer change state through transition(). Gameplay, transport and change
 * callbacks may call back into the coordinator, so the epoch is compared again after each of them
 * where more work follows.
 */
#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"

#include "PrylSaveCoordinator/delivery/TradeDeliveryError.hpp"

namespace prylsavecoordinator {

TradeDeliveryCoordinator::TradeDeliveryCoordinator(
    std::shared_ptr<pryltradestorage::TradeJournal> journal, TradeDeliveryPorts ports)
    : m_journal(std::move(journal))
    , m_ports(std::move(ports))
{
}

// The epoch advances before any callback, so running work is already stale when gameplay is told
// to stop. If epoch 4 becomes 5 and a callback retires again, making it 6, the outer call returns
// and leaves the remaining steps to the inner one.
void TradeDeliveryCoordinator::retire()
{
    const auto kept = ++m_epoch;
    m_ports.retireGameplay();
    if (m_epoch != kept)
        return;
    m_ports.resetTransports();
    if (m_epoch != kept)
        return;
    enter(State::retired);
}

void TradeDeliveryCoordinator::enter(State next)
{
    // Stored before the callback runs, so a callback that reads state() or retires sees the new
    // state.
    m_state = next;
    if (m_onChange)
        m_onChange(next);
}

void TradeDeliveryCoordinator::transition(State next, std::uint64_t epoch)
{
    const auto current = [&] { return epoch == m_epoch && !m_cancellation.stop_requested(); };
    if (!current())
        throw TradeDeliveryError(TradeDeliveryError::Case::retired);
    enter(next);
    // The callback in enter() may have retired the coordinator or requested a stop; throwing here
    // keeps the caller from carrying on with its next step.
    if (!current())
        throw TradeDeliveryError(TradeDeliveryError::Case::retired);
}

} // namespace prylsavecoordinator
