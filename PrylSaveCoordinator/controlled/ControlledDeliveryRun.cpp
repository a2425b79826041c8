#include "PrylSaveCoordinator/controlled/ControlledGameValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"

#include <utility>

namespace prylsavecoordinator {

QCoro::Task<ControlledSaveCompletion> ControlledTradeGameplay::save(Lease lease)
{
    const auto self = shared_from_this();
    requireGameplay(!m_occupied, GameplayCase::busy);
    m_occupied = true;
    const auto revision = m_epoch;
    try {
        owns(lease, revision);
        if (m_handoff)
            m_handoff->finishObservation();
        auto observation = co_await stableReserved(lease, revision, std::nullopt);
        auto recovery = ControlledSaveHandoff::create(
            lease->identity, tradeParty(observation.party), std::nullopt, lease->boundary.frameSequence);
        m_handoff = recovery;
        auto completion
            = co_await driveSave(lease, std::move(observation), std::nullopt, std::move(recovery), revision);
        m_occupied = false;
        co_return completion;
    } catch (...) {
        abortRun(*lease, revision);
        throw;
    }
}

void ControlledTradeGameplay::abortRun(const ControlledTradeLease& lease, std::uint64_t revision)
{
    lease.reservation->cancel();
    lease.channel->cancel();
    if (const auto permit = std::exchange(m_mutationPermit, nullptr))
        permit->revoke();
    const auto pending = m_ports.pendingBattery();
    if (pending && m_handoff && pending->sessionGeneration == lease.identity.nativeGeneration()
        && pending->image.romSHA1() == lease.identity.romSHA1())
        m_handoff->retain(*pending);
    if (m_epoch == revision)
        setState(State::recoveryRequired);
    m_occupied = false;
}

} // namespace prylsavecoordinator
