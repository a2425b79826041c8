/*
 * Settles a cancelled trade request against the game save that is currently admitted.
 * settleCancelledTrade takes the single settlement slot, notes the revision, admission and
 * presentation it started from, and runs trade recovery between two passes of
 * requireCancelledTradeSettlement. That coroutine repeats the synchronous check after each of its
 * awaits, because the hub can change while it is suspended. Every refusal leaves as an exception
 * whose case says why: busy, stale, retired, no lease, or local saves to recover first.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

namespace prylsavecoordinator {

namespace {

using SettlementError = TradeRequestError;

[[noreturn]] void settlementFails(SettlementError::Case failure)
{
    throw SettlementError(failure);
}

[[noreturn]] void localRecoveryRequired()
{
    throw SaveReconciliationError(SaveReconciliationError::Case::localRecoveryRequired);
}

} // namespace

QCoro::Task<> SaveTradeCoordinator::settleCancelledTrade(TradeRequestReview review)
{
    // Keeps the hub alive across the awaits. It is declared before the ending guard and so
    // destroyed after it, which means the hub still exists when the guard clears the slot.
    const auto self = shared_from_this();
    if (m_cancelledTradeSettlement)
        settlementFails(SettlementError::Case::busy);
    if (!m_admission)
        settlementFails(SettlementError::Case::leaseRequired);
    // A copy, because m_admission may be replaced or reset during an await; the later checks
    // compare the member with this value.
    const ReconciledSaveSession admission = *m_admission;
    // A request that ended after the player saved on is settled on the save it was made for: the journal
    // holds its reservation, if any, on that save.
    const pryltrade::ServiceSaveReceipt& own = ownSide(review.request, review.direction).receipt;
    // With the head at revision 7, a receipt at revision 5 in the same scope passes. Revision 8,
    // another scope, or revision 7 with different contents is stale.
    const bool savedSince = own.scope == admission.head.scope && own.revision < admission.head.revision;
    if ((own != admission.head && !savedSince) || currentAccount() != admission.account)
        settlementFails(SettlementError::Case::staleReview);

    const CancelledTradeSettlement settlement { QUuid::createUuid(), m_revision, admission,
        m_ports.tradePresentationID() };
    // Nothing is awaited between the busy test and this assignment, so a second call that comes in
    // during the awaits below finds the slot taken.
    m_cancelledTradeSettlement = settlement;
    // Ends this settlement's record however it ends; one a retirement replaced stays.
    struct Ending {
        SaveTradeCoordinator& hub;
        QUuid id;
        ~Ending()
        {
            if (hub.m_cancelledTradeSettlement && hub.m_cancelledTradeSettlement->id == id)
                hub.m_cancelledTradeSettlement.reset();
        }
    } const ending { *this, settlement.id };

    co_await requireCancelledTradeSettlement(settlement);
    co_await tradeRecovery().settleRequest(review.request, admission.selection, admission.account);
    // Recovery may have taken long enough for the hub to move on. If so this throws, and the
    // prepared baseline is left as it is for whatever replaced this settlement.
    co_await requireCancelledTradeSettlement(settlement);
    m_preparedTradeBaseline.reset();
}

// Asks for the running game before and after the journal is read, so a game switched during the
// load is noticed. The settlement is taken by value to live in the coroutine frame, whatever
// happens to the hub's own record.
QCoro::Task<> SaveTradeCoordinator::requireCancelledTradeSettlement(CancelledTradeSettlement settlement)
{
    const auto self = shared_from_this();
    const auto sameGame = [&](const SaveReconciliationSelection& running) {
        if (running != settlement.admission.selection)
            settlementFails(SettlementError::Case::retired);
    };
    checkCancelledTradeSettlement(settlement);
    sameGame(co_await m_ports.identity());
    checkCancelledTradeSettlement(settlement);
    const pryltradestorage::OrdinarySaveOwner journalOwner = owner(settlement.admission.head.scope.accountID);
    const std::optional<OrdinarySaveSnapshot> journaled = co_await m_ordinarySaves->load(journalOwner);
    checkCancelledTradeSettlement(settlement);
    // An ordinary upload may still be on its way to the service.
    if (journaled && journaled->isPending())
        localRecoveryRequired();
    sameGame(co_await m_ports.identity());
    checkCancelledTradeSettlement(settlement);
}

// The order of the tests picks the error: a settlement that was replaced and has also lost its
// connection reports retired, not a missing lease. Local recovery is asked for last, once the
// settlement is known to be current and connected.
void SaveTradeCoordinator::checkCancelledTradeSettlement(const CancelledTradeSettlement& settlement) const
{
    const ReconciledSaveSession& admission = settlement.admission;
    if (m_revision != settlement.revision || !m_cancelledTradeSettlement
        || m_cancelledTradeSettlement->id != settlement.id || m_admission != admission)
        settlementFails(SettlementError::Case::retired);
    if (currentAccount() != admission.account || m_ports.tradePresentationID() != settlement.presentationID
        || m_services->savePolicy() != prylservices::QuorServices::SavePolicy::online)
        settlementFails(SettlementError::Case::retired);
    if (m_services->presence()->snapshot().status != prylservices::PresenceStatus::connected
        || m_services->presence()->context() != admission.presence)
        settlementFails(SettlementError::Case::leaseRequired);
    if (!isIdleForSettlement() || !observationMatchesHead(admission))
        localRecoveryRequired();
}

// A single preparation, controlled trade field, retained or draining save, or save still pending
// in the session is enough to make the hub not idle.
bool SaveTradeCoordinator::isIdleForSettlement() const
{
    return !m_preparation && !m_controlledGameplay && !m_controlledLease && !m_controlledTrade
        && !m_controlledBase && !m_controlledReleaseTask && !m_controlledRecoveryTask && !m_recoveredTrade
        && !m_liveRecoveryBase && !m_retainedOrdinarySave && !m_retiredCompletion && !m_drainingSave
        && !m_session->pendingCompletedSave() && !m_session->pendingBatterySave();
}

// Games the auto save session does not support pass without a watch. For the others the watch must
// be active and of the admitted generation. No completed save yet counts as a match; with the head
// at counter 12, a completed save of generation 13 does not, since the game has saved past the
// head.
bool SaveTradeCoordinator::observationMatchesHead(const ReconciledSaveSession& admission) const
{
    const SaveReconciliationSelection& selection = admission.selection;
    if (!prylfeatures::GameAutoSaveSession::supports(selection.romSHA1))
        return true;
    if (!m_saveObservation || !m_saveObservation->isActive()
        || m_saveObservation->generation() != selection.generation)
        return false;
    const std::optional<prylruntime::CompletedGameSave> latest = m_saveObservation->latestCompletion();
    const pryltrade::ServiceSaveReceipt& head = admission.head;
    return !latest
        || (latest->sessionGeneration == selection.generation && latest->image.romSHA1 == head.scope.romSHA1
            && latest->image.generation == head.counter && latest->image.digest == head.digest);
}

} // namespace prylsavecoordinator
