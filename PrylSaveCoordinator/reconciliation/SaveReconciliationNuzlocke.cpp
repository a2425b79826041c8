/*
 * Makes a save the service has accepted the device's battery save and opens a session on it,
 * leaving the running game alone. The receipt is first checked against the previous admission, and
 * only then does the call take an epoch. The steps make sure nothing is unsettled, confirm the
 * service's head by download, store the image under a permit, and then connect presence and begin
 * the session. Journals, cartridge and presence are examined repeatedly because each await gives
 * them time to change. The permit is revoked on success and on failure alike.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"

#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <limits>
#include <variant>

namespace prylsavecoordinator {

void SaveReconciliation::requireNextHead(const pryltrade::ServiceSaveReceipt& receipt,
    const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account,
    const std::optional<ReconciledSaveSession>& previous)
{
    using Purpose = pryltrade::ServiceSavePurpose;
    // A first revision has nothing beneath it: revision 1, base revision 0 and no base digest.
    if (!previous) {
        require(receipt.purpose == Purpose::enrollment && receipt.revision == 1 && receipt.baseRevision == 0
                && !receipt.baseDigest,
            Reason::invalidReply);
    } else {
        const pryltrade::ServiceSaveReceipt& head = previous->head;
        // With the previous head at revision 7, the receipt must name base 7 with that head's
        // digest and be revision 8. The limit is tested before the addition, because signed
        // overflow is undefined.
        require(previous->selection == selection && previous->account == account
                && receipt.scope == head.scope && receipt.purpose == Purpose::onlineCheckpoint
                && receipt.baseRevision == head.revision && receipt.baseDigest == head.digest
                && head.revision < std::numeric_limits<std::int64_t>::max()
                && receipt.revision == head.revision + 1,
            Reason::invalidReply);
    }
    // Holds for both cases. For an enrolment it is the only place where the scope is compared with
    // the player and the cartridge.
    require(!receipt.tradeID && receipt.scope.playerID == account.playerID
            && receipt.scope.romSHA1 == selection.romSHA1,
        Reason::invalidReply);
}

QCoro::Task<ReconciledSaveSession> SaveReconciliation::adoptNuzlockeAcquisition(
    pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image,
    SaveReconciliationSelection selection, SaveReconciliationAccount account,
    std::optional<ReconciledSaveSession> previous, RetainBattery retain, std::stop_token cancellation)
{
    const OperationOccupation occupation(
        m_occupied, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    // A receipt or image that is not the next head changes nothing, not even the epoch.
    requireNextHead(receipt, selection, account, previous);
    // The image is passed here without a move, because the steps still compare the downloaded and
    // the stored bytes with it.
    auto replacement = std::make_shared<const prylruntime::AuthoritativeBatteryReplacement>(
        image, context(receipt), std::nullopt);
    const Call call { ++m_epoch, std::move(cancellation) };
    // Declared outside the try so that the permit can be revoked after success and before the
    // result is returned.
    ReconciledSaveSession adopted;
    try {
        adopted = co_await adoptionSteps(call, std::move(receipt), std::move(image), std::move(selection),
            std::move(account), std::move(replacement), std::move(retain));
    } catch (...) {
        failed(call, std::current_exception());
        throw;
    }
    // Also needed on success: `retain` was given a shared pointer to the permit, and a copy it
    // kept must not authorise a later write.
    revokePermit();
    co_return adopted;
}

QCoro::Task<ReconciledSaveSession> SaveReconciliation::adoptionSteps(Call call,
    pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image,
    SaveReconciliationSelection selection, SaveReconciliationAccount account,
    std::shared_ptr<const prylruntime::AuthoritativeBatteryReplacement> replacement, RetainBattery retain)
{
    const auto check = [&] { this->check(call, account); };
    const auto checkOwner = [&] { return ownedBy(selection, check); };
    // Neither a trade nor an ordinary upload of the account may be unsettled. The trade leaves the state
    // held: adopting is not the road to trade recovery.
    const auto checkJournals = [&]() -> QCoro::Task<> {
        // A coroutine lambda reaches its captures through the closure object, so the closure must
        // outlive the call. It does here, being a named local whose calls are awaited at once.
        const std::vector<pryltradestorage::TradeJournalSnapshot> snapshots
            = co_await m_ports.inspectJournal();
        // Ownership comes before the result is judged, so a retired call ends as retired and not
        // as a recovery that is due.
        co_await checkOwner();
        require(!unresolvedTrade(snapshots, receipt.scope.accountID, account), Reason::recoveryRequired);
        const bool pending = co_await m_ports.hasPendingOrdinarySave(receipt.scope.accountID);
        co_await checkOwner();
        require(!pending, Reason::localRecoveryRequired);
    };
    const auto presenceHolds = [&](const prylservices::ServicePresenceContext& presence) {
        require(presenceNames(presence, selection, account) && m_ports.currentPresence() == presence,
            Reason::presenceChanged);
    };
    const auto storedIsAdopted = [&](const std::string& digest) -> QCoro::Task<> {
        // A device without a battery save gives none, which fails too. The callers check ownership
        // afterwards, as this does not.
        require(co_await m_ports.batteryDigest(selection.romSHA1) == digest, Reason::localRecoveryRequired);
    };

    publish({ State::Inspecting {} });
    co_await checkOwner();
    co_await checkJournals();
    const pryltrade::ServiceLedgerTradeReply ledger = co_await m_ports.trade(
        pryltrade::ServiceLedgerTradeAction { pryltrade::ServiceLedgerTradeAction::Work {} });
    co_await checkOwner();
    const auto* work = std::get_if<pryltrade::ServiceLedgerTradeReply::Work>(&ledger.state);
    // Any work item blocks the adoption, whatever its kind, and so does a reply for another
    // account or credential.
    require(ledger.playerID == account.playerID && ledger.credentialRevision == account.credentialRevision
            && ledger.accountID == receipt.scope.accountID && work && !work->work,
        Reason::recoveryRequired);
    // Taken before the download and handed to `retain` as the expected digest. If the battery
    // changes in between, the stored save no longer matches it and must not be overwritten. None
    // means that the device had no battery save.
    const std::optional<std::string> replaced = co_await m_ports.batteryDigest(selection.romSHA1);
    co_await checkOwner();

    publish({ State::Downloading {} });
    check();
    const pryltrade::ServiceSaveReply downloaded = co_await m_ports.save(
        pryltrade::ServiceSaveAction { pryltrade::ServiceSaveAction::Download { selection.romSHA1 } });
    co_await checkOwner();
    // The service must still hold exactly the acquisition as its head.
    const auto* snapshot = std::get_if<pryltrade::ServiceSaveReply::Snapshot>(&downloaded.state);
    // If the service has meanwhile moved from revision 8 to 9, the receipt for 8 no longer matches
    // and nothing is written.
    require(downloaded.playerID == account.playerID
            && downloaded.credentialRevision == account.credentialRevision && snapshot
            && snapshot->receipt == receipt && snapshot->image == image,
        Reason::invalidReply);
    // Repeated straight before the permit is made, since a trade or an upload may have started
    // during the download.
    co_await checkJournals();

    // Held in the reconciliation until the operation ends, so that retiring it stops a retain that has
    // not written yet.
    m_permit = std::make_shared<prylruntime::AuthoritativeRestorePermit>(replacement->context(),
        selection.generation, prylruntime::AuthoritativeRecoveryGate::noUnresolvedTrade());
    // The permit is already in place when listeners hear of this state, so one that retires the
    // coordinator revokes it, and the check below then stops before `retain`.
    publish({ State::Restoring {} });
    check();
    const prylruntime::LoadedBatterySave loaded = co_await retain(replacement, m_permit, replaced);
    // From here on the battery may already hold the new save. A later failure ends the admission
    // but doesn't put the replaced save back.
    co_await checkOwner();
    require(loaded.image.romSHA1() == selection.romSHA1 && loaded.image.bytes() == image,
        Reason::localRecoveryRequired);
    // `loaded` is what `retain` returned; this asks the battery store itself.
    co_await storedIsAdopted(loaded.image.digest());
    co_await checkOwner();
    co_await checkJournals();

    publish({ State::Connecting {} });
    check();
    const prylservices::ServicePresenceContext presence = co_await m_ports.connectPresence(selection);
    co_await checkOwner();
    check();
    presenceHolds(presence);
    publish({ State::Beginning {} });
    check();
    // A listener told of the beginning state could have dropped the connection, so presence is
    // compared again just before the service is asked.
    presenceHolds(presence);
    const pryltrade::ServiceSaveReply begun = co_await m_ports.save(
        pryltrade::ServiceSaveAction { pryltrade::ServiceSaveAction::Begin { receipt } });
    co_await checkOwner();
    check();
    presenceHolds(presence);
    const auto* opened = std::get_if<pryltrade::ServiceSaveReply::Session>(&begun.state);
    require(begun.playerID == account.playerID && begun.credentialRevision == account.credentialRevision
            && opened && opened->receipt == receipt,
        Reason::invalidReply);
    // The last look at the journals, for work that appeared while the battery was written and the
    // session begun.
    co_await checkJournals();

    check();
    presenceHolds(presence);
    // The battery is read again at the end, so that the session isn't announced for a save that
    // was overwritten during connecting or beginning.
    co_await storedIsAdopted(loaded.image.digest());
    co_await checkOwner();
    check();
    presenceHolds(presence);
    ReconciledSaveSession session { selection, account, receipt, opened->sessionID, presence };
    publish({ State::Ready { session } });
    check();
    // If presence is lost while listeners hear of the ready state, this throws and `failed`
    // replaces that state with held.
    presenceHolds(presence);
    co_return session;
}

} // namespace prylsavecoordinator
