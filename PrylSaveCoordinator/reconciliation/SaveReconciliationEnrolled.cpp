/*
 * Opens a save session on a head whose image is already the device's battery save, so no step
 * downloads or writes one. The head is first matched against the account, the cartridge and the
 * image's own contents, then the battery digest is read, presence is connected and the session
 * begun. Each stage relies on the one before, and the call, account and presence are compared
 * again as the awaits return. A failure passes through `failed` and is then rethrown.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"

#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <variant>

namespace prylsavecoordinator {

QCoro::Task<ReconciledSaveSession> SaveReconciliation::beginEnrolledSave(pryltrade::ServiceSaveReceipt head,
    SaveReconciliationSelection selection, SaveReconciliationAccount account,
    prylruntime::BatterySaveImage battery, std::stop_token cancellation)
{
    const OperationOccupation occupation(
        m_occupied, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    const Call call { ++m_epoch, std::move(cancellation) };
    try {
        co_return co_await enrolledSteps(
            call, std::move(head), std::move(selection), std::move(account), std::move(battery));
    } catch (...) {
        failed(call, std::current_exception());
        throw;
    }
}

QCoro::Task<ReconciledSaveSession> SaveReconciliation::enrolledSteps(Call call,
    pryltrade::ServiceSaveReceipt head, SaveReconciliationSelection selection,
    SaveReconciliationAccount account, prylruntime::BatterySaveImage battery)
{
    const auto check = [&] { this->check(call, account); };
    check();
    // Settled from the arguments alone, before any port is asked.
    require(head.purpose == pryltrade::ServiceSavePurpose::enrollment
            && head.scope.playerID == account.playerID && head.scope.romSHA1 == selection.romSHA1,
        Reason::invalidReply);
    // Digest, lineage and counter are worked out from the image bytes, so the head is compared
    // with what the save really contains.
    const prylruntime::SavedGameIdentity enrolled
        = prylruntime::GameSaveProfile::savedIdentity(selection.romSHA1, battery.bytes());
    require(battery.romSHA1() == selection.romSHA1 && enrolled.imageDigest == head.digest
            && enrolled.lineage == head.scope.lineage && enrolled.generation == head.counter,
        Reason::invalidReply);

    // The digest below is looked up by ROM, so the running cartridge has to be the selected one
    // first.
    co_await ownedBy(selection, check);
    // After an enrolment the device's battery already is the head: nothing is downloaded or restored.
    require(
        co_await m_ports.batteryDigest(selection.romSHA1) == battery.digest(), Reason::localRecoveryRequired);
    check();
    publish({ State::Connecting {} });
    check();
    const prylservices::ServicePresenceContext presence = co_await m_ports.connectPresence(selection);
    check();
    // The reply must name this game and player and also still be the current connection, since
    // another may have replaced it during the await.
    require(presenceNames(presence, selection, account) && m_ports.currentPresence() == presence,
        Reason::presenceChanged);

    publish({ State::Beginning {} });
    check();
    const pryltrade::ServiceSaveReply begun = co_await m_ports.save(
        pryltrade::ServiceSaveAction { pryltrade::ServiceSaveAction::Begin { head } });
    check();
    // Null when the service answers with another kind of reply; `opened` is tested before it is
    // dereferenced.
    const auto* opened = std::get_if<pryltrade::ServiceSaveReply::Session>(&begun.state);
    // Once the service has begun the session, a changed presence or cartridge is a reply that no longer
    // belongs to this game.
    require(begun.playerID == account.playerID && begun.credentialRevision == account.credentialRevision
            && opened && opened->receipt == head && m_ports.currentPresence() == presence,
        Reason::invalidReply);
    // Asks for the identity directly instead of through `ownedBy`, which would report a changed
    // cartridge as nativeIdentityChanged.
    require(co_await m_ports.identity() == selection, Reason::invalidReply);
    check();

    ReconciledSaveSession session { selection, account, head, opened->sessionID, presence };
    publish({ State::Ready { session } });
    // A listener told of the ready state may retire the coordinator; the call then throws instead
    // of returning the session.
    check();
    co_return session;
}

} // namespace prylsavecoordinator
