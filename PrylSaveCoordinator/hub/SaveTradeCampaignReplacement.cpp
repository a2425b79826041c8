/*
 * Carries a new game, started over an admitted adventure, to the point where it replaces that
 * adventure at the service. observeNewCampaign writes a record without images and closes the
 * admitted session; prepareBatteryCommit adds the first proven save and the image it overwrites;
 * prepareCampaignReplacement sends them, archives the record and admits the new campaign. Each
 * stage is on disk before the next begins, so after a restart the record alone shows how far the
 * replacement got. Until a first save exists the previous adventure can still be kept.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

namespace prylsavecoordinator {

namespace {

using ReplacementError = SaveReconciliationError;
using ReplacementReply = pryltrade::ServiceSaveReply;

constexpr const char* replacementStarted = "New game · save in the game to replace your previous adventure";
constexpr const char* replacementSending = "Saved on this computer · synchronizing your new game…";

void requireReplacement(bool condition)
{
    if (!condition)
        throw ReplacementError(ReplacementError::Case::localRecoveryRequired);
}

// The service's new campaign for the record: a first revision of its own campaign, with the new game's
// lineage, carrying exactly the record's first save under its operation.
bool isReplacementReceipt(const pryltrade::ServiceSaveReceipt& receipt,
    const pryltrade::ServiceSaveReceipt& base, const CampaignReplacement& record,
    const prylruntime::SavedGameIdentity& saved)
{
    // Account, player and cartridge stay the same while the campaign must be a different one. The
    // revision is 1 over base 0 with no base digest, since the new campaign has no earlier save of
    // its own. The operation as transaction ID ties the receipt to this record.
    return receipt.scope.accountID == base.scope.accountID && receipt.scope.playerID == base.scope.playerID
        && receipt.scope.romSHA1 == base.scope.romSHA1 && receipt.scope.campaignID != base.scope.campaignID
        && receipt.scope.lineage == record.lineage && receipt.transactionID == record.operation
        && receipt.counter == saved.generation && receipt.digest == platform::sha256Hex(record.image)
        && receipt.purpose == pryltrade::ServiceSavePurpose::enrollment && receipt.revision == 1
        && receipt.baseRevision == 0 && !receipt.baseDigest;
}

} // namespace

bool SaveTradeCoordinator::observeNewCampaign(
    const prylfeatures::GameAutoSaveSample& sample, const QUuid& token)
{
    const prylfeatures::GameAutoSaveIdentity& running = sample.identity;
    if (!sample.newGame)
        return false;
    // A joined character's campaign is the authority's: its game may never turn into another trainer's.
    if (m_ports.joinedAuthorityAccount && m_admission && m_admission->head.scope.lineage != running.lineage)
        throw ReplacementError(ReplacementError::Case::localRecoveryRequired);
    // A replayed sample does not count as a game started by the player, and without an admitted
    // session there is no head to replace.
    if (sample.replaying || !m_admission)
        return false;
    const ReconciledSaveSession admitted = *m_admission;
    // The sample must come from the admitted run. An equal lineage means that the admitted
    // adventure itself is running, so there is nothing to replace.
    if (admitted.selection.token != token || admitted.selection.generation != running.generation
        || admitted.selection.romSHA1 != running.romSHA1 || admitted.head.scope.lineage == running.lineage)
        return false;
    if (currentAccount() != admitted.account || !canStartOrdinaryAutosave(token, running.romSHA1))
        return false;
    const auto [identity, file] = m_replacementFiles.replacementFile(admitted.selection, admitted.account);
    // A live record for this identity means that an earlier replacement is unfinished. It is not
    // overwritten, as its operation may already have been sent.
    requireReplacement(!m_replacementFiles.readReplacement(admitted.selection, admitted.account));
    // The three empty values mark the stage before the first save. The operation is chosen once
    // here and stays the same for every later attempt.
    const CampaignReplacement record { identity,
        pryltrade::ServiceSaveReceiptPersistence::encode(admitted.head), platform::freshIdentifier(),
        running.lineage, {}, {}, {} };
    // Written before the session is changed: if this throws, the previous adventure is still
    // admitted and nothing has been given up.
    m_replacementFiles.persistReplacement(record, file);

    m_replacementGameplay = ReplacementGameplay { admitted.selection, admitted.account, running.lineage };
    // From here on no save of the new game can be uploaded over the old head; admitBattery finds
    // the replacement first.
    m_admission.reset();
    m_pausedGame.reset();
    invalidatePreparedTrade();
    m_services->setSaveSessionActive(false);
    m_services->setNewCampaignActive(true);
    m_services->setSaveSynchronization(
        prylservices::GameConnectionDisplayState::SaveSynchronization::required);
    if (onStatus)
        onStatus(replacementStarted);
    return true;
}

void SaveTradeCoordinator::prepareBatteryCommit(const prylruntime::CompletedBatterySave& save,
    const std::optional<prylruntime::BatterySaveImage>& previous)
{
    // Returns quietly when the save does not concern a replacement, and throws when it does but
    // does not fit the record. On the first fitting save it completes the record, which
    // admitBattery then reads.
    if (!m_replacementGameplay)
        return;
    const ReplacementGameplay gameplay = *m_replacementGameplay;
    const SaveReconciliationSelection& selection = gameplay.selection;
    if (save.sessionGeneration != selection.generation || save.image.romSHA1() != selection.romSHA1)
        return;
    const auto [identity, file] = m_replacementFiles.replacementFile(selection, gameplay.account);
    std::optional<CampaignReplacement> record
        = m_replacementFiles.readReplacement(selection, gameplay.account);
    if (!record)
        return;
    const std::vector<std::uint8_t>& bytes = save.image.bytes();
    const prylruntime::SavedGameIdentity saved
        = prylruntime::GameSaveProfile::savedIdentity(selection.romSHA1, bytes);
    const pryltrade::ServiceSaveReceipt base = pryltrade::ServiceSaveReceiptPersistence::decode(record->base);
    // The previous adventure's own head, written back, belongs to no new game.
    if (saved.lineage == base.scope.lineage && saved.imageDigest == base.digest)
        return;
    // A save of a third lineage, neither the head written back nor the recorded new game, stops
    // here.
    requireReplacement(saved.lineage == record->lineage);
    // The same first save may arrive again and changes nothing. Different bytes are refused,
    // because the operation stands for exactly one image.
    if (!record->image.empty()) {
        requireReplacement(record->image == bytes);
        return;
    }
    // The new game's first save: proven complete by the watch, and written over the previous head.
    const std::optional<prylruntime::CompletedGameSave> completion
        = m_saveObservation ? m_saveObservation->latestCompletion() : std::nullopt;
    // The completion must be of this session, at or before the save's frame and with equal bytes:
    // completed at frame 300, a save at 300 or 320 fits. The image being overwritten must be the
    // base head, so that the record keeps the adventure the service knows.
    requireReplacement(completion && completion->sessionGeneration == selection.generation
        && save.frameSequence >= completion->frameSequence && completion->image.bytes == bytes && previous
        && platform::sha256Hex(previous->bytes()) == base.digest);
    // Both images are set before the one write, since readReplacement refuses a record that has
    // the first save without the previous one.
    record->previousImage = previous->bytes();
    record->image = bytes;
    m_replacementFiles.persistReplacement(*record, file);
}

QCoro::Task<std::optional<bool>> SaveTradeCoordinator::prepareCampaignReplacement(
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch)
{
    using Synchronization = prylservices::GameConnectionDisplayState::SaveSynchronization;
    // Returns true when the new game may be played on, saved or not yet, and an empty result when
    // there is no record or the replacement does not belong to the running game. It does not
    // return false; problems are thrown.
    const auto self = shared_from_this();
    const auto stale = [&] { return m_revision != epoch; };
    const auto retired = [] { return ReplacementError(ReplacementError::Case::retired); };
    if (stale() || currentAccount() != account)
        throw retired();
    std::optional<CampaignReplacement> record = m_replacementFiles.readReplacement(selection, account);
    if (!record)
        co_return std::nullopt;
    if (m_ports.joinedAuthorityAccount)
        throw ReplacementError(ReplacementError::Case::localRecoveryRequired);
    const std::filesystem::path file = m_replacementFiles.replacementFile(selection, account).second;
    // Whether the running game is the new game of this record. Worked out now, because
    // m_replacementGameplay is reset before the answer is needed again below.
    const bool matches = m_replacementGameplay && m_replacementGameplay->selection == selection
        && m_replacementGameplay->account == account && m_replacementGameplay->lineage == record->lineage;

    if (record->image.empty()) {
        // A new game never saved, that no longer runs, is given up: the previous adventure stays.
        if (!matches) {
            m_replacementFiles.archiveReplacement(*record, file);
            m_replacementGameplay.reset();
            co_return std::nullopt;
        }
        // prepareBatteryCommit accepts a first save only with a completion seen by a watch, so one
        // is started unless one is already active.
        if (!m_saveObservation || !m_saveObservation->isActive()) {
            auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
            m_savePermit = permit;
            std::shared_ptr<prylruntime::GameSaveObservation> observation
                = co_await m_session->beginGameSaveObservation(
                    selection.generation, selection.romSHA1, permit);
            if (stale()) {
                // The revision changed while the watch was starting, so it is stopped before the
                // error leaves; it was not yet stored in a member.
                stopWatch(observation, permit);
                throw retired();
            }
            m_saveObservation = observation;
        }
        m_services->setNewCampaignActive(true);
        if (onStatus)
            onStatus(replacementStarted);
        co_return true;
    }

    const pryltrade::ServiceSaveReceipt base = pryltrade::ServiceSaveReceiptPersistence::decode(record->base);
    const prylruntime::SavedGameIdentity saved
        = prylruntime::GameSaveProfile::savedIdentity(selection.romSHA1, record->image);
    // The running game is asked for its identity right before sending. The wait itself can make
    // the attempt stale, hence the checks after it.
    const SaveReconciliationSelection running = co_await m_ports.identity();
    if (stale() || currentAccount() != account || running != selection
        || m_services->savePolicy() != prylservices::QuorServices::SavePolicy::online)
        throw retired();
    m_services->setSaveSynchronization(Synchronization::inProgress);
    if (onStatus)
        onStatus(replacementSending);
    // A record that already holds a receipt is sent again as it is: the operation makes it happen once.
    const ReplacementReply reply = co_await requestSave(
        { pryltrade::ServiceSaveAction::ReplaceCampaign { base, record->operation, record->image } });
    const auto* replaced = std::get_if<ReplacementReply::Replaced>(&reply.state);
    // A reply that fails any of these checks changes nothing on disk. The record keeps its
    // operation and its image and can be sent again.
    if (stale() || currentAccount() != account || reply.playerID != account.playerID
        || reply.credentialRevision != account.credentialRevision || !replaced
        || !isReplacementReceipt(replaced->receipt, base, *record, saved))
        throw ReplacementError(ReplacementError::Case::invalidReply);
    const pryltrade::ServiceSaveReceipt receipt = replaced->receipt;
    record->receipt = pryltrade::ServiceSaveReceiptPersistence::encode(receipt);
    // The receipt is stored in the live record first, so the archived copy has it too. If the game
    // stops between the two calls, the live record is found again and sent under the same
    // operation.
    m_replacementFiles.persistReplacement(*record, file);
    m_replacementFiles.archiveReplacement(*record, file);
    m_replacementGameplay.reset();
    m_services->setNewCampaignActive(false);
    // The replacement is finished at the service, but another game is running, so its session is
    // not admitted here.
    if (!matches)
        co_return std::nullopt;

    // The new campaign is played on only while the device still holds its first save.
    const std::optional<prylruntime::LoadedBatterySave> stored = m_store->load(selection.romSHA1);
    // The stored battery save can be missing or changed since the record was made. The new
    // campaign is then not continued from the recorded image.
    if (!stored || stored->image.bytes() != record->image)
        co_return std::nullopt;
    if (stale())
        throw retired();
    ReconciledSaveSession admitted
        = co_await reconciliation().beginEnrolledSave(receipt, selection, account, stored->image);
    if (stale())
        throw retired();
    // The old watch is stopped only after the new session has been confirmed, and before the next
    // watch starts with a permit of its own.
    stopWatch(m_saveObservation, m_savePermit);
    auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
    m_savePermit = permit;
    std::shared_ptr<prylruntime::GameSaveObservation> observation
        = co_await m_session->beginGameSaveObservation(selection.generation, selection.romSHA1, permit);
    if (stale()) {
        stopWatch(observation, permit);
        throw retired();
    }
    m_saveObservation = observation;
    // Installed last, with its watch in place, so that the next ordinary save can be proven
    // against the new head.
    setAdmission(std::move(admitted));
    m_syncRetryFailures = 0;
    m_syncRetryAt = 0;
    m_syncRefusals = 0;
    co_return true;
}

bool SaveTradeCoordinator::needsFirstReplacementSave(const QUuid& token, const std::string& romSHA1) const
{
    // Answers only for the game of the current replacement; another token or cartridge has no
    // first save to wait for.
    if (!m_replacementGameplay || m_replacementGameplay->selection.token != token
        || m_replacementGameplay->selection.romSHA1 != romSHA1)
        return false;
    try {
        const std::optional<CampaignReplacement> record = m_replacementFiles.readReplacement(
            m_replacementGameplay->selection, m_replacementGameplay->account);
        // A missing record counts as not saved yet, like one without an image.
        return !record || record->image.empty();
    } catch (const std::exception&) {
        // A record that cannot be read gives no proof of a first save, so the answer stays that
        // one is needed.
        return true;
    }
}

} // namespace prylsavecoordinator
