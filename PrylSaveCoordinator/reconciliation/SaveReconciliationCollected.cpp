/*
 * Turns a collected trade into a new online save session while the game is still held under its
 * lease. The public entry claims the coordinator, takes an epoch and hands over to the steps,
 * which first compare the settlement with the recovered trade in memory. They then read the stored
 * journal, the service's trade ledger and the battery digest in turn, and ask the service to begin
 * a session on the settled receipt. A local check runs after each of these reads, so a retired
 * call or a changed lease stops before the next step. State goes from inspecting to beginning to
 * ready, or to held on failure.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"

#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include "Platform/LowercaseHex.hpp"

#include <variant>

namespace prylsavecoordinator {

QCoro::Task<ReconciledSaveSession> SaveReconciliation::resumeCollectedTrade(
    TradeDeliverySettlement settlement, RecoveredTradeSession recovered,
    std::shared_ptr<ControlledTradeLease> lease, std::stop_token cancellation)
{
    const OperationOccupation occupation(
        m_occupied, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    // The increment comes first, so with the counter at 4 this call holds 5 and a call still
    // holding 4 fails its next check.
    const Call call { ++m_epoch, std::move(cancellation) };
    try {
        // The await has to stand inside the try: it is what brings an exception from the steps to
        // this catch.
        co_return co_await collectedSteps(
            call, std::move(settlement), std::move(recovered), std::move(lease));
    } catch (...) {
        // The permit belongs to the other operations: nothing here replaces the battery.
        if (call.epoch == m_epoch)
            publish({ State::Held { message(std::current_exception()) } });
        // The caller gets the original error even when a newer epoch kept the held state from
        // being published.
        throw;
    }
}

QCoro::Task<ReconciledSaveSession> SaveReconciliation::collectedSteps(Call call,
    TradeDeliverySettlement settlement, RecoveredTradeSession recovered,
    std::shared_ptr<ControlledTradeLease> lease)
{
    const SaveReconciliationSelection selection = recovered.selection();
    const SaveReconciliationAccount account = recovered.account;
    const prylservices::ServicePresenceContext presence = recovered.presence();
    // Refers into the by-value parameter, which lives in the coroutine frame, so it stays valid
    // across the awaits.
    const pryltradestorage::TradeJournalSnapshot& journal = settlement.journal;
    // Read once at the start, so that every later check can tell whether the lease's boundary has
    // moved. The lease must not be null here.
    const std::uint64_t boundaryFrame = lease->boundary.frameSequence;

    // The held game, its account and its presence connection are still the ones the trade finished on, and
    // nobody ran a frame of it.
    const auto check = [&] {
        // Needs `this->`, because the local lambda hides the member functions of the same name.
        this->check(call, account);
        require(m_ports.currentPresence() == presence, Reason::retired);
        const pryltrade::TradeDeliveryIdentity& identity = lease->identity;
        const prylruntime::EmulatorInputReservation& reservation = *lease->reservation;
        require(reservation.isActive()
                && SaveReconciliationSelection::tokenOf(identity.cartridgeToken()) == selection.token
                && identity.nativeGeneration() == selection.generation
                && identity.romSHA1() == selection.romSHA1 && reservation.generation() == selection.generation
                && reservation.romID() == selection.romSHA1
                && lease->saveCounter == settlement.receipt.counter
                && lease->boundary.frameSequence == boundaryFrame,
            Reason::retired);
    };
    const auto ownedIdentity = [&] { return ownedBy(selection, check); };

    check();
    validateCollectedContinuation(settlement, recovered);
    // Applies only to a recovery with a live baseline; for another kind `live()` gives null and
    // the test is skipped.
    if (const HeldLiveTradeBaseline* live = recovered.native.live())
        require(live->owns(*lease), Reason::invalidReply);
    const std::optional<ControlledSaveCompletion>& completion = settlement.completion;
    // The game was held at or after the frame at which the battery write settled.
    require(completion && completion->identity == lease->identity
            && boundaryFrame >= completion->battery.completed.frameSequence,
        Reason::invalidReply);
    co_await ownedIdentity();

    publish({ State::Inspecting {} });
    // `publish` tells `onChange`, and a listener may retire the coordinator there, so a check
    // follows each publish.
    check();
    const std::optional<pryltradestorage::TradeJournalSnapshot> stored
        = co_await m_ports.loadTradeJournal(journal.scope);
    check();
    // An empty optional is unequal to the journal, so a missing entry fails just like a changed
    // one.
    require(stored == journal, Reason::localRecoveryRequired);
    const std::vector<pryltradestorage::TradeJournalSnapshot> open = co_await m_ports.inspectJournal();
    check();
    // The trade being resumed does not count here, since its phase was proven collected above.
    require(!unresolvedTrade(open, journal.scope.accountID, account), Reason::localRecoveryRequired);
    const pryltrade::ServiceLedgerTradeReply ledger = co_await m_ports.trade(
        pryltrade::ServiceLedgerTradeAction { pryltrade::ServiceLedgerTradeAction::Work {} });
    check();
    const auto* work = std::get_if<pryltrade::ServiceLedgerTradeReply::Work>(&ledger.state);
    // The reply must be of the work kind and carry no work item. An open request to the player
    // fails here too.
    require(ledger.accountID == journal.scope.accountID && ledger.playerID == account.playerID
            && ledger.credentialRevision == account.credentialRevision && work && !work->work,
        Reason::recoveryRequired);
    const std::optional<std::string> battery = co_await m_ports.batteryDigest(selection.romSHA1);
    check();
    // Compared with the digest of the image read back from storage, not with the receipt's digest.
    require(battery == completion->battery.stored.image.digest(), Reason::localRecoveryRequired);
    co_await ownedIdentity();

    publish({ State::Beginning {} });
    check();
    const pryltrade::ServiceSaveReply begun = co_await m_ports.save(
        pryltrade::ServiceSaveAction { pryltrade::ServiceSaveAction::Begin { settlement.receipt } });
    check();
    const auto* opened = std::get_if<pryltrade::ServiceSaveReply::Session>(&begun.state);
    // A new session: the one recovery ran in is not reused.
    require(begun.playerID == account.playerID && begun.credentialRevision == account.credentialRevision
            && opened && opened->receipt == settlement.receipt
            && platform::isLowercaseHex(opened->sessionID, 32) && opened->sessionID != recovered.sessionID,
        Reason::invalidReply);
    // The cartridge is asked for once more because it may have changed while the service was
    // answering.
    co_await ownedIdentity();

    ReconciledSaveSession session { selection, account, opened->receipt, opened->sessionID, presence };
    publish({ State::Ready { session } });
    check();
    co_return session;
}

} // namespace prylsavecoordinator
