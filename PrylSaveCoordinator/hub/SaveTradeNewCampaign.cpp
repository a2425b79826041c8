/*
 * Prepares a campaign the service has not enrolled yet and uploads its first save. The preparation
 * asks the service for the campaign's status, writes a marker file, publishes m_newCampaign, and
 * then either uploads a valid save already on the device or readies a fresh game. The upload
 * records its operation and image on disk before sending, so that a retry repeats the same
 * request, and clears the files and the campaign state once a matching receipt arrives. Both
 * coroutines check the revision and account again after suspending, since either may have changed
 * meanwhile.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <algorithm>
#include <system_error>

namespace prylsavecoordinator {

namespace {

using NewCampaignError = SaveReconciliationError;
using NewCampaignReply = pryltrade::ServiceSaveReply;
using NewCampaignSynchronization = prylservices::GameConnectionDisplayState::SaveSynchronization;

constexpr std::size_t largestMarker = 4'096;
constexpr const char* newCampaignTemporaryPrefix = ".new-campaign-";

// The campaign marker and the first-save upload file of one identity.
struct NewCampaignFiles {
    std::filesystem::path marker;
    std::filesystem::path upload;

    NewCampaignFiles(const std::filesystem::path& supportDirectory, const NewCampaignIdentity& identity)
    {
        // Both names come from the identity's digest, so a later call with an equal identity finds
        // the files an interrupted one left behind.
        const std::filesystem::path folder = supportDirectory / "Tellurim" / "NewCampaigns";
        const std::string digest = identity.digest();
        marker = folder / (digest + ".json");
        upload = folder / (digest + ".upload.json");
    }
};

void requireNewCampaign(bool condition)
{
    if (!condition)
        throw NewCampaignError(NewCampaignError::Case::localRecoveryRequired);
}

// The whole file, none when it is missing; a file larger than `largest` is refused before it is read.
std::optional<std::string> readNewCampaignFile(const std::filesystem::path& file, std::size_t largest)
{
    std::optional<platform::ReadOnlyFile> opened = platform::ReadOnlyFile::open(file);
    if (!opened)
        return std::nullopt;
    // The limit is inclusive: a marker of 4,096 bytes is read, one of 4,097 raises
    // localRecoveryRequired.
    requireNewCampaign(opened->size() <= largest);
    const std::optional<std::vector<std::uint8_t>> bytes = opened->read(opened->size());
    // A failed read must throw. Returning none would look like a missing file, and the callers
    // would then write a new one over it.
    if (!bytes)
        throw platform::DurableFileError(platform::DurableFileError::Case::readFile);
    return std::string(bytes->begin(), bytes->end());
}

void removeNewCampaignFile(const std::filesystem::path& file)
{
    std::error_code error;
    // std::filesystem::remove returns false without setting an error when the file does not exist.
    // That counts as a failure here too, so the missing code is filled in.
    if (!std::filesystem::remove(file, error))
        throw std::filesystem::filesystem_error("The new campaign's file could not be removed", file,
            error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
}

void removeNewCampaignFiles(const NewCampaignFiles& files)
{
    // Missing files are skipped because the removal would throw on them, and either file may be
    // absent.
    for (const std::filesystem::path& file : { files.marker, files.upload })
        if (platform::pathType(file) != platform::PathType::missing)
            removeNewCampaignFile(file);
}

std::span<const std::uint8_t> newCampaignBytes(const std::string& text)
{
    // The span does not own its bytes, so the text must outlive it. A temporary string passed by
    // the callers below lives until their replaceFile call has returned.
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

} // namespace

QCoro::Task<bool> SaveTradeCoordinator::prepareNewCampaign(
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t epoch)
{
    const auto self = shared_from_this();
    const auto stale = [&] { return m_revision != epoch; };
    const auto retired = [] { return NewCampaignError(NewCampaignError::Case::retired); };
    const NewCampaignReply reply
        = co_await requestSave({ pryltrade::ServiceSaveAction::CampaignStatus { selection.romSHA1 } });
    // The identity is asked for after the reply, so a game changed during the request is noticed
    // in the check below.
    const SaveReconciliationSelection running = co_await m_ports.identity();
    const auto* status = std::get_if<NewCampaignReply::CampaignStatus>(&reply.state);
    if (stale() || currentAccount() != account || running != selection || reply.playerID != account.playerID
        || reply.credentialRevision != account.credentialRevision || !status
        || status->romSHA1 != selection.romSHA1)
        throw retired();
    const std::optional<std::string>& joined = m_ports.joinedAuthorityAccount;
    // The accounts are compared only when both are known; a status without an account passes.
    if (joined && status->accountID && *status->accountID != *joined)
        throw NewCampaignError(NewCampaignError::Case::invalidReply);
    const NewCampaignIdentity identity = NewCampaignIdentity::of(selection, account);
    const NewCampaignFiles files(m_supportDirectory, identity);

    // The service already holds the campaign, so leftover files and the active flag are cleared.
    // False means that no fresh game has been made ready.
    if (status->enrolled) {
        removeNewCampaignFiles(files);
        m_newCampaign.reset();
        m_services->setNewCampaignActive(false);
        co_return false;
    }
    if (joined && !m_ports.joinedCanInitialize)
        throw NewCampaignError(NewCampaignError::Case::invalidReply);
    // Open trades of this cartridge, of any account, and an upload still on its way come first.
    const std::vector<pryltradestorage::TradeJournalSnapshot> open = m_journal->inspectActiveRecovery();
    if (stale() || std::any_of(open.begin(), open.end(), [&](const auto& trade) {
            return trade.scope.romSHA1 == selection.romSHA1;
        }))
        throw NewCampaignError(NewCampaignError::Case::recoveryRequired);
    if (status->accountID) {
        const std::optional<OrdinarySaveSnapshot> journaled
            = co_await m_ordinarySaves->load(owner(*status->accountID));
        requireNewCampaign(!stale() && !(journaled && journaled->isPending()));
    }

    if (const std::optional<std::string> marker = readNewCampaignFile(files.marker, largestMarker)) {
        // An existing marker is kept, not rewritten. One that belongs to another identity stops
        // the preparation instead of being overwritten.
        requireNewCampaign(NewCampaignIdentity::decode(*marker) == identity);
    } else {
        // The marker is written before m_newCampaign is set, so a stop in between leaves a file
        // that the next call recognizes.
        std::filesystem::create_directories(files.marker.parent_path());
        platform::replaceFile(
            files.marker, newCampaignBytes(identity.canonical()), newCampaignTemporaryPrefix);
    }
    // The checks are repeated after this last wait, and the three calls that publish the campaign
    // follow without suspending.
    const SaveReconciliationSelection still = co_await m_ports.identity();
    if (stale() || currentAccount() != account || still != selection)
        throw retired();
    m_newCampaign = { selection, account };
    m_services->setNewCampaignActive(true);
    m_services->setSaveSynchronization(NewCampaignSynchronization::required);

    // A first save already on the device is the campaign's first save.
    const std::optional<prylruntime::LoadedBatterySave> stored = m_store->load(selection.romSHA1);
    bool validSave = false;
    if (stored) {
        try {
            // The result is unused; only the exception matters. An image whose identity cannot be
            // read counts as no save, and the fresh game path is taken.
            prylruntime::GameSaveProfile::savedIdentity(selection.romSHA1, stored->image.bytes());
            validSave = true;
        } catch (const std::exception&) {
        }
    }
    if (validSave) {
        // If this throws, m_newCampaign and the files already written stay in place, so a later
        // attempt can continue from them.
        co_await uploadFirstSave(stored->image.bytes(), selection, account, epoch);
        co_return false;
    }

    if (onStatus)
        onStatus("New game · your first save will sync automatically");
    if (!m_ports.initializeFreshGame) {
        m_managedReadySelection = selection;
        co_return true;
    }
    co_await m_ports.initializeFreshGame(selection);
    if (stale() || currentAccount() != account)
        throw retired();
    // The fresh game may have saved and enrolled its first save meanwhile.
    if (!m_newCampaign)
        co_return false;
    // Both paths that return true set this first, so true comes with the selection that was made
    // ready.
    m_managedReadySelection = selection;
    co_return true;
}

// Sends the given image only if no upload is on record. Suppose a first call records operation A
// with image X and its reply is lost: a second call with image Y sends A with X again, and the
// receipt is checked against X.
QCoro::Task<pryltrade::ServiceSaveReceipt> SaveTradeCoordinator::uploadFirstSave(
    std::vector<std::uint8_t> image, SaveReconciliationSelection selected, SaveReconciliationAccount account,
    std::uint64_t epoch)
{
    using Policy = prylservices::QuorServices::SavePolicy;
    const auto self = shared_from_this();
    const auto stale = [&] { return m_revision != epoch; };
    const auto retired = [] { return NewCampaignError(NewCampaignError::Case::retired); };
    const SaveReconciliationSelection running = co_await m_ports.identity();
    // Unlike the preparation, the upload also requires the online policy, here and again just
    // before sending.
    if (stale() || currentAccount() != account || running != selected
        || m_services->savePolicy() != Policy::online)
        throw retired();
    const NewCampaignIdentity identity = NewCampaignIdentity::of(selected, account);
    const NewCampaignFiles files(m_supportDirectory, identity);

    // Once recorded, the same operation and image are sent until the service holds the campaign.
    FirstSaveUpload upload;
    if (const std::optional<std::string> written
        = readNewCampaignFile(files.upload, FirstSaveUpload::largestFile)) {
        upload = FirstSaveUpload::decode(*written);
        requireNewCampaign(upload.identity == identity);
    } else {
        // An unreadable image throws here, before anything is recorded, so it can never become the
        // upload that retries repeat.
        prylruntime::GameSaveProfile::savedIdentity(selected.romSHA1, image);
        // The parameter is moved from here, so everything below must use upload.image.
        upload = { identity, platform::freshIdentifier(), std::move(image) };
        std::filesystem::create_directories(files.upload.parent_path());
        try {
            platform::replaceFile(
                files.upload, newCampaignBytes(upload.encoded()), newCampaignTemporaryPrefix);
        } catch (const platform::DurableFileError& error) {
            // The record is in place; only its folder's entry may not be durable yet.
            using Case = platform::DurableFileError::Case;
            // The two folder errors become localRecoveryRequired and others are passed on as they
            // are. In both cases nothing is sent in this call; a record already in place is picked
            // up by the next one.
            requireNewCampaign(
                error.errorCase() != Case::openFolder && error.errorCase() != Case::syncFolder);
            throw;
        }
    }
    const prylruntime::SavedGameIdentity saved
        = prylruntime::GameSaveProfile::savedIdentity(selected.romSHA1, upload.image);
    m_services->setSaveSynchronization(NewCampaignSynchronization::inProgress);
    if (onStatus)
        onStatus("Saved on this computer · synchronizing first save…");
    // The synchronization and status calls above run other code, which may have changed the
    // revision, account or policy. Throwing here keeps the upload file for a later attempt.
    if (stale() || currentAccount() != account || m_services->savePolicy() != Policy::online)
        throw retired();
    const NewCampaignReply reply = co_await requestSave(
        { pryltrade::ServiceSaveAction::Enroll { selected.romSHA1, upload.operation, upload.image } });
    const SaveReconciliationSelection answered = co_await m_ports.identity();
    const auto* enrolled = std::get_if<NewCampaignReply::Enrolled>(&reply.state);
    // The receipt must name the lineage, generation and digest of the image that was sent. On any
    // mismatch the files and m_newCampaign stay, so the next call repeats the same operation.
    if (stale() || currentAccount() != account || answered != selected || reply.playerID != account.playerID
        || reply.credentialRevision != account.credentialRevision || !enrolled
        || enrolled->receipt.scope.lineage != saved.lineage || enrolled->receipt.counter != saved.generation
        || enrolled->receipt.digest != saved.imageDigest)
        throw NewCampaignError(NewCampaignError::Case::invalidReply);
    const pryltrade::ServiceSaveReceipt receipt = enrolled->receipt;
    // The marker may be absent, but the upload file was read or written above, so its absence is
    // an error. It goes last: if the marker's removal fails, the record for repeating the
    // operation is still there.
    if (platform::pathType(files.marker) != platform::PathType::missing)
        removeNewCampaignFile(files.marker);
    removeNewCampaignFile(files.upload);
    m_newCampaign.reset();
    m_services->setNewCampaignActive(false);
    m_syncRetryFailures = 0;
    // With the retry time at zero, an earlier backoff no longer delays automaticRetryDue.
    m_syncRetryAt = 0;
    m_syncRefusals = 0;
    co_return receipt;
}

} // namespace prylsavecoordinator
