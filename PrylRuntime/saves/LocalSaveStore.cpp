/*
 * Keeps one current save and one backup per cartridge on disk and replaces them only with a proven
 * successor. Both load and commit work under the folder's lock and read the disk through recover,
 * which validates what it finds with the profile. A commit then writes a first save, confirms one
 * already stored, or replaces the old one and keeps it as the backup.
 */
#include "PrylRuntime/saves/LocalSaveStore.hpp"

#include "PrylRuntime/saves/Gen3Flash.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

namespace prylruntime {
namespace {

constexpr SaveFileLabels labels {
    .openLock = "open save lock",
    .inspectLock = "inspect save lock",
    .lock = "lock save directory",
    .openFile = "open save",
    .inspectFile = "inspect save",
    .readFile = "read save",
    .inspectPath = "inspect save path",
    .createTemporary = "create save temporary",
    .writeTemporary = "write save temporary",
    .syncTemporary = "sync save temporary",
    .closeTemporary = "close save temporary",
    .replace = "replace save",
    .openFolder = "open save directory",
    .syncFolder = "sync save directory",
    .temporaryPrefix = ".save-",
};

} // namespace

LocalSaveStore::LocalSaveStore(std::filesystem::path directory, SaveFault fault)
    : m_folder(std::move(directory), labels, std::move(fault))
{
}

std::optional<LoadedLocalSave> LocalSaveStore::load(const GameSaveProfile& profile)
{
    return m_folder.withLock(
        profile.romSHA1(), [&](const std::filesystem::path& folder) { return recover(folder, profile); });
}

std::optional<LoadedLocalSave> LocalSaveStore::recover(
    const std::filesystem::path& folder, const GameSaveProfile& profile)
{
    auto found = m_folder.recover<ValidatedSaveImage>(folder / "current.sav", folder / "previous.sav",
        gen3::imageSize, gen3::imageSize,
        [&](std::span<const std::uint8_t> bytes) { return profile.validate(bytes); });
    if (!found)
        return std::nullopt;
    return LoadedLocalSave { std::move(found->first), found->second };
}

LoadedLocalSave LocalSaveStore::commit(const CompletedGameSave& completed, const GameSaveProfile& profile)
{
    if (completed.image.romSHA1 != profile.romSHA1())
        throw SaveError(SaveError::Case::wrongGame);
    // Validates the bytes again, so the digest and counter compared below come from them and not
    // from the caller's labels.
    ValidatedSaveImage fresh = profile.validate(completed.image.bytes);
    m_folder.withLock(profile.romSHA1(), [&](const std::filesystem::path& folder) {
        const auto current = folder / "current.sav";
        // Calls recover and not load, as the lock is already held; reading, checking and writing
        // under one lock keeps another holder from changing the disk in between.
        const std::optional<LoadedLocalSave> disk = recover(folder, profile);
        if (!disk) {
            // A previous digest means the game started from a stored save, which an empty disk
            // contradicts.
            if (completed.previousDigest)
                throw SaveError(SaveError::Case::staleDiskVersion);
            m_folder.write(current, fresh.bytes);
            return;
        }
        // A repeated commit succeeds, and this must come before the checks below, which would
        // refuse it: its counter is no newer than the disk's. If only the backup was readable, the
        // current file is written anew.
        if (disk->image.digest == fresh.digest) {
            if (disk->recoveredBackup)
                m_folder.write(current, fresh.bytes);
            m_folder.sync(folder);
            return;
        }
        // An absent previous digest or lineage equals no value, so a first save cannot replace an
        // existing one.
        if (completed.previousDigest != disk->image.digest
            || completed.previousLineage != disk->image.lineage)
            throw SaveError(SaveError::Case::staleDiskVersion);
        // The signed difference survives wraparound: from 0xFFFFFFFF to 0 it is 1 and passes,
        // while 7 to 5 gives -2 and an equal counter gives 0, both refused.
        if (static_cast<std::int32_t>(fresh.generation - disk->image.generation) <= 0)
            throw SaveError(SaveError::Case::staleGeneration);
        m_folder.writeWithBackup(current, folder / "previous.sav", fresh.bytes, disk->image.bytes);
    });
    return { std::move(fresh), false };
}

} // namespace prylruntime
