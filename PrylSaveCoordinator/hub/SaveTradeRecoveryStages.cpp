#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylSaveCoordinator/FailureCase.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

namespace prylsavecoordinator {

namespace {

// Also a trade journal a crash left refusing: trade recovery is what sets its leftover aside, so a game
// start that stopped at the refusal would strand the player at every start.
bool needsTradeRecovery(const std::exception_ptr& failure)
{
    return failedWith<SaveReconciliationError>(failure, SaveReconciliationError::Case::recoveryRequired)
        || failedWith<pryltradestorage::TradeJournalError>(
            failure, pryltradestorage::TradeJournalError::Case::recoveryRequired);
}

} // namespace

QCoro::Task<bool> SaveTradeCoordinator::recoverBeforePlay(std::exception_ptr failure,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch)
{
    if (!needsTradeRecovery(failure))
        std::rethrow_exception(failure);
    m_pausedGame.reset();
    const TradeRecoveryOutcome outcome = co_await tradeRecovery().recover(selection, account);
    if (m_revision != epoch)
        co_return false;
    if (outcome)
        co_return co_await deliverRecovered(*outcome, std::move(selection), std::move(account), epoch);
    // Nothing is left to deliver: the game reconciles as it stands now.
    const SaveReconciliationSelection fresh = co_await m_ports.identity();
    if (m_revision != epoch)
        co_return false;
    ReconciledSaveSession session = co_await reconciliation().reconcile(fresh, account);
    co_return co_await admitSession(
        std::move(session), std::move(selection), std::move(account), epoch, AdmissionEntry::reconcile);
}

QCoro::Task<bool> SaveTradeCoordinator::deliverRecovered(RecoveredTradeSession recovered,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch)
{
    m_recoveredTrade = recovered;
    // Kept before anything is delivered: once the service has confirmed the collection, no later recovery
    // meets this trade again to tell of it.
    pryltradestorage::UntoldTrade untold = untoldDelivery(recovered);
    if (!m_tradesToldInRun.contains(untold.reservationID))
        m_untoldTrades.keep(untold);
    std::optional<TradeDeliverySettlement> completed;
    try {
        completed = co_await tradeDelivery().complete(recovered);
    } catch (...) {
        // A step after the game received the trade failed (the connection lost as the trade completed): the
        // game holds it, so the player is told it now, not only once the service is back.
        tellIfReceived(untold);
        throw;
    }
    const TradeDeliverySettlement& settlement = *completed;
    // Delivered into the game whatever follows: the player is told of it.
    m_tradeSaveRestoredOverPlay = false;
    tellDelivery(std::move(untold));
    if (m_revision != epoch)
        co_return false;
    if (recovered.recovery.debt.evolution) {
        const std::array<std::uint8_t, 10> nickname = recovered.recovery.debt.expectedReceived().nickname();
        if (const std::optional<std::string> name
            = prylfeatures::GameTradeSession::receivedNameForDisplay(nickname))
            m_completedEvolution
                = std::pair(settlement.receipt.scope, "Your traded Pokémon evolved into " + *name + "!");
    }

    if (settlement.completion) {
        // This delivery saved the running game itself: its session resumes on the delivered save.
        if (!m_controlledLease)
            throw ControlledGameplayError(ControlledGameplayError::Case::retired);
        ReconciledSaveSession resumed
            = co_await reconciliation().resumeCollectedTrade(settlement, recovered, m_controlledLease);
        if (m_revision != epoch)
            co_return false;
        co_await releaseControlledGameplay();
        if (m_revision != epoch)
            co_return false;
        m_recoveredTrade.reset();
        co_return co_await admitSession(
            std::move(resumed), std::move(selection), std::move(account), epoch, AdmissionEntry::resume);
    }
    co_await releaseControlledGameplay();
    if (m_revision != epoch)
        co_return false;
    const SaveReconciliationSelection fresh = co_await m_ports.identity();
    if (m_revision != epoch)
        co_return false;
    ReconciledSaveSession session = co_await reconciliation().reconcile(fresh, account);
    if (m_revision != epoch)
        co_return false;
    m_recoveredTrade.reset();
    co_return co_await admitSession(
        std::move(session), std::move(selection), std::move(account), epoch, AdmissionEntry::reconcile);
}

} // namespace prylsavecoordinator
