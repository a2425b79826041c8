/*
 * Settles a journaled upload in stages that share the journal, an epoch counter and an occupied
 * flag. resolve reads the owner's entry and asks the service about it, aborting the upload when
 * the service knows no outcome; a proven abort comes back as a retained save. fate then decides
 * between retry, which uploads the image again, and setAside, which keeps it as a file. Epoch,
 * account and cartridge are checked again after waits, because they can change while a coroutine
 * is suspended.
 */
#include "PrylSaveCoordinator/OrdinarySaveRecovery.hpp"

#include "PrylSaveCoordinator/OperationOccupation.hpp"

#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <variant>

namespace prylsavecoordinator {
namespace {

using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveError;
using pryltrade::ServiceSaveReply;
using Case = OrdinarySaveRecoveryError::Case;

[[noreturn]] void fail(Case errorCase)
{
    throw OrdinarySaveRecoveryError(errorCase);
}

void require(bool condition, Case errorCase)
{
    if (!condition)
        fail(errorCase);
}

} // namespace

const char* OrdinarySaveRecoveryError::what() const noexcept
{
    switch (m_case) {
    case Case::retired:
        return "The upload recovery was retired or its account, cartridge or presence changed.";
    case Case::invalidReply:
        return "The save service's reply does not belong to this upload.";
    case Case::differentCartridge:
        return "The unfinished upload belongs to another player or cartridge.";
    case Case::changedBaseline:
        return "The kept upload no longer fits the service's save.";
    case Case::changedJournal:
        return "The ordinary save journal changed during the recovery.";
    }
    return "The upload recovery failed.";
}

OrdinarySaveRecovery::OrdinarySaveRecovery(std::shared_ptr<OrdinarySaveJournalWorker> journal,
    OrdinarySaveLeftovers leftovers, SetAsideSaves setAside, OrdinarySaveRecoveryPorts ports)
    : m_journal(std::move(journal))
    , m_leftovers(std::move(leftovers))
    , m_setAside(std::move(setAside))
    , m_ports(std::move(ports))
{
}

// Proof and ownership come before the head: a save without an abort proof, with an accepted
// receipt or of another owner is refused whatever its base. setAside therefore means a proven
// abort whose base differs from the session's head. retry and the setAside method each go on only
// for their own answer.
RetainedSaveFate OrdinarySaveRecovery::fate(
    const RetainedOrdinarySave& retained, const ReconciledSaveSession& session)
{
    const OrdinarySaveSnapshot& kept = retained.snapshot;
    if (!kept.abortedProof || kept.isPending() || kept.acceptedReceipt
        || kept.owner.origin != session.account.origin || kept.owner.pathPrefix != session.account.pathPrefix
        || kept.owner.accountID != session.head.scope.accountID)
        return RetainedSaveFate::refused;
    return kept.intent.base() == session.head ? RetainedSaveFate::resend : RetainedSaveFate::setAside;
}

void OrdinarySaveRecovery::retire()
{
    // A call keeps the epoch it began with: one started at 4 fails in live once this makes it 5.
    // The step comes before the reset, so a request ended by the reset finds its call already
    // retired.
    ++m_epoch;
    m_ports.resetTransport();
}

QCoro::Task<std::optional<OrdinarySaveSnapshot>> OrdinarySaveRecovery::load(
    pryltradestorage::OrdinarySaveOwner owner)
{
    // On the journal's thread as one piece: no other call of the journal comes between the refusal, the
    // setting aside and the second read.
    co_return co_await m_journal->run([leftovers = m_leftovers, owner](OrdinarySaveJournal& journal) {
        try {
            return journal.load(owner);
        } catch (const pryltradestorage::TradeJournalError& error) {
            // Files are moved only for recoveryRequired. When nothing was moved, a second read
            // could not differ, so the original error is passed on.
            if (error.errorCase() != pryltradestorage::TradeJournalError::Case::recoveryRequired
                || !leftovers.setAside(owner))
                throw;
        }
        // Outside the try, so a journal that still refuses fails here instead of looping.
        return journal.load(owner);
    });
}

// Epoch and cancellation are tested before the account is read, so a retired call reports that
// rather than the port's own error when nobody is signed in.
void OrdinarySaveRecovery::live(const Call& call, const SaveReconciliationAccount& account) const
{
    require(call.epoch == m_epoch && !call.cancellation.stop_requested(), Case::retired);
    require(m_ports.account() == account, Case::retired);
}

// Reading the identity suspends, so live runs on both sides of it: the second run catches a change
// made during the wait.
QCoro::Task<> OrdinarySaveRecovery::checkSelection(
    Call call, SaveReconciliationAccount account, SaveReconciliationSelection selection)
{
    live(call, account);
    const SaveReconciliationSelection running = co_await m_ports.identity();
    live(call, account);
    require(running == selection, Case::retired);
}

// Beyond the running state, the session must agree with itself: its head has to name the session's
// own player and ROM. The presence is compared on both sides of the identity read, for it too can
// change meanwhile.
QCoro::Task<> OrdinarySaveRecovery::checkSession(Call call, ReconciledSaveSession session)
{
    live(call, session.account);
    require(session.head.scope.playerID == session.account.playerID
            && session.head.scope.romSHA1 == session.selection.romSHA1,
        Case::retired);
    require(m_ports.currentPresence() == session.presence, Case::retired);
    const SaveReconciliationSelection running = co_await m_ports.identity();
    live(call, session.account);
    require(running == session.selection, Case::retired);
    require(m_ports.currentPresence() == session.presence, Case::retired);
}

void OrdinarySaveRecovery::checkReply(
    const ServiceSaveReply& reply, const SaveReconciliationAccount& account) const
{
    require(reply.playerID == account.playerID && reply.credentialRevision == account.credentialRevision,
        Case::invalidReply);
}

// Validates the outcome against the snapshot's intent before the journal is written.
// abortOperationID is nullopt when the reply answers a plain question about the upload, and names
// the abort when one was sent. An Accepted reply ends in invalidReply here.
QCoro::Task<std::optional<RetainedOrdinarySave>> OrdinarySaveRecovery::record(
    ServiceSaveReply reply, OrdinarySaveSnapshot snapshot, std::optional<std::string> abortOperationID)
{
    if (const auto* aborted = std::get_if<ServiceSaveReply::Aborted>(&reply.state)) {
        aborted->proof.validate(snapshot.intent, abortOperationID);
        co_return RetainedOrdinarySave { co_await m_journal->recordAborted(
            aborted->proof, snapshot.owner, snapshot.token) };
    }
    if (const auto* applied = std::get_if<ServiceSaveReply::Receipt>(&reply.state)) {
        snapshot.intent.validateAcceptedReceipt(applied->receipt);
        co_await m_journal->recordAccepted(applied->receipt, snapshot.owner, snapshot.token);
        co_return std::nullopt;
    }
    fail(Case::invalidReply);
}

QCoro::Task<std::optional<RetainedOrdinarySave>> OrdinarySaveRecovery::resolve(
    pryltradestorage::OrdinarySaveOwner owner, SaveReconciliationAccount account,
    SaveReconciliationSelection selection, std::stop_token cancellation)
{
    // Lives in the coroutine frame, so the flag stays taken across every wait below.
    const OperationOccupation occupation(
        m_occupied, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    const Call call { m_epoch, cancellation };
    require(!cancellation.stop_requested(), Case::retired);
    require(m_ports.account() == account, Case::retired);
    require(owner.origin == account.origin && owner.pathPrefix == account.pathPrefix, Case::retired);
    co_await checkSelection(call, account, selection);

    const std::optional<OrdinarySaveSnapshot> loaded = co_await load(owner);
    co_await checkSelection(call, account, selection);
    // An entry with an abort proof does not stop here: the service is asked about it again.
    if (!loaded || loaded->acceptedReceipt)
        co_return std::nullopt;
    OrdinarySaveSnapshot snapshot = *loaded;
    // Refers into snapshot, which is reassigned once an abort is prepared, so it must not be used
    // past that point.
    const pryltrade::ServiceSaveScope& base = snapshot.intent.base().scope;
    require(base.playerID == account.playerID && base.romSHA1 == selection.romSHA1, Case::differentCartridge);

    // What became of the journaled upload, asked by its own operation id.
    std::optional<ServiceSaveReply> answer;
    // co_await is not allowed inside a catch handler, so the failure is kept and examined after
    // the try, where the abort can be awaited.
    std::exception_ptr failure;
    try {
        answer
            = co_await m_ports.save(ServiceSaveAction { ServiceSaveAction::Operation { snapshot.intent } });
    } catch (...) {
        failure = std::current_exception();
    }
    if (answer) {
        co_await checkSelection(call, account, selection);
        live(call, account);
        checkReply(*answer, account);
        std::optional<RetainedOrdinarySave> retained = co_await record(*answer, snapshot, std::nullopt);
        // The outcome is journaled by now, so a failure here withholds only the result from the
        // caller.
        co_await checkSelection(call, account, selection);
        co_return retained;
    }

    live(call, account);
    try {
        std::rethrow_exception(failure);
    } catch (const ServiceSaveError& error) {
        // Only a 404 for a pending upload leads on to the abort. Another status, such as 500, or a
        // 404 for an entry no longer pending is rethrown, with nothing journaled by this call.
        if (error != ServiceSaveError::httpStatus(404) || !snapshot.isPending())
            throw;
    }
    // The service holds no outcome for the upload: abort it, journaling the abort before it is sent.
    co_await checkSelection(call, account, selection);
    // An abort intent already in the journal is sent again under its old operation id, so a call
    // resumed after a crash does not create a second abort.
    if (!snapshot.abortIntent) {
        const std::string abortID = m_ports.newOperationID();
        live(call, account);
        // The returned snapshot replaces the old one, so record passes on the token that came with
        // this write.
        snapshot = co_await m_journal->prepareAbort(abortID, snapshot.owner, snapshot.token);
        co_await checkSelection(call, account, selection);
    }
    require(snapshot.abortIntent.has_value(), Case::changedJournal);
    const ServiceSaveReply reply
        = co_await m_ports.save(ServiceSaveAction { ServiceSaveAction::Abort { *snapshot.abortIntent } });
    co_await checkSelection(call, account, selection);
    live(call, account);
    checkReply(reply, account);
    // The answer to an abort may also be a receipt: then record stores it and nothing is left to
    // upload.
    std::optional<RetainedOrdinarySave> retained
        = co_await record(reply, snapshot, snapshot.abortIntent->operationID());
    co_await checkSelection(call, account, selection);
    co_return retained;
}

QCoro::Task<pryltrade::ServiceSaveReceipt> OrdinarySaveRecovery::retry(
    RetainedOrdinarySave retained, ReconciledSaveSession session, std::stop_token cancellation)
{
    const OperationOccupation occupation(
        m_occupied, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    const Call call { m_epoch, cancellation };
    co_await checkSession(call, session);

    const OrdinarySaveSnapshot& kept = retained.snapshot;
    require(fate(retained, session) == RetainedSaveFate::resend, Case::changedBaseline);
    // The caller's copy may be outdated, so the journal's entry must still equal it before a new
    // upload is prepared over it.
    require(co_await load(kept.owner) == kept, Case::changedJournal);
    co_await checkSession(call, session);

    const std::string operationID = m_ports.newOperationID();
    live(call, session.account);
    // The same save image on the session's head under a new operation id, journaled before it is sent.
    const pryltrade::ServiceSaveIntent intent(
        session.head, operationID, kept.intent.image(), kept.intent.provenance());
    const OrdinarySaveSnapshot prepared = co_await m_journal->prepare(intent, kept.owner, kept.token);
    co_await checkSession(call, session);

    const ServiceSaveReply reply = co_await m_ports.save(intent.uploadAction(session.sessionID));
    // The full session check, which waits for the cartridge identity, comes only after the receipt
    // is journaled, so a cartridge changed during the request does not keep the receipt out of the
    // journal.
    live(call, session.account);
    require(m_ports.currentPresence() == session.presence, Case::invalidReply);
    checkReply(reply, session.account);
    const auto* accepted = std::get_if<ServiceSaveReply::Accepted>(&reply.state);
    // Only Accepted for this very session counts; a Receipt state, which resolve takes, is invalid
    // here.
    require(accepted && accepted->sessionID == session.sessionID, Case::invalidReply);
    intent.validateAcceptedReceipt(accepted->receipt);
    co_await m_journal->recordAccepted(accepted->receipt, kept.owner, prepared.token);
    co_await checkSession(call, session);
    co_return accepted->receipt;
}

QCoro::Task<std::filesystem::path> OrdinarySaveRecovery::setAside(
    RetainedOrdinarySave retained, ReconciledSaveSession session, std::stop_token cancellation)
{
    const OperationOccupation occupation(
        m_occupied, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    const Call call { m_epoch, cancellation };
    co_await checkSession(call, session);
    require(fate(retained, session) == RetainedSaveFate::setAside, Case::changedBaseline);
    // On the journal's thread as one piece: nothing comes between the check that the entry is still the kept
    // upload and its closing.
    const std::filesystem::path kept = co_await m_journal->run(
        [saves = m_setAside, snapshot = retained.snapshot](OrdinarySaveJournal& journal) {
            // The lambda works on its own copies and touches no member, since the members belong
            // to the main thread.
            require(journal.load(snapshot.owner) == snapshot, Case::changedJournal);
            return saves.setAside(journal, snapshot, std::chrono::system_clock::now());
        });
    // A failure here costs the caller the returned path, not the save, which has already been
    // kept.
    co_await checkSession(call, session);
    co_return kept;
}

} // namespace prylsavecoordinator
