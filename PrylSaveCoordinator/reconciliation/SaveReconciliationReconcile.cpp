/*
 * Runs the full path to a save session: rules out open trades, downloads the service's head,
 * replaces the device's battery with it, reconnects presence and begins a session on that head.
 * The outer method holds the occupation and reports failures, while the steps do the work. The
 * steps check the call again after their waits, because other main-thread code may run while they
 * are suspended. The order matters: nothing is restored before the ledger and journal are clear,
 * and the ledger is read once more after the begin.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"

#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <algorithm>
#include <variant>

namespace prylsavecoordinator {
namespace {

using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveReply;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;

// Whether `reply` was given to the account, and carries the state `State`; invalidReply otherwise.
template <typename State, typename Reply>
const State& expectReply(const Reply& reply, const SaveReconciliationAccount& account)
{
    // A reply in another state gives a null pointer, which the condition rejects before the
    // dereference. The returned reference points into `reply`, so the reply must outlive it.
    const State* state = std::get_if<State>(&reply.state);
    if (reply.credentialRevision != account.credentialRevision || reply.playerID != account.playerID
        || !state)
        throw SaveReconciliationError(SaveReconciliationError::Case::invalidReply);
    return *state;
}

// A reservation of this account on this service that is neither collected nor released.
bool unfinished(const TradeJournalSnapshot& snapshot, const std::string& accountID,
    const SaveReconciliationAccount& account)
{
    const pryltradestorage::TradeJournalScope& scope = snapshot.scope;
    return scope.accountID == accountID && scope.playerID == account.playerID
        && scope.origin == account.origin && scope.pathPrefix == account.pathPrefix
        && snapshot.phase != TradeJournalPhase::collected && snapshot.phase != TradeJournalPhase::released;
}

} // namespace

QCoro::Task<ReconciledSaveSession> SaveReconciliation::reconcile(
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::stop_token cancellation)
{
    // Taken before the epoch is raised: if this throws, the epoch of the operation already running
    // stays as it was.
    const OperationOccupation occupation(
        m_occupied, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    const Call call { ++m_epoch, std::move(cancellation) };
    try {
        co_return co_await reconcileSteps(call, std::move(selection), std::move(account));
    } catch (...) {
        // The failure is recorded first and then rethrown unchanged, so the caller still gets the
        // original error.
        failedOrRecovering(call, std::current_exception());
        throw;
    }
}

QCoro::Task<ReconciledSaveSession> SaveReconciliation::reconcileSteps(
    Call call, SaveReconciliationSelection selection, SaveReconciliationAccount account)
{
    // Tested before the first publish, so a call cancelled before it starts does not announce
    // Inspecting.
    require(!call.cancellation.stop_requested(), Reason::retired);
    publish({ State::Inspecting {} });
    check(call);
    const std::vector<TradeJournalSnapshot> reservations = co_await m_ports.inspectJournal();
    check(call);
    const pryltrade::ServiceLedgerTradeReply ledger = co_await m_ports.trade(
        pryltrade::ServiceLedgerTradeAction { pryltrade::ServiceLedgerTradeAction::Work {} });
    check(call);
    // A reply in the wrong state throws, but a Work reply with an empty `work` is a valid answer
    // and goes on to tradeRecoveryDue.
    const std::optional<pryltrade::ServiceLedgerTradeWork> work
        = expectReply<pryltrade::ServiceLedgerTradeReply::Work>(ledger, account).work;
    // The account identifier is learned from the ledger's reply, so the reservations read earlier
    // can only be filtered from here on.
    const std::string& accountID = ledger.accountID;
    if (tradeRecoveryDue(work, std::ranges::any_of(reservations, [&](const TradeJournalSnapshot& snapshot) {
            return unfinished(snapshot, accountID, account);
        }))) {
        // Published before the throw because the state carries the ledger's work, while the
        // exception carries only the reason.
        publish({ State::TradeRecovery { work } });
        throw SaveReconciliationError(Reason::recoveryRequired);
    }
    // Must come before the download: an upload settled afterwards could move the service's head
    // past the one fetched here.
    co_await m_ports.reconcilePendingSave(accountID);
    check(call);

    publish({ State::Downloading {} });
    check(call);
    const ServiceSaveReply downloaded
        = co_await m_ports.save(ServiceSaveAction { ServiceSaveAction::Download { selection.romSHA1 } });
    check(call);
    const auto& snapshot = expectReply<ServiceSaveReply::Snapshot>(downloaded, account);
    const pryltrade::ServiceSaveReceipt& head = snapshot.receipt;
    // The reply's own fields do not say which save it carries. The receipt must name this account,
    // player and ROM, or another game's image could replace the battery.
    require(head.scope.accountID == accountID && head.scope.playerID == account.playerID
            && head.scope.romSHA1 == selection.romSHA1,
        Reason::invalidReply);
    const prylruntime::AuthoritativeSaveContext restoreContext = context(head);
    // Built before the device is touched, so an image that does not fit its receipt fails while
    // the old battery is still in place.
    const auto replacement = std::make_shared<const prylruntime::AuthoritativeBatteryReplacement>(
        snapshot.image, restoreContext, std::nullopt);

    // The cartridge may have changed during the waits above; the image was fetched for `selection`
    // and may go to that instance only.
    const SaveReconciliationSelection running = co_await m_ports.identity();
    check(call);
    require(running == selection, Reason::nativeIdentityChanged);
    // Read before the save is set aside and passed to the restore as the expected digest, so a
    // battery written in between is not overwritten. An empty value means no battery was stored.
    const std::optional<std::string> storedDigest = co_await m_ports.batteryDigest(selection.romSHA1);
    check(call);
    // The restore replaces the device's save: one the service's does not hold is kept for the player first.
    co_await m_ports.keepUnheldSave(head);
    check(call);
    const auto gate = prylruntime::AuthoritativeRecoveryGate::noUnresolvedTrade();
    // The permit names the generation running before the reload. It is kept in a member, where
    // revokePermit can reach it while the restore is in progress.
    m_permit
        = std::make_shared<prylruntime::AuthoritativeRestorePermit>(restoreContext, running.generation, gate);
    publish({ State::Restoring {} });
    check(call);
    const prylruntime::AuthoritativeRestoreReceipt restored
        = co_await m_ports.restore(replacement, m_permit, storedDigest);
    check(call);
    // The restore reloads the game, so its generation must be new: with 7 running, a receipt with
    // 8 passes, while 7 or 0 is refused.
    require(restored.context == restoreContext && restored.recovery == gate && restored.generation != 0
            && restored.generation != running.generation,
        Reason::invalidReply);
    revokePermit();

    co_await m_ports.rebind(restored, snapshot.image);
    check(call);
    // Only the generation differs from `selection`, which is out of date from here on; presence
    // and the session must use `reloaded`.
    const SaveReconciliationSelection reloaded { selection.token, selection.romSHA1, restored.generation };
    require(co_await m_ports.identity() == reloaded, Reason::nativeIdentityChanged);
    check(call);
    publish({ State::Connecting {} });
    check(call);
    const prylservices::ServicePresenceContext presence = co_await m_ports.connectPresence(reloaded);
    check(call);
    // The connection must both name this game and account and still be the current one, as it
    // could have been replaced during the wait.
    require(presenceNames(presence, reloaded, account) && m_ports.currentPresence() == presence,
        Reason::presenceChanged);

    publish({ State::Beginning {} });
    check(call);
    const ServiceSaveReply begun
        = co_await m_ports.save(ServiceSaveAction { ServiceSaveAction::Begin { head } });
    check(call);
    require(m_ports.currentPresence() == presence, Reason::presenceChanged);
    const auto& opened = expectReply<ServiceSaveReply::Session>(begun, account);
    // The session must stand on the very head that was restored; a different receipt would tie it
    // to a save the device does not hold.
    require(opened.receipt == head, Reason::invalidReply);
    // Another device of the player may have traded since the first read; the begin cut it off, so what the
    // ledger answers now is final.
    const pryltrade::ServiceLedgerTradeReply settled = co_await m_ports.trade(
        pryltrade::ServiceLedgerTradeAction { pryltrade::ServiceLedgerTradeAction::Work {} });
    check(call);
    const std::optional<pryltrade::ServiceLedgerTradeWork> late
        = expectReply<pryltrade::ServiceLedgerTradeReply::Work>(settled, account).work;
    require(settled.accountID == accountID, Reason::invalidReply);
    // The journal is not read again here, hence false: this time the ledger's answer alone
    // decides.
    if (tradeRecoveryDue(late, false)) {
        publish({ State::TradeRecovery { late } });
        throw SaveReconciliationError(Reason::recoveryRequired);
    }

    ReconciledSaveSession session { reloaded, account, opened.receipt, opened.sessionID, presence };
    // If the call ends while Ready is being published, the check below throws and the session is
    // not returned.
    publish({ State::Ready { session } });
    check(call);
    co_return session;
}

} // namespace prylsavecoordinator
