/*
 * Decides what becomes of a battery save that is complete on this computer: sent to the service,
 * held for a later try, or refused. The cases are tried in order: a running campaign replacement,
 * the first save of a new campaign, a save of a session already retired, and last the ordinary
 * upload. Each one compares m_revision after its waits, because the session can change while a
 * coroutine is suspended, and a changed revision means that its result must not be installed. An
 * ordinary save enters the journal before it is sent, which lets a failed upload end as held and
 * not as an error.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/PartialGameSave.hpp"
#include "PrylSaveCoordinator/SaveRefusalBackoff.hpp"

namespace prylsavecoordinator {

namespace {

using AdmissionError = SaveReconciliationError;
using AdmissionSynchronization = prylservices::GameConnectionDisplayState::SaveSynchronization;
using AdmissionResult = SaveTradeCoordinator::BatteryAdmission;

bool admissionMatches(
    const SaveReconciliationSelection& selection, const prylruntime::CompletedBatterySave& save)
{
    // The generation tells apart two runs of the same cartridge, so a save from an earlier run
    // does not match the current session.
    return selection.generation == save.sessionGeneration && selection.romSHA1 == save.image.romSHA1();
}

// The saved-game identity of the save's bytes; none when they are no save of its cartridge.
std::optional<prylruntime::SavedGameIdentity> admissionIdentity(
    const prylruntime::CompletedBatterySave& save, const std::vector<std::uint8_t>& bytes)
{
    // Bytes that cannot be read as a save are an ordinary answer here, so the error becomes an
    // empty result that identifies then rejects.
    try {
        return prylruntime::GameSaveProfile::savedIdentity(save.image.romSHA1(), bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool identifies(const std::optional<prylruntime::SavedGameIdentity>& identity,
    const pryltrade::ServiceSaveReceipt& receipt)
{
    // Digest, counter and lineage must all agree with the receipt; an empty identity matches none.
    return identity && identity->imageDigest == receipt.digest && identity->generation == receipt.counter
        && identity->lineage == receipt.scope.lineage;
}

} // namespace

QCoro::Task<AdmissionResult> SaveTradeCoordinator::admitBattery(prylruntime::CompletedBatterySave save,
    QUuid localCommitID, std::optional<prylruntime::BatterySaveImage> previous,
    std::function<QCoro::Task<>()> whilePlaying)
{
    using Policy = prylservices::QuorServices::SavePolicy;
    // Keeps the coordinator alive while the coroutine is suspended.
    const auto self = shared_from_this();
    // A function and not a stored value, because the policy can change during a wait and is asked
    // again after it.
    const auto online = [&] { return m_services->savePolicy() == Policy::online; };
    const auto show = [&](const char* text) {
        if (onStatus)
            onStatus(text);
    };
    const std::vector<std::uint8_t>& bytes = save.image.bytes();

    // A campaign replacement in play: its first save finishes it.
    if (m_replacementGameplay && admissionMatches(m_replacementGameplay->selection, save)) {
        // A copy, since prepareCampaignReplacement resets the member while this coroutine still
        // needs the selection and the account.
        const ReplacementGameplay gameplay = *m_replacementGameplay;
        if (const std::optional<CampaignReplacement> record
            = m_replacementFiles.readReplacement(gameplay.selection, gameplay.account)) {
            // Without an image the record has not yet taken a first save, for example when
            // prepareBatteryCommit recognised the previous adventure's head being written back.
            if (record->image.empty())
                co_return AdmissionResult::newCampaign;
            // The record already holds the first save that is to be sent. Other bytes would make
            // the service and this computer disagree, so they are refused.
            if (record->image != bytes)
                throw AdmissionError(AdmissionError::Case::localRecoveryRequired);
            if (!online())
                co_return AdmissionResult::offline;
            // The revision at the start of the attempt. If it is 7 here and 8 after a wait,
            // something else changed the session and this attempt leaves it alone.
            const std::uint64_t epoch = m_revision;
            try {
                if (currentAccount() != gameplay.account)
                    throw AdmissionError(AdmissionError::Case::retired);
                co_await m_session->pause();
                // Only true counts as accepted. An empty result means that the replacement is not
                // being played on, and the save is held.
                const std::optional<bool> replaced
                    = co_await prepareCampaignReplacement(gameplay.selection, gameplay.account, epoch);
                co_return replaced.value_or(false) ? AdmissionResult::accepted : AdmissionResult::held;
            } catch (const std::exception&) {
            }
            // Errors of the attempt, a changed account included, end here. The record is still on
            // disk, so a retry is scheduled, unless a newer revision has taken over.
            if (m_revision == epoch) {
                deferSyncRetry(false);
                m_services->setSaveSynchronization(AdmissionSynchronization::required);
                show("Saved on this computer · retrying new game synchronization…");
            }
            co_return AdmissionResult::held;
        }
    }

    // A new campaign's first save.
    if (m_newCampaign && online()) {
        // Copied out of the member, because the values are used after several waits.
        const auto [selection, account] = *m_newCampaign;
        if (currentAccount() == account && admissionMatches(selection, save)) {
            const std::uint64_t epoch = m_revision;
            try {
                // The game is paused before the upload, so it does not run on while its first save
                // is being enrolled.
                co_await m_session->pause();
                const pryltrade::ServiceSaveReceipt receipt
                    = co_await uploadFirstSave(bytes, selection, account, epoch);
                if (m_revision != epoch)
                    co_return AdmissionResult::held;
                // The receipt must describe the bytes of this save. A receipt for other bytes
                // admits nothing.
                if (prylruntime::GameSaveProfile::savedIdentity(save.image.romSHA1(), bytes).imageDigest
                    != receipt.digest)
                    co_return AdmissionResult::held;
                ReconciledSaveSession admitted
                    = co_await reconciliation().beginEnrolledSave(receipt, selection, account, save.image);
                if (m_revision != epoch)
                    co_return AdmissionResult::held;
                auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
                m_savePermit = permit;
                // The watch is started before the session is installed, so that an admitted
                // session has an observation from which its next save can be proven.
                std::shared_ptr<prylruntime::GameSaveObservation> observation
                    = co_await m_session->beginGameSaveObservation(
                        admitted.selection.generation, admitted.selection.romSHA1, permit);
                if (m_revision != epoch) {
                    // The watch started during the wait belongs to a session that is no longer
                    // current; it is stopped here because no member will hold it.
                    stopWatch(observation, permit);
                    co_return AdmissionResult::held;
                }
                m_saveObservation = observation;
                setAdmission(std::move(admitted));
                // A successful enrolment clears the earlier failures, so the next problem does not
                // inherit a long delay.
                m_syncRetryFailures = 0;
                m_syncRetryAt = 0;
                m_syncRefusals = 0;
                co_return AdmissionResult::accepted;
            } catch (const std::exception&) {
            }
            if (m_revision == epoch) {
                deferSyncRetry(false);
                m_services->setSaveSynchronization(AdmissionSynchronization::required);
                show("Saved on this computer · retrying first server synchronization…");
            }
            co_return AdmissionResult::held;
        }
    }

    // No admitted session: what a retired session saw complete is journaled for the next game start.
    if (!m_admission) {
        // The draining watch may have seen this very save complete. Its completion is then stored
        // with the retired session's admission, since that session's head is the base of the
        // upload.
        if (m_drainingSave) {
            const std::optional<prylruntime::CompletedGameSave> latest
                = m_drainingSave->observation->latestCompletion();
            if (latest && latest->sessionGeneration == save.sessionGeneration && latest->image.bytes == bytes
                && latest->image.romSHA1 == save.image.romSHA1())
                m_retiredCompletion = RetiredCompletion { m_drainingSave->admission, *latest };
        }
        if (m_retiredCompletion) {
            const RetiredCompletion retired = *m_retiredCompletion;
            const prylruntime::CompletedGameSave& completion = retired.completion;
            // The battery save may come later than the completion but not before it: a completion
            // at frame 900 fits a save at frame 960, and not one at frame 840. The bytes must be
            // equal as well.
            if (completion.sessionGeneration == save.sessionGeneration
                && completion.image.romSHA1 == save.image.romSHA1()
                && completion.frameSequence <= save.frameSequence && completion.image.bytes == bytes) {
                const ReconciledSaveSession& session = retired.admission;
                try {
                    // The owner is built from the retired session's own account, because the
                    // current account may be a different one by now.
                    const pryltradestorage::OrdinarySaveOwner journalOwner
                        = pryltradestorage::OrdinarySaveOwner::make(
                            session.head.scope.accountID, session.account.origin, session.account.pathPrefix);
                    const std::optional<OrdinarySaveSnapshot> journaled
                        = co_await m_ordinarySaves->load(journalOwner);
                    // An entry with the same bytes and the same base is left as it is, so that a
                    // repeated call does not journal the save again under a new identifier.
                    if (!journaled || journaled->intent.image() != bytes
                        || journaled->intent.base() != session.head)
                        co_await m_ordinarySaves->prepare(
                            pryltrade::ServiceSaveIntent(session.head, platform::freshIdentifier(), bytes,
                                pryltrade::ServiceSaveProvenance::make(session.selection.token,
                                    completion.sessionGeneration, completion.frameSequence, localCommitID,
                                    save.image.digest(), completion.image.generation)),
                            journalOwner, journaled ? std::optional(journaled->token) : std::nullopt);
                } catch (const std::exception&) {
                    // The completion is not cleared on this path, so a later call with the same
                    // save can try the journal again.
                    show("This completed save still needs durable synchronization recovery.");
                    throw;
                }
                // Cleared only after the journal holds the save; before that, this is the only
                // proof that it was complete.
                m_retiredCompletion.reset();
                if (m_drainingSave)
                    stopWatch(m_drainingSave->observation, m_drainingSave->permit);
                m_drainingSave.reset();
                show("Saved on this computer · server confirmation pending");
                co_return AdmissionResult::held;
            }
        }
        if (m_drainingSave && admissionMatches(m_drainingSave->admission.selection, save)) {
            // No completion matched this save. It can then only be the head the service already
            // has, written once more; other bytes are refused and the draining watch stays.
            if (!identifies(admissionIdentity(save, bytes), m_drainingSave->admission.head))
                throw AdmissionError(AdmissionError::Case::localRecoveryRequired);
            stopWatch(m_drainingSave->observation, m_drainingSave->permit);
            m_drainingSave.reset();
        }
    }

    // Offline ends here, after the retired completion above, which is journaled whatever the
    // policy.
    if (!online())
        co_return AdmissionResult::offline;
    const std::uint64_t epoch = m_revision;
    const std::optional<ReconciledSaveSession> admitted = m_admission;
    // The save is already the admitted head, so there is nothing to upload.
    if (admitted && admissionMatches(admitted->selection, save)
        && identifies(admissionIdentity(save, bytes), admitted->head))
        co_return AdmissionResult::accepted;

    // Online only a save proven complete in the admitted session, or proven a partial save of its head.
    std::optional<prylruntime::CompletedGameSave> completion
        = m_saveObservation ? m_saveObservation->latestCompletion() : std::nullopt;
    // The last completion counts only for this session, for these bytes, and at or before the
    // frame of the save; an older one says nothing about what was written now.
    if (completion
        && !(completion->sessionGeneration == save.sessionGeneration
            && save.frameSequence >= completion->frameSequence && completion->image.bytes == bytes))
        completion.reset();
    std::optional<prylruntime::CompletedPartialGameSave> partial;
    if (previous && admitted) {
        try {
            // Validation throws for a save that is not a partial one over the previous image. That
            // only means this proof is missing, so the error is swallowed.
            partial = prylruntime::PartialGameSave::validate(save, *previous);
        } catch (const std::exception&) {
        }
        // A partial save must build on the admitted head itself: same previous digest, same
        // counter, same lineage. One made over an image the service has not confirmed is dropped.
        if (partial
            && !(admitted->head.digest == partial->previousImageDigest
                && admitted->head.counter == partial->image.generation
                && admissionIdentity(save, partial->image.bytes)
                        .value_or(prylruntime::SavedGameIdentity {})
                        .lineage
                    == admitted->head.scope.lineage))
            partial.reset();
    }
    if (!admitted || !admissionMatches(admitted->selection, save) || (!completion && !partial)) {
        // A failed pause must not hide the reason for the refusal, so its error is ignored and the
        // state and the message are still set.
        try {
            co_await m_session->pause();
        } catch (const std::exception&) {
        }
        m_services->setSaveSynchronization(AdmissionSynchronization::required);
        show("This save needs verified game completion before online synchronization.");
        throw AdmissionError(AdmissionError::Case::localRecoveryRequired);
    }
    // A full completion takes precedence. The check above ensures that at least one of the two
    // proofs exists.
    const prylruntime::ValidatedSaveImage& proven = completion ? completion->image : partial->image;
    const std::uint64_t provenFrame = completion ? completion->frameSequence : partial->frameSequence;

    // The ordinary upload: journaled before it is sent, so that the next game start settles it.
    const ReconciledSaveSession session = *admitted;
    // Separates the two kinds of failure: before the journal write the caller gets the error,
    // after it the save is held because the journal can settle it.
    bool durable = false;
    try {
        if (!whilePlaying)
            co_await m_session->pause();
        // Nothing is journaled yet, so a change during the pause is thrown and not reported as
        // held.
        if (m_revision != epoch || !online())
            throw AdmissionError(AdmissionError::Case::retired);
        const pryltradestorage::OrdinarySaveOwner journalOwner = owner(session.head.scope.accountID);
        const std::optional<OrdinarySaveSnapshot> journaled = co_await m_ordinarySaves->load(journalOwner);
        if (m_revision != epoch)
            throw AdmissionError(AdmissionError::Case::retired);
        // The intent ties the bytes to the current head as base and records the frame and the
        // generation of the proof.
        const pryltrade::ServiceSaveIntent intent(session.head, platform::freshIdentifier(), bytes,
            pryltrade::ServiceSaveProvenance::make(session.selection.token, save.sessionGeneration,
                provenFrame, localCommitID, save.image.digest(), proven.generation));
        const OrdinarySaveSnapshot prepared = co_await m_ordinarySaves->prepare(
            intent, journalOwner, journaled ? std::optional(journaled->token) : std::nullopt);
        durable = true;
        // Runs once the save is journaled and before anything is sent.
        if (whilePlaying)
            co_await whilePlaying();
        // The same condition as before the journal, but now the save is durable, so it is held
        // without an error.
        if (m_revision != epoch || !online())
            co_return AdmissionResult::held;
        m_services->setSaveSynchronization(AdmissionSynchronization::inProgress);
        show("Saved on this computer · synchronizing server…");
        const pryltrade::ServiceSaveReply reply
            = co_await requestSave(intent.uploadAction(session.sessionID));
        const auto* accepted = std::get_if<pryltrade::ServiceSaveReply::Accepted>(&reply.state);
        // An answer counts only for this revision, credential and session. Another one goes to the
        // handler below, with the journal entry still in place.
        if (m_revision != epoch || reply.credentialRevision != session.account.credentialRevision || !accepted
            || accepted->sessionID != session.sessionID)
            throw AdmissionError(AdmissionError::Case::retired);
        // The receipt is checked against the intent before it is recorded, so the journal does not
        // take one that fails the check.
        intent.validateAcceptedReceipt(accepted->receipt);
        // The journal learns of the acceptance before the session moves on. If the game stops in
        // between, the next start finds the receipt there.
        co_await m_ordinarySaves->recordAccepted(accepted->receipt, journalOwner, prepared.token);
        if (m_revision != epoch)
            co_return AdmissionResult::held;
        // The session goes on with the accepted receipt, and the next save is compared with that
        // head.
        setAdmission(
            reconciliation().acceptedOrdinarySave(accepted->receipt, intent, accepted->sessionID, session));
        co_return AdmissionResult::accepted;
    } catch (const std::exception&) {
        // With the revision unchanged the failed session is still the current one, so it is
        // retired and a retry is scheduled. The backoff is told whether the error was a refusal.
        if (m_revision == epoch) {
            retire(m_renewingProfileCredential);
            deferSyncRetry(SaveRefusalBackoff::isRefusal(std::current_exception()));
            m_services->presence()->resetConnection();
            show("Saved on this computer. Server confirmation is still required.");
        }
        if (!durable)
            throw;
    }
    co_return AdmissionResult::held;
}

} // namespace prylsavecoordinator
