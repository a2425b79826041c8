/*
 * Keeps one recovery operation at a time current and stops those that were overtaken. Each
 * operation takes a new epoch and retiring moves it on, so code resuming from a wait finds out
 * through the check that it is stale. For example, the first operation runs as epoch 1; retiring
 * makes it 2, and its next check throws.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"

namespace prylsavecoordinator {

using RecoveryCase = TradeRecoveryError::Case;

TradeRecoveryCoordinator::TradeRecoveryCoordinator(std::shared_ptr<pryltradestorage::TradeJournal> journal,
    TradeJournalLeftovers leftovers, TradeRecoveryPorts ports)
    : m_journal(std::move(journal))
    , m_leftovers(std::move(leftovers))
    , m_ports(std::move(ports))
{
}

void TradeRecoveryCoordinator::retire()
{
    // Moved first, so whatever the steps below set off already sees the running operation as
    // stale.
    ++m_epoch;
    dropPermit();
    m_ports.resetTransports();
    assign(State::idle);
}

void TradeRecoveryCoordinator::assign(State next)
{
    m_state = next;
    if (m_onChange)
        m_onChange(next);
}

void TradeRecoveryCoordinator::dropPermit()
{
    // The member is emptied before the revoke, so a nested call finds no permit to revoke twice.
    if (const auto permit = std::exchange(m_permit, nullptr))
        permit->revoke();
}

void TradeRecoveryCoordinator::check(std::uint64_t epoch) const
{
    if (epoch != m_epoch || m_cancellation.stop_requested())
        throw TradeRecoveryError(RecoveryCase::retired);
    if (!m_settlement)
        return;
    if (m_ports.currentAccount() != m_settlement->account)
        throw TradeRecoveryError(RecoveryCase::retired);
}

QCoro::Task<void> TradeRecoveryCoordinator::checkSettlementOwner(std::uint64_t epoch)
{
    check(epoch);
    if (!m_settlement)
        co_return;
    const SaveReconciliationSelection running = co_await m_ports.identity();
    // The settlement is tested again because it may have changed during the wait.
    if (!m_settlement || running != m_settlement->selection)
        throw TradeRecoveryError(RecoveryCase::retired);
    check(epoch);
}

QCoro::Task<pryltrade::ServiceLedgerTradeReply> TradeRecoveryCoordinator::send(
    pryltrade::ServiceLedgerTradeAction action, std::uint64_t epoch)
{
    co_await checkSettlementOwner(epoch);
    if (m_callsRemaining < 1)
        throw TradeRecoveryError(RecoveryCase::budgetExceeded);
    // Spent before the call, so a request that fails counts too; the reply is returned without a
    // check, which is left to the caller.
    --m_callsRemaining;
    co_return co_await m_ports.trade(std::move(action));
}

TradeRecoveryCoordinator::Operation::Operation(TradeRecoveryCoordinator& owner, int calls,
    std::stop_token cancellation, std::optional<Settlement> settlement)
    : m_owner(owner)
    , m_occupation(owner.m_occupied, TradeRecoveryError(RecoveryCase::busy))
    , m_epoch(++owner.m_epoch)
{
    owner.m_cancellation = std::move(cancellation);
    owner.m_callsRemaining = calls;
    owner.m_settlement = std::move(settlement);
}

TradeRecoveryCoordinator::Operation::~Operation()
{
    // Runs before the members are destroyed, so the settlement is gone by the time the occupation
    // is released.
    m_owner.m_settlement.reset();
}

void TradeRecoveryCoordinator::Operation::failed()
{
    // After a retire the epochs differ, and the idle state it set is kept.
    if (m_owner.m_epoch == m_epoch)
        m_owner.assign(State::held);
    m_owner.dropPermit();
}

} // namespace prylsavecoordinator
