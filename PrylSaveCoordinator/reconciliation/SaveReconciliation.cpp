/*
 * Guards the matching of a game's save with the server's against answers that come too late, and
 * publishes the state that an observer sees. Retiring advances an epoch, and a call begun under an
 * older one fails at its next check. Journals and pending trade work decide whether a trade has to
 * be recovered, and other failures end in a Held state with a message for the player. An accepted
 * save moves a Ready session on to the new receipt, provided nothing it was based on has changed.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"

#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <utility>

namespace prylsavecoordinator {
SaveReconciliation::SaveReconciliation(SaveReconciliationPorts ports)
    : m_ports(std::move(ports))
{
}

// The state is in place before the observer runs. The observer may call back in and change it
// again, so a caller that goes on afterwards must check once more, as acceptedOrdinarySave does.
void SaveReconciliation::publish(State state)
{
    m_state = std::move(state);
    if (onChange)
        onChange(m_state);
}

// Fails a call that was cancelled or that began before the last retire.
void SaveReconciliation::check(const Call& call) const
{
    require(call.epoch == m_epoch && !call.cancellation.stop_requested(), Reason::retired);
}

void SaveReconciliation::check(const Call& call, const SaveReconciliationAccount& account) const
{
    check(call);
    require(m_ports.currentAccount() == account, Reason::retired);
}

// Checks on both sides of the await, because the account or the epoch can change while the
// identity is being fetched. The selection is a reference and must outlive the task.
QCoro::Task<> SaveReconciliation::ownedBy(
    const SaveReconciliationSelection& selection, std::function<void()> check)
{
    check();
    const SaveReconciliationSelection running = co_await m_ports.identity();
    require(running == selection, Reason::nativeIdentityChanged);
    check();
}

// The presence and its session each carry a ROM ID, and both must match. The generation and
// credential revision rule out a presence from an earlier run of the same game or an earlier
// credential.
bool SaveReconciliation::presenceNames(const prylservices::ServicePresenceContext& presence,
    const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account)
{
    return presence.romID == selection.romSHA1 && presence.session.romID == selection.romSHA1
        && presence.emulationGeneration == selection.generation
        && presence.session.playerID == account.playerID
        && presence.session.credentialRevision == account.credentialRevision;
}

// Either the account ID or the player ID is enough to match, but the origin and path prefix must
// both agree. Every phase except collected and released counts as unresolved, synchronized
// included.
bool SaveReconciliation::unresolvedTrade(const std::vector<pryltradestorage::TradeJournalSnapshot>& snapshots,
    const std::string& accountID, const SaveReconciliationAccount& account)
{
    return std::ranges::any_of(snapshots, [&](const pryltradestorage::TradeJournalSnapshot& snapshot) {
        const pryltradestorage::TradeJournalScope& scope = snapshot.scope;
        return (scope.accountID == accountID || scope.playerID == account.playerID)
            && scope.origin == account.origin && scope.pathPrefix == account.pathPrefix
            && snapshot.phase != pryltradestorage::TradeJournalPhase::collected
            && snapshot.phase != pryltradestorage::TradeJournalPhase::released;
    });
}

// An unresolved journal is enough by itself. Otherwise any pending work calls for recovery except
// an incoming request; no work at all gives false.
bool SaveReconciliation::tradeRecoveryDue(
    const std::optional<pryltrade::ServiceLedgerTradeWork>& work, bool unresolved)
{
    if (unresolved)
        return true;
    const auto* request
        = work ? std::get_if<pryltrade::ServiceLedgerTradeWork::Request>(&work->value) : nullptr;
    return work && !(request && request->direction == pryltrade::ServiceLedgerTradeDirection::incoming);
}

void SaveReconciliation::revokePermit()
{
    // The member is emptied before the permit is revoked, so a second call finds nothing to
    // revoke.
    if (const std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit = std::exchange(m_permit, {}))
        permit->revoke();
}

void SaveReconciliation::retire()
{
    // The epoch moves first, so whatever the steps below set off already finds older calls
    // retired.
    ++m_epoch;
    revokePermit();
    m_ports.resetTransports();
    publish({ State::Idle {} });
}

void SaveReconciliation::failed(const Call& call, const std::exception_ptr& error)
{
    revokePermit();
    // A late failure of a retired call must not replace the state that has been published since.
    if (call.epoch == m_epoch)
        publish({ State::Held { message(error) } });
}

// Handles recoveryRequired apart, since publishing Held for it would overwrite the recovery's
// state. Other errors, of whatever type, go on to failed.
void SaveReconciliation::failedOrRecovering(const Call& call, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SaveReconciliationError& reconciliation) {
        // A trade to recover has already put its own state in place.
        if (reconciliation.errorCase() == Reason::recoveryRequired) {
            revokePermit();
            return;
        }
    } catch (...) {
    }
    failed(call, error);
}

// Rethrows the error to sort it by type. A save error other than status 404 leaves its handler and
// gets the general message at the end.
std::string SaveReconciliation::message(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const pryltrade::ServiceSaveError& save) {
        if (save == pryltrade::ServiceSaveError::httpStatus(404))
            return "This game needs a server save before online play.";
    } catch (const pryltradestorage::TradeJournalError&) {
        return "Saved trade recovery data needs attention.";
    } catch (...) {
    }
    return "Save synchronization is incomplete. Reconnect to try again.";
}

prylruntime::AuthoritativeSaveContext SaveReconciliation::context(
    const pryltrade::ServiceSaveReceipt& receipt)
{
    const prylruntime::GameSaveProfile* profile
        = prylruntime::GameSaveProfile::matching(receipt.scope.romSHA1);
    require(profile != nullptr, Reason::unsupportedCartridge);
    // Revisions start at 1. The check also protects the unsigned conversion below, where a
    // negative number would wrap to a huge one.
    require(receipt.revision >= 1, Reason::invalidReply);
    const pryltrade::ServiceSaveScope& scope = receipt.scope;
    return prylruntime::AuthoritativeSaveContext(scope.accountID, scope.playerID, scope.campaignID,
        static_cast<std::uint64_t>(receipt.revision), scope.romSHA1,
        std::string(prylruntime::serviceProfileID(*profile)), receipt.digest, scope.lineage, receipt.counter);
}

// Advances the Ready session after an ordinary save. The state, the presence and the intent's
// base, cartridge token and generation must still be those of expected, and the intent must
// confirm the receipt, before anything is published.
ReconciledSaveSession SaveReconciliation::acceptedOrdinarySave(const pryltrade::ServiceSaveReceipt& receipt,
    const pryltrade::ServiceSaveIntent& intent, const std::string& sessionID,
    const ReconciledSaveSession& expected)
{
    // Remembered before publishing, so that a retire by the observer shows up in the last check
    // and the caller gets an error instead of a session that no longer stands.
    const std::uint64_t epoch = m_epoch;
    require(m_state == State { State::Ready { expected } }, Reason::retired);
    require(m_ports.currentPresence() == expected.presence, Reason::retired);
    require(intent.base() == expected.head && sessionID == expected.sessionID
            && intent.provenance().cartridgeToken == expected.selection.token
            && intent.provenance().nativeGeneration == expected.selection.generation,
        Reason::retired);
    intent.validateAcceptedReceipt(receipt);

    ReconciledSaveSession advanced = expected;
    advanced.head = receipt;
    advanced.sessionID = sessionID;
    publish({ State::Ready { advanced } });
    // The observer may have acted on the new state.
    require(m_epoch == epoch && m_state == State { State::Ready { advanced } }, Reason::retired);
    return advanced;
}

} // namespace prylsavecoordinator
