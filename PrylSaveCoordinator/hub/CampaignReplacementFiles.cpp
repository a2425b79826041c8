/*
 * Keeps the record of a new game that takes the place of an earlier adventure, from its first
 * write until it is archived. The path of a record comes from the digest of its identity, so
 * reading needs no search and the content can be checked against the name. Reads and writes share
 * one size limit, and a record that contradicts itself ends in localRecoveryRequired instead of
 * being returned. Archiving writes the copy first and removes the live record last, so an
 * interruption leaves at least one of the two.
 */
#include "PrylSaveCoordinator/hub/CampaignReplacementFiles.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"

#include <system_error>

namespace prylsavecoordinator {

namespace {

constexpr const char* temporaryPrefix = ".campaign-";

void requireConsistent(bool condition)
{
    if (!condition)
        throw SaveReconciliationError(SaveReconciliationError::Case::localRecoveryRequired);
}

// The whole record file at `file`; none when there is none. A record larger than any written is refused.
std::optional<std::string> readRecordFile(const std::filesystem::path& file)
{
    std::optional<platform::ReadOnlyFile> opened = platform::ReadOnlyFile::open(file);
    if (!opened)
        return std::nullopt;
    // The size is checked before the content is read, so an oversized file is refused without
    // being loaded into memory.
    requireConsistent(opened->size() <= CampaignReplacement::largestFile);
    const std::optional<std::vector<std::uint8_t>> bytes = opened->read(opened->size());
    if (!bytes)
        throw platform::DurableFileError(platform::DurableFileError::Case::readFile);
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

CampaignReplacementFiles::CampaignReplacementFiles(
    std::filesystem::path supportDirectory, platform::StageHook hook)
    : m_folder(std::move(supportDirectory) / "Tellurim" / "CampaignReplacements")
    , m_hook(std::move(hook))
{
}

std::pair<NewCampaignIdentity, std::filesystem::path> CampaignReplacementFiles::replacementFile(
    const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account) const
{
    NewCampaignIdentity identity = NewCampaignIdentity::of(selection, account);
    // The same selection and account lead to the same file, which is how a later run finds the
    // record again.
    std::filesystem::path file = m_folder / (identity.digest() + ".json");
    return { std::move(identity), std::move(file) };
}

std::optional<CampaignReplacement> CampaignReplacementFiles::readReplacement(
    const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account) const
{
    const auto [identity, file] = replacementFile(selection, account);
    const std::optional<std::string> text = readRecordFile(file);
    if (!text)
        return std::nullopt;
    CampaignReplacement record = CampaignReplacement::decode(*text);
    const pryltrade::ServiceSaveReceipt base = pryltrade::ServiceSaveReceiptPersistence::decode(record.base);
    // The file name only carries the identity's digest; the identity inside must agree too, so a
    // record copied to another name is refused.
    requireConsistent(record.identity == identity);
    requireConsistent(base.scope.playerID == account.playerID && base.scope.romSHA1 == selection.romSHA1);
    // A new game must differ in lineage from the adventure it replaces. An equal lineage, or one
    // that is not 8 lowercase hex digits, is refused.
    requireConsistent(record.lineage != base.scope.lineage && platform::isLowercaseHex(record.lineage, 8));
    requireConsistent(platform::isLowercaseHex(record.operation, 32));
    // An empty previous image is the state before the first save. Once present, it must be exactly
    // the save that the base receipt describes.
    requireConsistent(
        record.previousImage.empty() || platform::sha256Hex(record.previousImage) == base.digest);
    if (!record.image.empty()) {
        const prylruntime::SavedGameIdentity saved
            = prylruntime::GameSaveProfile::savedIdentity(selection.romSHA1, record.image);
        // A first save is valid only together with the image it replaced, so a record with just
        // one of them written is refused.
        requireConsistent(saved.lineage == record.lineage && !record.previousImage.empty());
    }
    return record;
}

void CampaignReplacementFiles::persistReplacement(
    const CampaignReplacement& record, const std::filesystem::path& file) const
{
    platform::ensureFolder(file.parent_path());
    const std::string encoded = record.encoded();
    // The limit that reading applies is applied before writing, so no record reaches the disk that
    // readRecordFile would then refuse for its size.
    requireConsistent(encoded.size() <= CampaignReplacement::largestFile);
    platform::replaceFile(file,
        std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()), temporaryPrefix,
        m_hook);
    synchronizeReplacementDirectory(file.parent_path());
}

void CampaignReplacementFiles::archiveReplacement(
    const CampaignReplacement& record, const std::filesystem::path& file) const
{
    const std::filesystem::path folder = file.parent_path();
    const std::filesystem::path archive = folder / "History" / (record.operation + ".json");
    // A call repeated after an interruption finds its own archive here. It goes on to the removal
    // only if the content is identical.
    if (const std::optional<std::string> archived = readRecordFile(archive))
        requireConsistent(*archived == record.encoded());
    else
        persistReplacement(record, archive);
    // Writing the archive flushes the History folder; this flushes the folder above it, which
    // holds the entry of History itself, before the live record goes.
    platform::syncFolder(folder);
    std::error_code error;
    // remove also returns false without an error when the file was already gone, so that case gets
    // its own error code below.
    if (!std::filesystem::remove(file, error))
        throw std::filesystem::filesystem_error("The live campaign replacement could not be removed", file,
            error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    platform::syncFolder(folder);
}

void CampaignReplacementFiles::synchronizeReplacementDirectory(const std::filesystem::path& folder)
{
    // A failed flush is reported as a case for local recovery, because the write may be visible
    // and still not survive a power loss.
    try {
        platform::syncFolder(folder);
    } catch (const platform::DurableFileError&) {
        throw SaveReconciliationError(SaveReconciliationError::Case::localRecoveryRequired);
    }
}

} // namespace prylsavecoordinator
