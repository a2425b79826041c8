/*
 * Checks that the running game still stands on the save a trade request was based on. The check
 * takes control of gameplay, validates the live game against the baseline, gives control back and
 * restarts the save watch if there was one. Only then is a failure reported: signs of play since
 * the trade's save become playedOnSinceSave, and other failures are passed on unchanged.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylFeatures/savedrivers/FireRedLiveSave.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

namespace prylsavecoordinator {

// The pointer must not be null, as rethrowing a null exception pointer is undefined; the caller
// tests it first.
bool SaveTradeCoordinator::playedOnSinceTradeSave(const std::exception_ptr& failure)
{
    using Live = prylfeatures::FireRedLiveSaveError::Case;
    try {
        std::rethrow_exception(failure);
    } catch (const prylfeatures::FireRedLiveSaveError& error) {
        // Only the listed cases say nothing about further play. Any other case, including one
        // added later, falls to the default and counts as played on.
        switch (error.errorCase()) {
        case Live::invalidBaseline:
        case Live::wrongIdentity:
        case Live::unreservedObservation:
        case Live::staleObservation:
        case Live::recordingQuestLog:
            return false;
        default:
            return true;
        }
    } catch (const ControlledGameplayError& error) {
        // The game wrote a save of its own since the trade's.
        return error.errorCase() == GameplayCase::unprovenBattery;
    } catch (...) {
        return false;
    }
}

QCoro::Task<> SaveTradeCoordinator::requireLiveTradeSave(TradeRequestBaseline baseline)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    const auto retired = [] { return TradeRequestError(TradeRequestError::Case::retired); };
    if (!m_admission || m_admission->head != baseline.head() || m_admission->account != baseline.account())
        throw TradeRequestError(TradeRequestError::Case::leaseRequired);
    // A copy is needed because m_admission may be replaced or cleared while this coroutine is
    // suspended.
    const ReconciledSaveSession admitted = *m_admission;
    if (m_services->presence()->context() != admitted.presence)
        throw TradeRequestError(TradeRequestError::Case::leaseRequired);
    // Gameplay another step holds is never taken over, nor released, by this check.
    if (m_controlledGameplay || m_controlledBase || m_controlledTrade || m_controlledReleaseTask
        || m_controlledRecoveryTask)
        throw ControlledGameplayError(ControlledGameplayError::Case::busy);
    const bool watchingSaves = m_saveObservation != nullptr;
    // Nothing suspends between the busy check and this line, so two calls cannot both pass. While
    // it is set, a second call gets busy and ordinary autosaves are refused.
    m_controlledBase = admitted;
    std::exception_ptr failure;
    try {
        const ControlledTradeGameplay::Lease lease = co_await prepareControlled(
            admitted.selection, admitted.head.scope.lineage, admitted.head.counter);
        if (m_revision != epoch || !m_controlledGameplay)
            throw retired();
        co_await m_controlledGameplay->validateLiveBaseline(
            lease, admitted.head, baseline.saveBytes(), admitted.account, admitted.presence);
    } catch (...) {
        // A catch block cannot contain co_await, so the failure is stored and the release below
        // runs after success and failure alike.
        failure = std::current_exception();
    }
    // The proof only looked: the game goes back to the player as it was.
    co_await releaseControlledGameplay();
    // A changed revision outranks the stored failure, and the save watch is not restarted for a
    // session that has been superseded.
    if (m_revision != epoch)
        throw retired();
    if (watchingSaves)
        co_await watchGameSaves(admitted.selection, epoch);
    if (failure && playedOnSinceTradeSave(failure))
        throw TradeRequestError(TradeRequestError::Case::playedOnSinceSave);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace prylsavecoordinator
