/*
 * Reopens the session of a paused game without replacing its battery. It ends in one of three
 * ways: a new session, an empty result when the local save or the service's head has changed, or
 * an exception. The helpers take one Resumption and prove the running cartridge again after their
 * port calls, so an answer is used only while the same game is running. Journal, pending saves and
 * battery are examined before the begin and again after it, when a change is no longer an empty
 * result but an error.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"

#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include "Platform/LowercaseHex.hpp"

#include <variant>

namespace prylsavecoordinator {
// Lives in resumePausedGame's coroutine frame and is passed by reference to the steps and helpers,
// which are awaited there. `account` may carry a newer credential than `previous.account`, and
// `presence` stays empty until the steps have connected.
struct SaveReconciliation::Resumption {
    Call call;
    ReconciledSaveSession previous;
    std::string storageDigest;
    SaveReconciliationAccount account;
    std::optional<prylservices::ServicePresenceContext> presence;
};

void SaveReconciliation::check(const Resumption& resumption) const
{
    check(resumption.call, resumption.account);
}

// The comparison includes the generation, so the same ROM reloaded during the pause is refused
// too. The call is checked on both sides of the wait.
QCoro::Task<> SaveReconciliation::ownedIdentity(const Resumption& resumption)
{
    check(resumption);
    const SaveReconciliationSelection running = co_await m_ports.identity();
    check(resumption);
    require(running == resumption.previous.selection, Reason::nativeIdentityChanged);
}

void SaveReconciliation::presenceHolds(const Resumption& resumption) const
{
    // The first test is needed: an unset presence would otherwise equal the empty answer of a
    // disconnected port and pass.
    require(resumption.presence && m_ports.currentPresence() == resumption.presence, Reason::presenceChanged);
}

// A missing battery gives an empty digest, which equals no string, so it counts as changed. The
// identity is proven after the read and before the digest is judged.
QCoro::Task<bool> SaveReconciliation::batteryUnchanged(const Resumption& resumption)
{
    const std::optional<std::string> digest
        = co_await m_ports.batteryDigest(resumption.previous.selection.romSHA1);
    co_await ownedIdentity(resumption);
    co_return digest == resumption.storageDigest;
}

// With the port's default answer this is true, and resumeSteps then returns no session at its
// first pending-save test.
QCoro::Task<bool> SaveReconciliation::ordinarySavePending(const Resumption& resumption)
{
    const bool pending = co_await m_ports.hasPendingOrdinarySave(resumption.previous.head.scope.accountID);
    co_await ownedIdentity(resumption);
    co_return pending;
}

// Reads the journal afresh on each call, so a reservation opened during an earlier wait is seen.
QCoro::Task<bool> SaveReconciliation::tradeUnresolved(const Resumption& resumption)
{
    const std::vector<pryltradestorage::TradeJournalSnapshot> snapshots = co_await m_ports.inspectJournal();
    co_await ownedIdentity(resumption);
    co_return unresolvedTrade(snapshots, resumption.previous.head.scope.accountID, resumption.account);
}

QCoro::Task<std::optional<ReconciledSaveSession>> SaveReconciliation::resumePausedGame(
    ReconciledSaveSession previous, std::string storageDigest,
    std::optional<SaveReconciliationAccount> renewedAccount, std::stop_token cancellation)
{
    const OperationOccupation occupation(
        m_occupied, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    Resumption resumption { { ++m_epoch, std::move(cancellation) }, std::move(previous),
        std::move(storageDigest), {}, std::nullopt };
    // Filled in after construction because `previous` has already been moved into the resumption,
    // so the fallback account must be read from there.
    resumption.account = renewedAccount.value_or(resumption.previous.account);
    const SaveReconciliationAccount& paused = resumption.previous.account;
    // Only the credential may have been renewed; another player or service is refused before any change.
    require(resumption.account.playerID == paused.playerID && resumption.account.origin == paused.origin
            && resumption.account.pathPrefix == paused.pathPrefix,
        Reason::retired);
    try {
        co_return co_await resumeSteps(resumption);
    } catch (...) {
        failedOrRecovering(resumption.call, std::current_exception());
        throw;
    }
}

QCoro::Task<std::optional<ReconciledSaveSession>> SaveReconciliation::resumeSteps(Resumption& resumption)
{
    const SaveReconciliationSelection& selection = resumption.previous.selection;
    const pryltrade::ServiceSaveReceipt& head = resumption.previous.head;
    const SaveReconciliationAccount& account = resumption.account;
    co_await ownedIdentity(resumption);
    // The digest is later compared as plain text, so its spelling matters: uppercase letters in an
    // otherwise equal digest would look like a changed battery. It must be 64 lowercase hex
    // digits.
    require(head.scope.playerID == account.playerID && head.scope.romSHA1 == selection.romSHA1
            && platform::isLowercaseHex(resumption.storageDigest, 64),
        Reason::invalidReply);

    publish({ State::Inspecting {} });
    check(resumption);
    const std::vector<pryltradestorage::TradeJournalSnapshot> snapshots = co_await m_ports.inspectJournal();
    co_await ownedIdentity(resumption);
    const pryltrade::ServiceLedgerTradeReply ledger = co_await m_ports.trade(
        pryltrade::ServiceLedgerTradeAction { pryltrade::ServiceLedgerTradeAction::Work {} });
    co_await ownedIdentity(resumption);
    const auto* work = std::get_if<pryltrade::ServiceLedgerTradeReply::Work>(&ledger.state);
    // The paused head already names the account, so the ledger must answer for that one. `work` is
    // tested here because it is dereferenced just below.
    require(ledger.credentialRevision == account.credentialRevision && ledger.playerID == account.playerID
            && ledger.accountID == head.scope.accountID && work,
        Reason::invalidReply);
    if (tradeRecoveryDue(work->work, unresolvedTrade(snapshots, head.scope.accountID, account))) {
        publish({ State::TradeRecovery { work->work } });
        throw SaveReconciliationError(Reason::recoveryRequired);
    }
    // The battery is read only when no save is pending. An empty result is a normal return, so
    // failedOrRecovering is not called for it.
    if (co_await ordinarySavePending(resumption) || !co_await batteryUnchanged(resumption))
        co_return std::nullopt;

    publish({ State::Downloading {} });
    check(resumption);
    const pryltrade::ServiceSaveReply downloaded = co_await m_ports.save(
        pryltrade::ServiceSaveAction { pryltrade::ServiceSaveAction::Download { selection.romSHA1 } });
    co_await ownedIdentity(resumption);
    const auto* snapshot = std::get_if<pryltrade::ServiceSaveReply::Snapshot>(&downloaded.state);
    require(downloaded.credentialRevision == account.credentialRevision
            && downloaded.playerID == account.playerID && snapshot
            && snapshot->receipt.scope.accountID == ledger.accountID
            && snapshot->receipt.scope.playerID == account.playerID
            && snapshot->receipt.scope.romSHA1 == selection.romSHA1,
        Reason::invalidReply);
    // The service's head moved while the game was paused: only a full reconciliation may take it.
    if (snapshot->receipt != head)
        co_return std::nullopt;
    // The head's image is checked against its receipt; nothing is written to the device.
    prylruntime::AuthoritativeBatteryReplacement(snapshot->image, context(head), std::nullopt);
    // The download took time, and the game's battery may have been written meanwhile, so the
    // earlier comparison no longer counts.
    if (!co_await batteryUnchanged(resumption))
        co_return std::nullopt;

    publish({ State::Connecting {} });
    check(resumption);
    const prylservices::ServicePresenceContext presence = co_await m_ports.connectPresence(selection);
    co_await ownedIdentity(resumption);
    check(resumption);
    // Stored once the cartridge is proven again; from here presenceHolds compares the current
    // connection with this one.
    resumption.presence = presence;
    require(presenceNames(presence, selection, account), Reason::presenceChanged);
    presenceHolds(resumption);
    if (co_await tradeUnresolved(resumption)) {
        // Only the journal was read again, so there is no ledger work to publish with the state.
        publish({ State::TradeRecovery { std::nullopt } });
        throw SaveReconciliationError(Reason::recoveryRequired);
    }
    if (co_await ordinarySavePending(resumption) || !co_await batteryUnchanged(resumption))
        co_return std::nullopt;

    // No wait lies between these checks and the begin request. They are repeated after the publish
    // so that the request is not made for a call or connection that ended meanwhile.
    check(resumption);
    presenceHolds(resumption);
    publish({ State::Beginning {} });
    check(resumption);
    presenceHolds(resumption);
    const pryltrade::ServiceSaveReply begun = co_await m_ports.save(
        pryltrade::ServiceSaveAction { pryltrade::ServiceSaveAction::Begin { head } });
    co_await ownedIdentity(resumption);
    check(resumption);
    presenceHolds(resumption);
    const auto* opened = std::get_if<pryltrade::ServiceSaveReply::Session>(&begun.state);
    // `opened` is tested before its receipt is read. A receipt other than `head` would mean a
    // session on a save that was not compared with this device.
    require(begun.playerID == account.playerID && begun.credentialRevision == account.credentialRevision
            && opened && opened->receipt == head,
        Reason::invalidReply);

    // The service has begun a session: from here a changed local condition is an error.
    if (co_await tradeUnresolved(resumption)) {
        publish({ State::TradeRecovery { std::nullopt } });
        throw SaveReconciliationError(Reason::recoveryRequired);
    }
    // The same finding before the begin gave an empty result; here a pending save throws
    // localRecoveryRequired, as does a changed battery on the next line.
    require(!co_await ordinarySavePending(resumption), Reason::localRecoveryRequired);
    require(co_await batteryUnchanged(resumption), Reason::localRecoveryRequired);

    check(resumption);
    presenceHolds(resumption);
    // `head` can stand for the opened receipt because the two were found equal. The account is the
    // renewed one, and the session identifier comes from the begin.
    ReconciledSaveSession resumed { selection, account, head, opened->sessionID, presence };
    publish({ State::Ready { resumed } });
    // A call or connection lost while Ready is published still ends in an exception instead of a
    // returned session.
    check(resumption);
    presenceHolds(resumption);
    co_return resumed;
}

} // namespace prylsavecoordinator
