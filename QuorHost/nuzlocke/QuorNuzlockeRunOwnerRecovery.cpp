/*
 * Turns a checkpoint kept in the recovery store into a save the service has accepted.
 * `recoverPendingImpl` leads: `sealedRecoveryRecord` fixes the upload in the store,
 * `deliverRecoverySave` sends it, and the acceptance is then carried to the coordinator, the
 * emulator session and finally the store. Because sealing comes before sending, an interrupted
 * recovery repeats the same upload under the same operation. A held recovery runs inside a drain
 * and keeps the session open, while the other kind closes it and drops the native state.
 */
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCheckpointRecovery.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "QuorHost/nuzlocke/NuzlockeDeadIdentities.hpp"

namespace quorhost {

namespace {

using prylfeatures::NuzlockeRecoveryError;
using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveError;
using pryltrade::ServiceSaveReceipt;
using pryltrade::ServiceSaveReply;

// The reply's state of the case the action must be answered with, else `invalidResponse`.
template <typename State> State expectedReply(ServiceSaveReply reply)
{
    auto* state = std::get_if<State>(&reply.state);
    if (!state)
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
    return std::move(*state);
}

// For a receipt query, a 404 is read as the service not knowing the operation.
bool unknownOperation(const ServiceSaveError& error)
{
    return error.errorCase() == ServiceSaveError::Case::httpStatus && error.code() == 404;
}

} // namespace

QCoro::Task<std::optional<prylcore::NuzlockeNativeCheckpoint>>
QuorNuzlockeRunOwner::pendingRecoveryCheckpoint()
{
    if (replacementRegion())
        co_return std::nullopt;
    const auto record = m_recovery->current();
    if (!record)
        co_return std::nullopt;
    co_return record->checkpoint;
}

QCoro::Task<ServiceSaveReceipt> QuorNuzlockeRunOwner::recoverPending(
    std::shared_ptr<prylruntime::EmulatorSession> templateSession, std::string authorityAccount,
    SaveTransport perform, std::optional<prylcore::NuzlockeNativeEvent> resumeHeldEvent)
{
    co_return co_await recoverPendingImpl(std::move(templateSession), std::move(authorityAccount),
        std::move(perform), std::move(resumeHeldEvent));
}

QCoro::Task<ServiceSaveReceipt> QuorNuzlockeRunOwner::recoverPendingImpl(
    std::shared_ptr<prylruntime::EmulatorSession> templateSession, std::string authorityAccount,
    SaveTransport perform, std::optional<prylcore::NuzlockeNativeEvent> resumeHeldEvent)
{
    const bool held = resumeHeldEvent.has_value();
    // A held recovery runs inside the drain, which owns the polling at that moment.
    if (!held)
        co_await stopPolling();
    checkCurrency();
    if (!m_recovery->current())
        throw Failure(Failure::Case::cleanupRequired);
    if (!m_opened) {
        co_await m_coordinator->openRecoverySession();
        m_opened = true;
        checkCurrency();
    }
    auto record
        = co_await prylfeatures::NuzlockeCheckpointRecovery::recordPending(*m_coordinator, *m_recovery);
    // From here on the record has a candidate, either sealed by an earlier attempt or just now, so
    // the code below dereferences it without a test.
    record
        = co_await sealedRecoveryRecord(std::move(record), templateSession, authorityAccount, perform, held);
    const auto intent = prylservices::ServiceNuzlockeSaveIntent::restore(record.candidate->request);
    // A candidate sealed for another authority, character or cartridge is not this recovery's to send.
    if (intent.account() != authorityAccount || intent.player() != m_profile.id
        || intent.rom() != m_profile.rom)
        throw Failure(Failure::Case::retired);

    const ServiceSaveReceipt receipt = co_await deliverRecoverySave(intent, perform);

    // The store is told last. A failure anywhere before `accept` leaves the sealed record current,
    // and the next recovery asks for the receipt of the same operation instead of building a new
    // upload.
    const auto snapshot = co_await m_coordinator->reconcileAcceptedSave(receipt.revision);
    checkCurrency();
    const prylcore::NuzlockeNativeRecoveredSave& recovered = record.candidate->native;
    const auto identity = co_await templateSession->cartridgeIdentity();
    // A held game goes on running, so it gets the recovered save as its new baseline, and only at
    // the very event the record was made for. Without a held event the recovered owner is retired
    // instead.
    if (held) {
        if (*resumeHeldEvent != record.event
            || resumeHeldEvent->kind != prylcore::NuzlockeNativeEvent::Kind::wildStart)
            throw NuzlockeRecoveryError(NuzlockeRecoveryError::Case::conflict);
        co_await templateSession->applyNuzlockeRecoveryBaseline(
            *resumeHeldEvent, record.checkpoint, recovered, receipt.digest);
    } else {
        co_await templateSession->retireNuzlockeRecoveredOwner(
            identity.generation, record.checkpoint, recovered, receipt.digest);
    }
    checkCurrency();
    if (held) {
        // The receipt and image must be handed on before the store lets the record go. With no
        // callback to take them the recovery fails and the record is not marked accepted.
        if (!onAcquisitionAccepted)
            throw Failure(Failure::Case::cleanupRequired);
        co_await onAcquisitionAccepted(receipt, recovered.image);
        checkCurrency();
    }

    m_recovery->accept(
        record.checkpointSHA256, receipt.revision, snapshot.sequence, receipt.digest, receipt.transactionID);
    if (held) {
        // The drain is still holding its event and passes this revision to the driver next, so it
        // must already name the save just accepted.
        m_lastSaveRevision = receipt.revision;
        co_return receipt;
    }
    co_await m_coordinator->closeSession();
    checkCurrency();
    // This ends the old native run: `startPolling` returns early until both `m_opened` and
    // `m_native` are set again.
    m_opened = false;
    m_ended = snapshot.ended;
    m_saveRequested = false;
    m_driver.reset();
    m_native.reset();
    co_return receipt;
}

QCoro::Task<prylfeatures::NuzlockeRecoveryRecord> QuorNuzlockeRunOwner::sealedRecoveryRecord(
    prylfeatures::NuzlockeRecoveryRecord record,
    std::shared_ptr<prylruntime::EmulatorSession> templateSession, std::string authorityAccount,
    SaveTransport perform, bool held)
{
    if (record.candidate) {
        // An earlier recovery sealed this upload: it is sent again exactly as sealed.
        const auto& candidate = *record.candidate;
        const auto intent = prylservices::ServiceNuzlockeSaveIntent::restore(candidate.request);
        // The request is stored next to its own digest, operation and image. If they disagree, the
        // record does not describe one single upload and is not sent.
        if (intent.digest() != candidate.digest || intent.operation() != candidate.operation
            || intent.image() != candidate.native.image)
            throw NuzlockeRecoveryError(NuzlockeRecoveryError::Case::conflict);
        co_return record;
    }

    const auto dead = nuzlockeDeadIdentityBytes(m_coordinator->currentState().dead);
    const prylcore::NuzlockeNativeRecoveredSave recovered = held
        ? co_await templateSession->projectNuzlockeHeldSave(record.checkpoint, dead)
        : co_await templateSession->recoverNuzlockeCheckpoint(record.checkpoint, dead);
    checkCurrency();
    std::optional<ServiceSaveReceipt> base;
    // Revision 0 means there is no earlier save, so `base` stays empty and `deliverRecoverySave`
    // enrols. For a record at revision 5, the download must show revision 5 with the checkpoint's
    // baseline digest; a head at 6 is refused.
    if (record.saveRevision != 0) {
        const ServiceSaveReply reply = co_await perform({ ServiceSaveAction::Download { m_profile.rom } });
        const auto* snapshot = std::get_if<ServiceSaveReply::Snapshot>(&reply.state);
        // The checkpoint builds on exactly this save; any other head means the run moved on meanwhile.
        if (!snapshot || snapshot->receipt.revision != record.saveRevision
            || snapshot->receipt.digest != record.checkpoint.baselineSHA256)
            throw NuzlockeRecoveryError(NuzlockeRecoveryError::Case::receiptMismatch);
        base = snapshot->receipt;
    }
    checkCurrency();
    // The operation id is drawn once and sealed with the request. Later attempts restore it from
    // the store, which is how the service can recognise a repeat.
    const prylservices::ServiceNuzlockeSaveIntent intent(authorityAccount, m_profile.id, m_profile.rom,
        platform::freshIdentifier(), recovered.saveCounter, recovered.image, base);
    co_await prylfeatures::NuzlockeCheckpointRecovery::project(recovered, *m_coordinator, *m_recovery);
    checkCurrency();
    // Before this line a failure leaves the record unsealed, and the next attempt builds a new
    // intent. After it, the early return above hands back this exact request.
    m_recovery->seal(record.checkpointSHA256, recovered, intent.operation(), intent.persistenceData());
    checkCurrency();
    auto sealed = m_recovery->current();
    // The store keeps a sealed record until its save is accepted; a vanished one is a store that changed
    // beneath the recovery.
    if (!sealed || !sealed->candidate)
        throw NuzlockeRecoveryError(NuzlockeRecoveryError::Case::unavailable);
    co_return std::move(*sealed);
}

QCoro::Task<ServiceSaveReceipt> QuorNuzlockeRunOwner::deliverRecoverySave(
    prylservices::ServiceNuzlockeSaveIntent intent, SaveTransport perform)
{
    co_await m_coordinator->flush();
    checkCurrency();
    if (!intent.base()) {
        // Without a base there is no receipt to ask for: the enrolment itself is repeated with the same
        // operation id, and the service answers a known one with its receipt.
        const auto enrolled
            = expectedReply<ServiceSaveReply::Enrolled>(co_await perform(intent.action(std::nullopt)));
        checkCurrency();
        intent.validate(enrolled.receipt);
        co_return enrolled.receipt;
    }
    const ServiceSaveReceipt& base = *intent.base();
    std::optional<ServiceSaveReply> known;
    try {
        // An earlier attempt may have been accepted although its reply was lost. Asking by
        // operation id first returns that receipt and avoids `Begin`, whose base would by then no
        // longer be the newest save.
        known = co_await perform({ ServiceSaveAction::Receipt { base.scope, intent.operation() } });
    } catch (const ServiceSaveError& error) {
        // Only an unknown operation lets the upload go ahead. After another error, such as a 500,
        // it is not known whether the save was accepted, so the error is passed on.
        if (!unknownOperation(error))
            throw;
    }
    if (known) {
        checkCurrency();
        const auto earlier = expectedReply<ServiceSaveReply::Receipt>(std::move(*known));
        intent.validate(earlier.receipt);
        checkCurrency();
        co_return earlier.receipt;
    }
    const auto session
        = expectedReply<ServiceSaveReply::Session>(co_await perform({ ServiceSaveAction::Begin { base } }));
    // The session must start from the sealed base; with another one, the upload would replace a
    // save that the checkpoint was not built on.
    if (session.receipt != base)
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
    checkCurrency();
    const auto accepted
        = expectedReply<ServiceSaveReply::Accepted>(co_await perform(intent.action(session.sessionID)));
    checkCurrency();
    intent.validate(accepted.receipt);
    co_return accepted.receipt;
}

} // namespace quorhost
